// The background refresh: one pass over the account's playlist records (which it skips,
// marks or imports), and the loop's waits and its stop.
#include "import/refresh_scheduler.h"

#include <gtest/gtest.h>

#include "iptv/cache.h"
#include "iptv/catalog.h"
#include "import/refresh_settings.h"
#include "iptv_world.h"

namespace brivanta::import {
namespace {

using testing::IptvWorld;

class RefreshPass : public IptvWorld {
protected:
    std::vector<std::pair<int64_t, std::string>> started;
    RefreshPassHooks hooks{[] { return int64_t{1'700'000'000}; },
                           [this](int64_t id, std::string_view mode) { started.emplace_back(id, std::string(mode)); }};

    static json row(json id, bool primary, bool media, json active = json()) {
        json r{{"xcapi_id", std::move(id)}, {"url", "http://p"}, {"is_primary_live_tv", primary},
               {"enabled_as_media_source", media}};
        if (!active.is_null()) r["is_active"] = std::move(active);
        return r;
    }
    static void complete_catalogs(int64_t id) {
        ASSERT_TRUE(iptv::save_catalog(id, "movie", {}));
        ASSERT_TRUE(iptv::save_catalog(id, "series", {}));
    }
};

TEST_F(RefreshPass, PicksEachEligiblePlaylistsImport) {
    json inactive_but_camel = row(4, true, false, false);
    inactive_but_camel["isActive"] = true;
    json camel_only = row(6, true, false);
    camel_only["isActive"] = "no";
    set_playlists(json::array({row(1, true, false), row(2, false, true), row(3, false, false), inactive_but_camel,
                               row(0, true, true), camel_only, row("12", false, true), "not a record"}));
    complete_catalogs(2);
    int64_t before = unix_now();
    auto_refresh_tick(client, hooks);
    EXPECT_EQ(started, (std::vector<std::pair<int64_t, std::string>>{{1, "initial"}, {12, "manual_media"}}));
    // The media source with complete catalogues got the first-success mark instead.
    auto s = read_refresh_settings_locked(2);
    EXPECT_GE(s.last_success_at.value_or(0), before);
    EXPECT_EQ(s.interval_hours, 24u);
}

TEST_F(RefreshPass, SignedOutOrAFailedListDoesNothing) {
    set_playlists(json::array({row(1, true, false)}));
    cloud.script("GET", "/api/account/playlists", testing::FakeReply::raw(500, "down"));
    auto_refresh_tick(client, hooks);
    EXPECT_TRUE(started.empty());
    ASSERT_TRUE(store::clear_stored_session());
    auto_refresh_tick(client, hooks);
    EXPECT_TRUE(started.empty());
    auto_refresh_tick(nullptr, hooks);
    EXPECT_TRUE(started.empty());
}

TEST_F(RefreshPass, AStartedImportIsRefusedWhileItRuns) {
    set_file("/list.m3u", "#EXTM3U\n#EXTINF:-1,News\nhttp://s/1.ts\n");
    set_playlists(json::array({m3u_row(8, "/list.m3u", true, false)}));
    ImportTiming hold;
    std::function<void()> held;
    hold.spawn = [&](std::function<void()> body) { held = std::move(body); };
    ASSERT_TRUE(start_playlist_import(client, 8, "initial", ImportOrigin::scheduler, hold));
    // The real start: refused silently.
    auto_refresh_tick(client);
    EXPECT_EQ(progress().size(), 1u);
    held();
    EXPECT_FALSE(import_running(8));
}

TEST(RefreshLoop, WaitsEightSecondsThenSixtyAfterEachPassUntilStopped) {
    std::mutex m;
    std::vector<std::chrono::seconds> waits;
    int passes = 0;
    std::condition_variable cv;
    {
        PlaylistRefreshLoop loop(
            [&] {
                std::lock_guard<std::mutex> g(m);
                ++passes;
                cv.notify_all();
            },
            [&](std::chrono::seconds delay, std::stop_token stop) {
                std::unique_lock<std::mutex> g(m);
                waits.push_back(delay);
                // Three passes run back to back; then the loop waits until it is stopped.
                if (passes < 3) return true;
                cv.notify_all();
                std::condition_variable_any wake;
                wake.wait(g, stop, [] { return false; });
                return false;
            });
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [&] { return passes == 3 && waits.size() == 4; });
    }
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(waits, (std::vector<std::chrono::seconds>{std::chrono::seconds(8), std::chrono::seconds(60),
                                                       std::chrono::seconds(60), std::chrono::seconds(60)}));
}

TEST(RefreshLoop, TheRealWaitEndsAtTheStopRequest) {
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(sleep_until_stopped(std::chrono::seconds(3600), stop.get_token()));
}

}  // namespace
}  // namespace brivanta::import
