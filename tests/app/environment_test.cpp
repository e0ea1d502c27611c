/*
 * Runs the start-up cleaning of the web view's environment and reads the process environment back
 * with getenv. Each test plants its variables through ScopedEnv, calls the function, then compares
 * what is left. Debugging switches leave the browser arguments, the WebKit inspector variables are
 * removed, and a CPU painting choice is written only where the user made none. The environment
 * belongs to the whole process, so the planted values live in narrow blocks.
 */
#include "app/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/test_support.h"

namespace brivanta::app {
namespace {

using testing::ScopedEnv;

struct CleaningCase {
    const char* value;
    const char* written;  // nullptr: the variable is left byte for byte as it was
};

TEST(WebviewEnvironment, DropsDebuggingSwitchesAndRewritesOnlyOnChange) {
    // Dropping a switch rejoins the rest with single spaces, so the doubled space in the third
    // case counts as a change. Switch names match in any capitals, but the bare
    // "--remote-debugging" matches none and stays.
    const CleaningCase cases[] = {
        {"--remote-debugging-port=9222 --lang=de", "--lang=de"},
        {"--REMOTE-DEBUGGING-PIPE --auto-open-devtools-for-tabs", ""},
        {"--lang=de  --foo", "--lang=de --foo"},
        {"--lang=de --foo", nullptr},
        {"--remote-debugging", nullptr},
        {"", nullptr},
        {"\t--Remote-Debugging-Port\xE2\x80\x83--x ", "--x"},  // U+2003 em space separates
    };
    for (const auto& c : cases) {
        ScopedEnv env("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", c.value);
        ASSERT_TRUE(clean_webview_environment().ok());
        const char* now = std::getenv("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS");
        // A value whose switches all go, like the second case, must stay set as an empty string
        // and not become unset.
        ASSERT_NE(now, nullptr) << c.value;
        EXPECT_STREQ(now, c.written ? c.written : c.value) << "value: " << c.value;
    }
}

TEST(WebviewEnvironment, LeavesUnsetOrInvalidValueAloneAndRemovesInspectorServers) {
    {
        ScopedEnv env("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", nullptr);
        ScopedEnv a("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:9999");
        ScopedEnv b("WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:9998");
        ASSERT_TRUE(clean_webview_environment().ok());
        EXPECT_EQ(std::getenv("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"), nullptr);
        EXPECT_EQ(std::getenv("WEBKIT_INSPECTOR_SERVER"), nullptr);
        EXPECT_EQ(std::getenv("WEBKIT_INSPECTOR_HTTP_SERVER"), nullptr);
    }
    {
        // An automation start removes both as well; the driver's channel is answered for the
        // shell, which alone hands it to WebKit. Only an automation start answers it.
        for (bool automation : {true, false}) {
            // Set again on each pass, because the cleaning of the pass before removed both
            // variables.
            ScopedEnv a("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:9999");
            ScopedEnv b("WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:9998");
            auto channel = clean_webview_environment(automation);
            ASSERT_TRUE(channel.ok());
            // The answer is the value of WEBKIT_INSPECTOR_SERVER, port 9999 here, and not that of
            // the HTTP variable on 9998.
            EXPECT_EQ(*channel, automation ? std::optional<std::string>("127.0.0.1:9999") : std::nullopt);
            EXPECT_EQ(std::getenv("WEBKIT_INSPECTOR_SERVER"), nullptr);
            EXPECT_EQ(std::getenv("WEBKIT_INSPECTOR_HTTP_SERVER"), nullptr);
        }
        ScopedEnv none("WEBKIT_INSPECTOR_SERVER", nullptr);
        EXPECT_EQ(*clean_webview_environment(true), std::nullopt);
    }
    {
        // These last two bytes are not UTF-8, so the value stays whole, its debugging switch
        // included, and the call still succeeds.
        const char* invalid = "--remote-debugging-port=1 \xff\xfe";
        ScopedEnv env("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", invalid);
        ASSERT_TRUE(clean_webview_environment().ok());
        EXPECT_STREQ(std::getenv("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"), invalid);
    }
}

TEST(PagePainting, CpuWithoutAGpuAndTheUsersValueKept) {
    struct Case {
        bool gpu;
        const char* before;  // nullptr: unset
        const char* after;
    };
    // Only the first case writes: no GPU and no value gives "1". A user's "0" survives even
    // without a GPU.
    const Case cases[] = {{false, nullptr, "1"}, {true, nullptr, nullptr}, {false, "0", "0"}, {true, "1", "1"}};
    for (const auto& c : cases) {
        ScopedEnv env("WEBKIT_SKIA_ENABLE_CPU_RENDERING", c.before);
        choose_page_painting(c.gpu);
        const char* now = std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
        if (c.after) EXPECT_STREQ(now, c.after) << "gpu " << c.gpu;
        else EXPECT_EQ(now, nullptr) << "gpu " << c.gpu;
    }
}

}  // namespace
}  // namespace brivanta::app
