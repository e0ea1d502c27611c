#include "player/mpv/ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/text.h"
#include "core/uuid.h"
#include "platform/folders.h"

namespace brivanta::player {

using Clock = std::chrono::steady_clock;

std::string make_pipe_path() {
    return (platform::runtime_dir() / ("brivanta-mpv-" + uuid_v4_simple() + ".sock")).string();
}

namespace {

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on the socket until the deadline: 1 ready, 0 timed out, -1 error.
int wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, remaining_ms(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return r;
        return 1;
    }
}

Status connect_to(int fd, const std::string& path, Clock::time_point deadline) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return fail("socket path too long");
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // A Unix socket connects at once or refuses; the send time-out bounds a full backlog.
    timeval tv{};
    int ms = std::max(1, remaining_ms(deadline));
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    int r;
    do r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    while (r < 0 && errno == EINTR);
    if (r < 0) return fail(errno == EAGAIN || errno == EINPROGRESS ? "timed out" : std::strerror(errno));
    return {};
}

Status write_all(int fd, const std::string& message, Clock::time_point deadline) {
    size_t sent = 0;
    while (sent < message.size()) {
        int ready = wait_for(fd, POLLOUT, deadline);
        if (ready == 0) return fail("timed out");
        if (ready < 0) return fail(std::strerror(errno));
        // MSG_NOSIGNAL: a peer that went away is an error here, not a SIGPIPE for the process.
        ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) return fail(std::strerror(errno));
        if (n == 0) return fail("wrote zero bytes");
        sent += static_cast<size_t>(n);
    }
    return {};
}

bool is_event_line(const json& value) { return value.is_object() && value.contains("event"); }

}  // namespace

Result<json> mpv_ipc_request(const std::string& path, const json& request, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    std::string message = request.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";

    Socket sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (sock.fd() < 0) return fail(std::string("IPC open failed: ") + std::strerror(errno));
    if (auto c = connect_to(sock.fd(), path, deadline); !c) return fail("IPC open failed: " + c.error());
    if (auto w = write_all(sock.fd(), message, deadline); !w) return fail("IPC write failed: " + w.error());

    // mpv sends its event lines to every client, and one can come before our reply: read
    // lines until one is not an event.
    std::string buffer;
    char chunk[8192];
    bool at_end = false;
    bool skipped_event = false;
    for (;;) {
        size_t newline = buffer.find('\n');
        if (newline == std::string::npos && !at_end) {
            int ready = wait_for(sock.fd(), POLLIN, deadline);
            if (ready == 0) return fail("IPC read failed: timed out");
            if (ready < 0) return fail(std::string("IPC read failed: ") + std::strerror(errno));
            ssize_t n = ::recv(sock.fd(), chunk, sizeof chunk, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n < 0) return fail(std::string("IPC read failed: ") + std::strerror(errno));
            if (n == 0) at_end = true;
            else buffer.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (newline == std::string::npos && buffer.empty() && skipped_event)
            return fail("IPC read failed: connection closed before a reply");
        // A line ends at its newline, or at the end of the stream.
        std::string line = newline == std::string::npos ? buffer : buffer.substr(0, newline);
        buffer.erase(0, newline == std::string::npos ? buffer.size() : newline + 1);
        if (!is_valid_utf8(line)) return fail("IPC read failed: stream did not contain valid UTF-8");
        json parsed = json::parse(line, nullptr, false);
        if (parsed.is_discarded()) {
            std::string why;
            try {
                json again = json::parse(line);
                (void)again;
            } catch (const json::parse_error& e) {
                why = e.what();
            }
            return fail("IPC parse failed: " + why + " / " + line);
        }
        if (is_event_line(parsed)) {
            skipped_event = true;
            continue;
        }
        return parsed;
    }
}

Result<json> mpv_command(const std::string& path, json command, std::chrono::milliseconds limit) {
    return mpv_ipc_request(path, json{{"command", std::move(command)}}, limit);
}

std::optional<std::string> ipc_reply_error(const json& reply) {
    if (!reply.is_object()) return std::nullopt;
    auto it = reply.find("error");
    if (it == reply.end() || !it->is_string()) return std::nullopt;
    std::string text = it->get<std::string>();
    if (text == "success") return std::nullopt;
    return text;
}

json reply_data(const json& reply) {
    if (!reply.is_object()) return nullptr;
    auto it = reply.find("data");
    return it == reply.end() ? json(nullptr) : *it;
}

}  // namespace brivanta::player
