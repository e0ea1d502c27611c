// A display-mode backend in memory: one device with a current mode and a mode list; records
// every mode applied.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/display_modes.h"

namespace brivanta::testing {

// Every call except `test_mode` locks, so a test can read `current` and `applied` while other code
// switches modes. Calls naming another device get an empty list or -1.
class FakeDisplayModes final : public platform::DisplayModes {
public:
    FakeDisplayModes(std::string device, platform::DisplayMode current, std::vector<platform::DisplayMode> modes)
        : device_(std::move(device)), current_(current), modes_(std::move(modes)) {}

    // The window is ignored: whatever handle comes in, the answer is the one device with its
    // current mode.
    std::optional<platform::DisplayDevice> device_for_window(unsigned long) override {
        std::lock_guard<std::mutex> g(mutex_);
        return platform::DisplayDevice{device_, current_};
    }
    std::vector<platform::DisplayMode> modes(const std::string& device, size_t limit) override {
        std::lock_guard<std::mutex> g(mutex_);
        if (device != device_) return {};
        // The limit is clamped to the list's length: of 5 modes, limit 3 gives the first 3 and
        // limit 10 gives all 5.
        return {modes_.begin(), modes_.begin() + std::min(limit, modes_.size())};
    }
    // No lock is needed, as `device_` does not change after construction.
    int test_mode(const std::string& device, const platform::DisplayMode&) override {
        return device == device_ ? 0 : -1;
    }
    // The mode is not checked against `modes_`; a refused device changes and records nothing.
    int apply_mode(const std::string& device, const platform::DisplayMode& mode) override {
        std::lock_guard<std::mutex> g(mutex_);
        if (device != device_) return -1;
        current_ = mode;
        applied_.push_back(mode);
        return 0;
    }
    platform::DisplayMode current() const {
        std::lock_guard<std::mutex> g(mutex_);
        return current_;
    }
    std::vector<platform::DisplayMode> applied() const {
        std::lock_guard<std::mutex> g(mutex_);
        return applied_;
    }

private:
    mutable std::mutex mutex_;
    std::string device_;
    platform::DisplayMode current_;
    std::vector<platform::DisplayMode> modes_;
    std::vector<platform::DisplayMode> applied_;
};

}  // namespace brivanta::testing
