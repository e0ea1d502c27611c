// The single-instance guard: a lock file and a Unix socket in the runtime folder, named after
// the identifier. The one instance is the process that holds the lock file (`flock`); it keeps
// it for the life of the process, so two starts at once never both run, and one that finds a
// socket file left by a process that died takes it over safely. The instance listens on the
// socket; a later start sends its argument list and working folder as one JSON line
// ({"args": [...], "cwd": "..."}) and ends. An instance that is ending stops listening first:
// a start then waits for the lock instead of handing over to it. Only connections from the
// same user are accepted.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/result.h"

namespace brivanta::shell {

// A second start's message, one JSON line: {"args": [texts], "cwd": text}. Anything but an
// object with an "args" array is no message; non-text arguments are skipped and a "cwd" that
// is not a text counts as absent.
struct SecondStartMessage {
    std::vector<std::string> args;
    std::string cwd;
};
std::optional<SecondStartMessage> read_second_start(std::string_view line);

class SingleInstance {
public:
    using OnSecondStart = std::function<void(std::vector<std::string> args, std::string cwd)>;

    ~SingleInstance();

    // Becomes the instance (lock taken, listening), or — when the lock's holder answers on the
    // socket — hands `args` and `cwd` over and sets `handed_over`. While the holder does not
    // listen (starting, or ending) it tries again for at most `wait`, then fails.
    static Result<std::unique_ptr<SingleInstance>> acquire(const std::filesystem::path& socket,
                                                           const std::vector<std::string>& args,
                                                           const std::string& cwd, bool& handed_over,
                                                           std::chrono::milliseconds wait = std::chrono::seconds(10));

    // Starts accepting second starts; `on_second_start` runs on the guard's own thread.
    void serve(OnSecondStart on_second_start);
    // Stops listening and removes the socket file; the lock stays held until the guard is
    // destroyed or the process ends. Safe to call more than once.
    void stop_serving();

private:
    SingleInstance(int fd, int lock_fd, std::filesystem::path path)
        : fd_(fd), lock_fd_(lock_fd), path_(std::move(path)) {}
    int fd_;
    int lock_fd_;
    std::filesystem::path path_;
    std::thread thread_;
    std::mutex mutex_;
    bool serving_ = true;
};

// The guard's socket for this user: <runtime folder>/com.brivanta.app.sock
std::filesystem::path instance_socket_path();
// Its lock file: the socket's path with ".lock" in place of ".sock".
std::filesystem::path instance_lock_path(const std::filesystem::path& socket);

}  // namespace brivanta::shell
