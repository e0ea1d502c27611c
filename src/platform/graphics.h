// Whether this machine can render with a graphics processor. Without one, the GL drivers fall
// back to a software rasteriser, which paints no faster than the CPU yet holds surfaces and
// caches of its own; start-up then asks WebKit to paint the page on the CPU.
#pragma once

#include <filesystem>

namespace brivanta::platform {

// True when a device a GL driver renders on is present (a DRM render node under
// `devices`/dri, or the NVIDIA driver's device) and software rendering is not forced
// (LIBGL_ALWAYS_SOFTWARE).
bool gpu_rendering_available(const std::filesystem::path& devices = "/dev");

}  // namespace brivanta::platform
