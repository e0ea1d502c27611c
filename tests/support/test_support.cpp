/*
 * Redirects environment variables for a test and puts them back when the object goes out of scope.
 * Both classes record the old state in the constructor, before changing anything, so nested
 * objects undo their changes correctly in reverse order.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <random>

namespace brivanta::testing {
namespace fs = std::filesystem;

// The order must match dirs in the constructor, which pairs the two arrays by index.
static const char* kVars[5] = {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};

TempHome::TempHome() {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("brivanta-test-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(root_);
    const fs::path dirs[5] = {root_, root_ / "data", root_ / "cache", root_ / "config", root_ / "run"};
    for (int i = 0; i < 5; ++i) {
        const char* old = std::getenv(kVars[i]);
        // The flag tells an unset variable from an empty one, so the destructor can unset it
        // again.
        saved_[i] = {kVars[i], old != nullptr, old ? old : ""};
        fs::create_directories(dirs[i]);
        fs::permissions(dirs[i], fs::perms::owner_all);
        ::setenv(kVars[i], dirs[i].c_str(), 1);
    }
}

TempHome::~TempHome() {
    for (auto& s : saved_) {
        if (s.had) ::setenv(s.name.c_str(), s.value.c_str(), 1);
        else ::unsetenv(s.name.c_str());
    }
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
    const char* old = std::getenv(name_.c_str());
    had_ = old != nullptr;
    old_ = old ? old : "";
    if (value) ::setenv(name_.c_str(), value, 1);
    else ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (had_) ::setenv(name_.c_str(), old_.c_str(), 1);
    else ::unsetenv(name_.c_str());
}

}  // namespace brivanta::testing
