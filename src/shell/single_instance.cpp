#include "shell/single_instance.h"

#include "core/guarded.h"
#include "core/remote_json.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "shell/config.h"
#include "core/json.h"
#include "platform/folders.h"

namespace brivanta::shell {
namespace fs = std::filesystem;

fs::path instance_socket_path() {
    return platform::runtime_dir() / (std::string(brivanta::kIdentifier) + ".sock");
}

fs::path instance_lock_path(const fs::path& socket) {
    fs::path lock = socket;
    return lock.replace_extension(".lock");
}

static bool make_address(const fs::path& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::string s = path.string();
    if (s.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    return true;
}

static bool send_all(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Connects to a running instance; -1 when none answers.
static int connect_to(const sockaddr_un& addr) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Takes the lock file without waiting: its descriptor, -1 when another process holds it, or
// -2 (errno set) when the file cannot be opened.
static int try_lock(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -2;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    ::close(fd);
    return -1;
}

// With the lock held: whatever socket file is there was left by a process that has ended, so
// it is replaced by this instance's own.
static Result<int> listen_on(const fs::path& path, const sockaddr_un& addr) {
    ::unlink(path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        int error = errno;
        ::close(fd);
        return fail(std::string("bind: ") + std::strerror(error));
    }
    ::chmod(path.c_str(), 0600);
    if (::listen(fd, 8) != 0) {
        int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return fail(std::string("listen: ") + std::strerror(error));
    }
    return fd;
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::acquire(const fs::path& path,
                                                                const std::vector<std::string>& args,
                                                                const std::string& cwd, bool& handed_over,
                                                                std::chrono::milliseconds wait) {
    handed_over = false;
    sockaddr_un addr{};
    if (!make_address(path, addr)) return fail("single-instance socket path too long");
    const fs::path lock_path = instance_lock_path(path);
    const auto give_up = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int lock = try_lock(lock_path);
        if (lock == -2) return fail("cannot open " + lock_path.string() + ": " + std::strerror(errno));
        if (lock >= 0) {
            auto fd = listen_on(path, addr);
            if (!fd) {
                ::close(lock);
                return fd.failure();
            }
            return std::unique_ptr<SingleInstance>(new SingleInstance(*fd, lock, path));
        }
        // Another process holds the lock: hand over when it listens.
        int peer = connect_to(addr);
        if (peer >= 0) {
            json message = {{"args", args}, {"cwd", cwd}};
            // An argument or folder that is no UTF-8 is handed over with its bad bytes replaced:
            // the hand-over never ends this start with an exception.
            bool ok = send_all(peer, message.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
            ::close(peer);
            if (!ok) return fail("cannot reach the running instance");
            handed_over = true;
            return std::unique_ptr<SingleInstance>();
        }
        // It does not listen: it is still starting, or it is ending and lets the lock go when
        // its process is gone.
        if (std::chrono::steady_clock::now() >= give_up) return fail("another instance is still running");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Reads one line (at most 1 MiB) within two seconds.
static std::string read_line(int fd) {
    std::string data;
    char buf[4096];
    while (data.size() < (1u << 20)) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0) break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
        if (data.find('\n') != std::string::npos) break;
    }
    auto nl = data.find('\n');
    return nl == std::string::npos ? data : data.substr(0, nl);
}

std::optional<SecondStartMessage> read_second_start(std::string_view line) {
    auto message = parse_json_within_depth(line);
    if (!message || !message->is_object()) return std::nullopt;
    const json* args = member(*message, "args");
    if (!args || !args->is_array()) return std::nullopt;
    SecondStartMessage out;
    for (const auto& a : *args)
        if (a.is_string()) out.args.push_back(a.get<std::string>());
    // A member of the wrong type counts as absent.
    if (const json* cwd = member(*message, "cwd"); cwd && cwd->is_string()) out.cwd = cwd->get<std::string>();
    return out;
}

void SingleInstance::serve(OnSecondStart on_second_start) {
    int fd = fd_;
    thread_ = std::thread([fd, on_second_start = std::move(on_second_start)] {
        for (;;) {
            int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;  // the listening socket was closed
            }
            ucred cred{};
            socklen_t len = sizeof cred;
            bool same_user = ::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
                             cred.uid == ::getuid();
            std::string line = same_user ? read_line(client) : std::string();
            ::close(client);
            if (line.empty()) continue;
            // One message never ends the listener, whatever it holds.
            guarded("second start", [&] {
                auto message = read_second_start(line);
                if (message) on_second_start(std::move(message->args), std::move(message->cwd));
            })();
        }
    });
}

void SingleInstance::stop_serving() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!serving_) return;
    serving_ = false;
    // The lock is still held, so no other start has made a socket file of its own yet.
    ::unlink(path_.c_str());
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    if (thread_.joinable()) thread_.join();
}

SingleInstance::~SingleInstance() {
    stop_serving();
    ::close(lock_fd_);
}

}  // namespace brivanta::shell
