// The check that decides between GPU and CPU rendering of the page.
#include "platform/graphics.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_support.h"

namespace brivanta::platform {
namespace {

namespace fs = std::filesystem;

// Makes an ordinary file where a device node would be, so the check under test has to go by names
// in the folder and not by the file type.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path).put('\n');
}

TEST(GpuRendering, NeedsARenderDeviceAndNoForcedSoftware) {
    testing::TempHome home;
    // Clears the variable for the whole test; a value set on the machine running it would
    // otherwise decide the results.
    testing::ScopedEnv clear("LIBGL_ALWAYS_SOFTWARE", nullptr);
    const fs::path devices = home.root() / "dev";

    EXPECT_FALSE(gpu_rendering_available(devices)) << "no dri folder at all";
    touch(devices / "dri" / "card0");
    EXPECT_FALSE(gpu_rendering_available(devices)) << "a display card alone is no render node";
    touch(devices / "dri" / "renderD128");
    EXPECT_TRUE(gpu_rendering_available(devices));
    {
        testing::ScopedEnv forced("LIBGL_ALWAYS_SOFTWARE", "1");
        EXPECT_FALSE(gpu_rendering_available(devices));
    }
    {
        // The value counts, not the mere presence of the variable: "0" does not force software
        // rendering.
        testing::ScopedEnv off("LIBGL_ALWAYS_SOFTWARE", "0");
        EXPECT_TRUE(gpu_rendering_available(devices));
    }
    // With the render node gone and "card0" still there, only "nvidia0" can make the last check
    // pass.
    fs::remove(devices / "dri" / "renderD128");
    touch(devices / "nvidia0");
    EXPECT_TRUE(gpu_rendering_available(devices));
}

}  // namespace
}  // namespace brivanta::platform
