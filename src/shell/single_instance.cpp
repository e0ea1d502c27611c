#include "shell/single_instance.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/config.h"
#include "core/json.h"
#include "platform/folders.h"

namespace brivanta::shell {
namespace fs = std::filesystem;

fs::path instance_socket_path() {
    return platform::runtime_dir() / (std::string(brivanta::kIdentifier) + ".sock");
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

Result<std::unique_ptr<SingleInstance>> SingleInstance::acquire(const fs::path& path,
                                                                const std::vector<std::string>& args,
                                                                const std::string& cwd,
                                                                bool& handed_over) {
    handed_over = false;
    sockaddr_un addr{};
    if (!make_address(path, addr)) return fail("single-instance socket path too long");
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
            ::chmod(path.c_str(), 0600);
            if (::listen(fd, 8) != 0) {
                ::close(fd);
                return fail(std::string("listen: ") + std::strerror(errno));
            }
            return std::unique_ptr<SingleInstance>(new SingleInstance(fd, path));
        }
        int bind_error = errno;
        ::close(fd);
        if (bind_error != EADDRINUSE) return fail(std::string("bind: ") + std::strerror(bind_error));
        int peer = connect_to(addr);
        if (peer >= 0) {
            json message = {{"args", args}, {"cwd", cwd}};
            bool ok = send_all(peer, message.dump() + "\n");
            ::close(peer);
            if (!ok) return fail("cannot reach the running instance");
            handed_over = true;
            return std::unique_ptr<SingleInstance>();
        }
        // Nobody listens: a socket file left by a process that died. Take its place.
        ::unlink(path.c_str());
    }
    return fail("single-instance socket unavailable");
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
            json message = json::parse(line, nullptr, false);
            if (!message.is_object() || !message.contains("args") || !message["args"].is_array())
                continue;
            std::vector<std::string> args;
            for (const auto& a : message["args"])
                if (a.is_string()) args.push_back(a.get<std::string>());
            std::string cwd = message.value("cwd", "");
            on_second_start(std::move(args), std::move(cwd));
        }
    });
}

SingleInstance::~SingleInstance() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    if (thread_.joinable()) thread_.join();
    ::unlink(path_.c_str());
}

}  // namespace brivanta::shell
