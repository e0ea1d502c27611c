// The single-instance guard: a Unix socket in the runtime folder named after the identifier.
// The first start listens on it; a later start sends its argument list and working folder as
// one JSON line ({"args": [...], "cwd": "..."}) and ends. Only connections from the same
// user are accepted.
#pragma once

#include <filesystem>
#include <functional>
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

    // Becomes the first instance (listening), or — when another instance answers on the
    // socket — hands `args` and `cwd` over and sets `handed_over`.
    static Result<std::unique_ptr<SingleInstance>> acquire(const std::filesystem::path& socket,
                                                           const std::vector<std::string>& args,
                                                           const std::string& cwd,
                                                           bool& handed_over);

    // Starts accepting second starts; `on_second_start` runs on the guard's own thread.
    void serve(OnSecondStart on_second_start);

private:
    SingleInstance(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::filesystem::path path_;
    std::thread thread_;
};

// The guard's socket for this user: <runtime folder>/com.brivanta.app.sock
std::filesystem::path instance_socket_path();

}  // namespace brivanta::shell
