/*
 * Decides whether a GPU can be used by asking access() for read and write permission on device
 * nodes, once the environment override has been ruled out. Nothing is opened and no GL call is
 * made.
 */
#include "platform/graphics.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace brivanta::platform {

namespace {

bool usable(const std::filesystem::path& device) { return ::access(device.c_str(), R_OK | W_OK) == 0; }

bool forced_software() {
    const char* value = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    return value && *value && std::string_view(value) != "0" && std::string_view(value) != "false";
}

}  // namespace

bool gpu_rendering_available(const std::filesystem::path& devices) {
    if (forced_software()) return false;
    if (usable(devices / "nvidia0")) return true;
    std::error_code ec;
    // With `ec` passed, a missing dri folder gives an empty range instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(devices / "dri", ec)) {
        if (entry.path().filename().string().rfind("renderD", 0) == 0 && usable(entry.path())) return true;
    }
    return false;
}

}  // namespace brivanta::platform
