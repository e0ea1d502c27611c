// A process killed while a job saves its files leaves every previous file whole: the
// channel list, the catalogues and the refresh settings are replaced, never written over.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "iptv/cache.h"
#include "iptv/catalog.h"
#include "import/refresh_settings.h"
#include "support/test_support.h"

namespace brivanta::import {
namespace {

std::vector<iptv::CatalogEntry> entries(size_t n, const std::string& tag) {
    std::vector<iptv::CatalogEntry> out(n);
    for (size_t i = 0; i < n; ++i) {
        out[i].id = static_cast<int64_t>(i);
        out[i].name = tag + " title " + std::to_string(i);
        out[i].url = "http://s/movie/u/p/" + std::to_string(i) + ".mkv";
    }
    return out;
}

std::vector<iptv::LiveChannelDto> channels(size_t n, const std::string& tag) {
    std::vector<iptv::LiveChannelDto> out(n);
    for (size_t i = 0; i < n; ++i) {
        out[i].id = "live:5:" + std::to_string(i);
        out[i].name = tag + std::to_string(i);
        out[i].url = "http://s/live/" + std::to_string(i) + ".ts";
    }
    return out;
}

TEST(InterruptedSave, AKillDuringTheSaveLeavesThePreviousFilesWhole) {
    testing::TempHome home;
    ASSERT_TRUE(iptv::save_catalog(5, "movie", entries(1000, "old")));
    ASSERT_TRUE(iptv::save_live_channels(5, channels(1000, "old")));
    ASSERT_TRUE(set_refresh_interval(5, 12));

    for (int round = 0; round < 3; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The job's saves, over and over, until the kill.
            auto big = entries(200000, "new");
            auto list = channels(100000, "new");
            for (;;) {
                (void)iptv::save_live_channels(5, list);
                (void)iptv::save_catalog(5, "movie", big);
                (void)update_refresh_entry(5, [](json& e) { e["lastSuccessAt"] = unix_now(); });
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 100 * round));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        auto catalog = iptv::load_catalog(5, "movie");
        ASSERT_TRUE(catalog) << "round " << round;
        EXPECT_TRUE(catalog->entries.size() == 1000 || catalog->entries.size() == 200000);
        auto live = iptv::load_live_channels(5);
        ASSERT_TRUE(live) << "round " << round;
        EXPECT_TRUE(live->size() == 1000 || live->size() == 100000);
        EXPECT_EQ(read_refresh_settings_locked(5).interval_hours, 12u);
    }
}

}  // namespace
}  // namespace brivanta::import
