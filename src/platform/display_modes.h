// Display modes of the monitors, as the refresh-rate matching needs them: which display shows
// a window, its current mode, the modes it offers, and switching to one (a temporary change,
// nothing is saved). The XRandR implementation is the default; tests install a fake.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brivanta::platform {

struct DisplayMode {
    uint64_t id = 0;          // the system's handle of the mode
    int32_t width = 0;
    int32_t height = 0;
    int32_t frequency = 0;    // whole Hz (0 when unknown)
    int32_t depth = 0;        // colour depth in bits
    bool interlaced = false;

    bool operator==(const DisplayMode&) const = default;
};

struct DisplayDevice {
    std::string name;         // the output's name, e.g. "HDMI-1"
    DisplayMode current;
};

class DisplayModes {
public:
    virtual ~DisplayModes() = default;
    // The display showing the middle of `window` (else the nearest one); none when unknown.
    virtual std::optional<DisplayDevice> device_for_window(unsigned long window) = 0;
    // The device's modes in the order the system lists them, at most `limit`.
    virtual std::vector<DisplayMode> modes(const std::string& device, size_t limit) = 0;
    // 0 when the device would take the mode, else a non-zero result code.
    virtual int test_mode(const std::string& device, const DisplayMode& mode) = 0;
    // Switches the device to the mode; 0 on success, else a non-zero result code.
    virtual int apply_mode(const std::string& device, const DisplayMode& mode) = 0;
};

// The one in use (XRandR unless replaced).
std::shared_ptr<DisplayModes> display_modes();
// Replaces it; returns the previous one.
std::shared_ptr<DisplayModes> set_display_modes(std::shared_ptr<DisplayModes> modes);
// XRandR on the display named by $DISPLAY; each call opens its own connection.
std::shared_ptr<DisplayModes> xrandr_display_modes();

}  // namespace brivanta::platform
