/*
 * Starts a child with posix_spawn and collects its end through waitpid. spawn prepares the file
 * actions, signal attributes and argument vector, then hands back an object holding the process
 * id, plus the pipe's read end when output is captured. try_wait and terminate_and_wait both keep
 * the status they obtain in `status_`; once it is set, neither makes another system call for that
 * id.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace brivanta::platform {

std::string describe_exit(const ExitStatus& status) {
    if (status.signaled) return "signal: " + std::to_string(status.code);
    return "exit code: " + std::to_string(status.code);
}

static ExitStatus from_wait_status(int raw) {
    if (WIFSIGNALED(raw)) return {true, WTERMSIG(raw)};
    return {false, WIFEXITED(raw) ? WEXITSTATUS(raw) : raw};
}

Result<ChildProcess> ChildProcess::spawn(const SpawnRequest& request, int* output_fd) {
    if (output_fd) *output_fd = -1;
    int pipe_fds[2] = {-1, -1};
    // Both ends are close-on-exec, so a child started by another thread at the same moment does
    // not inherit them. The dup2 copies below lose that flag and so survive into this child.
    if (request.capture_output && ::pipe2(pipe_fds, O_CLOEXEC) != 0) return fail(std::strerror(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (request.capture_output) {
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    // Nothing else of ours leaks into the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    if (request.working_dir)
        posix_spawn_file_actions_addchdir_np(&actions, request.working_dir->c_str());

    // The child starts with default signal handling and nothing blocked, whatever our
    // threads have set.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // `argv` points into these strings, so the vector is filled completely before the first data()
    // is taken; adding to it later could move them and leave the pointers dangling.
    std::vector<std::string> strings;
    strings.reserve(request.args.size() + 1);
    strings.push_back(request.program.string());
    for (const auto& a : request.args) strings.push_back(a);
    std::vector<char*> argv;
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, request.program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent's copy of the write end must go, or a reader would never see end of file after
    // the child has exited.
    if (request.capture_output) ::close(pipe_fds[1]);
    if (rc != 0) {
        if (request.capture_output) ::close(pipe_fds[0]);
        // posix_spawn returns its error number, so the reason comes from `rc` and not from errno.
        return fail(std::strerror(rc));
    }
    if (output_fd) *output_fd = request.capture_output ? pipe_fds[0] : -1;
    else if (request.capture_output) ::close(pipe_fds[0]);
    return ChildProcess(pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_), status_(other.status_) {
    // The id moves with the ownership: terminate_and_wait on the moved-from object does nothing.
    other.pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    pid_ = other.pid_;
    status_ = other.status_;
    other.pid_ = -1;
    return *this;
}

Result<std::optional<ExitStatus>> ChildProcess::try_wait() {
    if (status_) return status_;
    if (pid_ <= 0) return fail("no process");
    int raw = 0;
    pid_t r;
    do r = ::waitpid(pid_, &raw, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r < 0) return fail(std::strerror(errno));
    // With WNOHANG, 0 means that the child is still running.
    if (r == 0) return std::optional<ExitStatus>{};
    status_ = from_wait_status(raw);
    return status_;
}

void ChildProcess::terminate_and_wait() {
    if (status_ || pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int raw = 0;
    pid_t r;
    do r = ::waitpid(pid_, &raw, 0);
    while (r < 0 && errno == EINTR);
    // If waitpid fails, a kill is recorded as the assumed end, so the id is not signalled again.
    status_ = r == pid_ ? from_wait_status(raw) : ExitStatus{true, SIGKILL};
}

}  // namespace brivanta::platform
