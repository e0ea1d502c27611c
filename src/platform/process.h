// Child processes without a shell: started with posix_spawn from an argument vector, looked
// at without waiting, and terminated. One `ChildProcess` owns one child and remembers its
// exit status once reaped, so a recycled process id is never signalled.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace brivanta::platform {

struct ExitStatus {
    bool signaled = false;  // ended by a signal (then `code` is the signal number)
    int code = 0;
};

// "exit code: 2", or "signal: 9" for a process ended by a signal.
std::string describe_exit(const ExitStatus& status);

struct SpawnRequest {
    std::filesystem::path program;        // run as given, no PATH search
    std::vector<std::string> args;        // arguments after the program name
    std::optional<std::filesystem::path> working_dir;
    // Standard output and error both go to one pipe whose read end the caller gets;
    // otherwise they go to /dev/null. Standard input is always /dev/null.
    bool capture_output = false;
};

class ChildProcess {
public:
    // Starts the program; `output_fd` receives the pipe's read end (close-on-exec) when the
    // output is captured, else -1. Fails with the system's reason.
    static Result<ChildProcess> spawn(const SpawnRequest& request, int* output_fd);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() = default;  // an unreaped child stays; its owner terminates it

    pid_t pid() const { return pid_; }

    // Looks without waiting: none while it runs, its status once it has ended. Fails with the
    // system's reason when the question cannot be answered.
    Result<std::optional<ExitStatus>> try_wait();

    // Kills the process (SIGKILL, a process that has already ended is fine) and waits for it
    // to end, without a time limit.
    void terminate_and_wait();

private:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    pid_t pid_ = -1;
    std::optional<ExitStatus> status_;
};

}  // namespace brivanta::platform
