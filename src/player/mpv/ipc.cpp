/*
 * Carries JSON requests to mpv over one Unix socket and pairs replies with requests by position.
 * `request` queues a slot and writes its line under `io_mutex_`, then waits on `answered_`; the
 * reader thread splits the stream into lines, skips events and fills the oldest slot. When the
 * stream fails, `break_link` fails every waiting slot at once, and the next request retires that
 * link and connects anew. `io_mutex_` is taken before `mutex_`, never the other way round, and
 * `mutex_` is not held during socket calls or joins.
 */
#include "player/mpv/ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <thread>

#include "core/guarded.h"
#include "core/text.h"
#include "core/uuid.h"
#include "platform/folders.h"

namespace brivanta::player {

using Clock = std::chrono::steady_clock;

// The random part gives each mpv its own path, so a socket file left by an earlier one is not in
// the way.
std::string make_ipc_socket_path() {
    return (platform::runtime_dir() / ("brivanta-mpv-" + uuid_v4_simple() + ".sock")).string();
}

namespace {

// One request waiting for its reply.
struct Slot {
    // Empty until `deliver` or `break_link` fills it, under the connection's `mutex_`. The slot is
    // shared with the queue, so it outlives a caller that has timed out.
    std::optional<Result<json>> answer;
};

// Never negative, because `poll` takes a negative time-out as "wait for ever". Fractions are cut
// off: 0.9 ms left gives 0.
int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on the socket until the deadline: 1 ready, 0 timed out, -1 error.
int wait_for(int fd, short events, Clock::time_point deadline) {
    // The remaining time is worked out again on each round, so signals cannot stretch the wait
    // past the deadline.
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
    // The path needs room for its closing NUL: with Linux's 108-byte `sun_path`, 107 characters
    // are the most that fit.
    if (path.size() >= sizeof addr.sun_path) return fail("socket path too long");
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // A Unix socket connects at once or refuses; the send time-out bounds a full backlog.
    timeval tv{};
    // At least 1 ms, because a zero time-out means no limit to the kernel. 1500 ms becomes 1 s and
    // 500000 µs.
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

// Each send is non-blocking and may take only part of the message, so all waiting happens in
// `wait_for`, under the deadline. If 8192 of 10000 bytes go out, the next send starts at byte
// 8192.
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

// One line of the stream as the answer of the request it belongs to.
Result<json> read_line(const std::string& line) {
    if (!is_valid_utf8(line)) return fail("IPC read failed: stream did not contain valid UTF-8");
    json parsed = json::parse(line, nullptr, false);
    if (!parsed.is_discarded()) return parsed;
    std::string why;
    // The first parse reports failure without a reason; this second one runs only for bad input,
    // to get the parser's message.
    try {
        json again = json::parse(line);
        (void)again;
    } catch (const json::parse_error& e) {
        why = e.what();
    }
    return fail("IPC parse failed: " + why + " / " + line);
}

}  // namespace

// One socket to mpv and the requests written to it that still wait for their reply.
struct MpvConnection::Link {
    int fd = -1;
    bool broken = false;
    // In the order written to the socket, so the front slot belongs to the next reply.
    std::deque<std::shared_ptr<Slot>> waiting;
    std::jthread reader;
};

MpvConnection::MpvConnection(std::string path) : path_(std::move(path)) {}

MpvConnection::~MpvConnection() { close(); }

// The caller holds `io_mutex_`, so two requests cannot both open a connection. Returns the current
// link while it is unbroken, else replaces it.
Result<std::shared_ptr<MpvConnection::Link>> MpvConnection::live_link(Clock::time_point deadline) {
    std::shared_ptr<Link> old;
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (closed_) return fail("IPC open failed: connection closed");
        if (link_ && !link_->broken) return link_;
        old = std::move(link_);
    }
    // Done without `mutex_`: the reader takes that mutex in `deliver` and `break_link`, so joining
    // it with the mutex held would deadlock.
    if (old) finish(*old);

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(std::string("IPC open failed: ") + std::strerror(errno));
    if (auto c = connect_to(fd, path_, deadline); !c) {
        ::close(fd);
        return fail("IPC open failed: " + c.error());
    }
    auto link = std::make_shared<Link>();
    link->fd = fd;
    Link* raw = link.get();  // the link outlives its reader: finish() joins it first
    link->reader = std::jthread([this, raw](std::stop_token) {
        // Once `read_replies` returns, requests still waiting are failed at once rather than left
        // to time out. If the link is already broken, the `break_link` after it changes nothing.
        guarded("mpv IPC reader", [this, raw] { read_replies(*raw); })();
        break_link(*raw, "IPC read failed: connection closed before a reply");
    });
    bool closed;
    {
        // `close` may have run while the socket was connecting. Checking `closed_` and storing the
        // link under one lock ensures that either `close` finds the link or it is undone here.
        std::lock_guard<std::mutex> g(mutex_);
        closed = closed_;
        if (!closed) link_ = link;
    }
    if (closed) {
        break_link(*link, "IPC read failed: connection closed");
        finish(*link);
        return fail("IPC open failed: connection closed");
    }
    return link;
}

// Runs on the reader thread and may block in `recv` with no time limit; the shutdown in
// `break_link` ends that wait. Bytes after the last newline stay in `buffer`: "A\nB" handles A and
// keeps B until its newline or the end of the stream.
void MpvConnection::read_replies(Link& link) {
    std::string buffer;
    char chunk[8192];
    bool at_end = false;
    for (;;) {
        size_t newline = buffer.find('\n');
        if (newline == std::string::npos && !at_end) {
            ssize_t n = ::recv(link.fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                break_link(link, std::string("IPC read failed: ") + std::strerror(errno));
                return;
            }
            if (n == 0) at_end = true;
            else buffer.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (newline == std::string::npos && buffer.empty()) return;  // the stream ended
        // A line ends at its newline, or at the end of the stream.
        std::string line = newline == std::string::npos ? buffer : buffer.substr(0, newline);
        buffer.erase(0, newline == std::string::npos ? buffer.size() : newline + 1);
        Result<json> answer = read_line(line);
        // Only a readable event is skipped. An unreadable line counts as a reply and fails the
        // oldest request, which keeps later replies in step.
        if (answer && is_event_line(*answer)) continue;
        deliver(link, std::move(answer));
    }
}

void MpvConnection::deliver(Link& link, Result<json> answer) {
    std::lock_guard<std::mutex> g(mutex_);
    // A reply nobody asked for (or one after the link broke) is dropped.
    if (link.broken || link.waiting.empty()) return;
    // A slot whose caller has timed out is filled and removed like the others, so its late reply
    // does not go to the next request.
    link.waiting.front()->answer = std::move(answer);
    link.waiting.pop_front();
    answered_.notify_all();
}

void MpvConnection::break_link(Link& link, const std::string& why) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        // The first reason wins: reader, writer and `close` may each report the same break.
        if (link.broken) return;
        link.broken = true;
        for (auto& slot : link.waiting) slot->answer = fail(why);
        link.waiting.clear();
        answered_.notify_all();
    }
    // Wakes the reader and any write under way; the descriptor stays open until finish().
    ::shutdown(link.fd, SHUT_RDWR);
}

// The link must be broken first, or the join could wait for ever. The descriptor is closed after
// the join, so its number cannot be reused while the reader still receives on it.
void MpvConnection::finish(Link& link) {
    if (link.reader.joinable()) link.reader.join();
    if (link.fd >= 0) ::close(link.fd);
    link.fd = -1;
}

Result<json> MpvConnection::request(const json& request, std::chrono::milliseconds limit) {
    // One deadline covers the wait for the lock, connecting, writing and the reply.
    const auto deadline = Clock::now() + limit;
    // Invalid UTF-8 is replaced instead of throwing. The writer escapes newlines inside strings,
    // so the one added here is the only one and ends the request.
    std::string message = request.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    auto slot = std::make_shared<Slot>();
    std::shared_ptr<Link> link;
    {
        std::unique_lock<DeadlineLock> io(io_mutex_, deadline);
        if (!io.owns_lock()) return fail("IPC write failed: timed out");
        BRV_TRY(link, live_link(deadline));
        {
            std::lock_guard<std::mutex> g(mutex_);
            if (link->broken) return fail("IPC write failed: connection closed");
            // Queued before the write: a reply could arrive before `write_all` returns, and with
            // no slot waiting it would be dropped.
            link->waiting.push_back(slot);
        }
        if (auto w = write_all(link->fd, message, deadline); !w) {
            // Part of a line may have gone out: this stream can no longer be trusted.
            break_link(*link, "IPC write failed: " + w.error());
            return fail("IPC write failed: " + w.error());
        }
    }
    // `io_mutex_` is free again here, so other threads can send while this one waits for its
    // answer.
    std::unique_lock<std::mutex> lock(mutex_);
    if (!answered_.wait_until(lock, deadline, [&] { return slot->answer.has_value(); }))
        return fail("IPC read failed: timed out");
    return std::move(*slot->answer);
}

Result<json> MpvConnection::command(json command, std::chrono::milliseconds limit) {
    return request(json{{"command", std::move(command)}}, limit);
}

void MpvConnection::close() {
    std::shared_ptr<Link> link;
    {
        std::lock_guard<std::mutex> g(mutex_);
        closed_ = true;
        link = link_;
    }
    // Broken before `io_mutex_` is taken, so a write under way fails now instead of holding
    // `close` up until its deadline.
    if (link) break_link(*link, "IPC read failed: connection closed");
    // Once the lock is ours no request writes to the socket any more.
    std::lock_guard<DeadlineLock> io(io_mutex_);
    {
        std::lock_guard<std::mutex> g(mutex_);
        link = std::move(link_);
    }
    if (link) finish(*link);
}

// {"error": "property unavailable"} gives that text. A reply that is no object, or whose "error"
// is missing or not a string, counts as no error.
std::optional<std::string> ipc_reply_error(const json& reply) {
    if (!reply.is_object()) return std::nullopt;
    auto it = reply.find("error");
    if (it == reply.end() || !it->is_string()) return std::nullopt;
    std::string text = it->get<std::string>();
    if (text == "success") return std::nullopt;
    return text;
}

// A missing "data" and a "data" of null look the same to the caller.
json reply_data(const json& reply) {
    if (!reply.is_object()) return nullptr;
    auto it = reply.find("data");
    return it == reply.end() ? json(nullptr) : *it;
}

}  // namespace brivanta::player
