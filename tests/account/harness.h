// Helpers of the account tests: a private home per test (key file protection), and running a
// registered command by name as the dispatcher would, with its answer or error text.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <string>

#include "dispatch/commands.h"
#include "dispatch/dispatcher.h"
#include "core/json.h"
#include "core/result.h"
#include "support/test_support.h"

namespace brivanta::testing {

inline Result<ordered_json> run_command(const std::string& name, const json& args = json::object()) {
    const dispatch::Command* command = dispatch::find_command(name);
    if (!command) return fail(dispatch::command_not_found(name));
    return dispatch::call_command(*command, name, args, "main");
}

// The mode a command is registered with.
inline dispatch::Mode command_mode(const std::string& name) { return dispatch::find_command(name)->mode; }

// Caps the size of every file this process writes while it lives, so that writes fail (also
// for root): the way to make a save fail halfway in a test.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit capped = old_;
        capped.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &capped);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

class PrivateHome : public ::testing::Test {
protected:
    TempHome home;
    ScopedEnv keyfile{"BRIVANTA_PROTECT_KEYFILE_ONLY", "1"};
};

}  // namespace brivanta::testing
