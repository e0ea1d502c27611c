// Import jobs end to end against a loopback panel, M3U and guide host: each mode's stages
// and progress events, the files a run leaves, the ready events, the refusals, failures and
// their cool-downs.
#include "import/import_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/stop_scope.h"

#include "iptv/cache.h"
#include "iptv/catalog.h"
#include "import/refresh_settings.h"
#include "iptv_world.h"

namespace brivanta::import {
namespace {

using testing::guide_for;
using testing::IptvWorld;

class ImportJobs : public IptvWorld {
protected:
    int64_t now = unix_now();

    void serve_panel() {
        set_panel("get_live_categories", R"([{"category_id":"1","category_name":"News"}])");
        set_panel("get_live_streams", R"([{"stream_id":101,"name":"One","epg_channel_id":"one.tv","category_id":"1"},
                                          {"stream_id":102,"name":"Two","category_id":"1"}])");
        set_panel("get_vod_streams", R"j([{"stream_id":7,"name":"Dune (2021)","container_extension":"mkv","tmdb_id":"438631"}])j");
        set_panel("get_vod_categories", "[]");
        set_panel("get_series", R"([{"series_id":9,"name":"Show"}])");
        set_panel("get_series_categories", "[]");
        // The guide files the first channel under its guide id, the second under its stream id.
        set_file("/xmltv.php", guide_for({"one.tv", "102"}, now));
    }
    json entry(int64_t id = 7) {
        auto map = load_refresh_settings_file();
        EXPECT_TRUE(map);
        return map->value(std::to_string(id), json::object());
    }
};

TEST_F(ImportJobs, FullXtreamImportFillsEveryCacheAndReportsEachStage) {
    serve_panel();
    set_playlists(json::array({xtream_row(7, true, false)}));
    auto job = run_import(7, "auto");
    ASSERT_TRUE(job) << job.error();
    EXPECT_EQ(job->size(), 36u);

    EXPECT_EQ(steps(), (std::vector<std::string>{"1 QUEUED", "15 LIVE_CHANNELS", "30 LIVE_CHANNELS", "45 STREAM_LINKS",
                                                 "55 VOD_AND_SERIES", "75 VOD_AND_SERIES", "85 EPG", "92 EPG",
                                                 "100 COMPLETED"}));
    auto p = progress();
    EXPECT_EQ(p[0]["mode"], "manual_full");
    EXPECT_EQ(p[0]["detail"], "Starting full update (Live → links → catalog → EPG)…");
    EXPECT_EQ(p[7]["detail"], "EPG cached · 2 channels");
    EXPECT_EQ(p[8]["detail"], "Completed");
    for (const json& e : p) {
        EXPECT_EQ(e["jobId"], *job);
        EXPECT_EQ(e["playlistId"], 7);
        EXPECT_TRUE(e["ok"].get<bool>());
        EXPECT_TRUE(e["error"].is_null());
        EXPECT_EQ(e["done"].get<bool>(), e["stage"] == "COMPLETED");
        // No credentials in any text the page sees.
        EXPECT_EQ(e.dump().find("p@ss"), std::string::npos);
    }
    EXPECT_EQ(count_events("live-channels-ready"), 1u);
    EXPECT_EQ(count_events("live-epg-ready"), 1u);

    EXPECT_EQ(iptv::load_live_channels(7)->size(), 2u);
    EXPECT_EQ(iptv::load_catalog(7, "movie")->entries.size(), 1u);
    auto guide = iptv::load_epg_cache(7);
    ASSERT_TRUE(guide);
    EXPECT_TRUE(guide->channels.count("live:7:101"));
    EXPECT_TRUE(guide->channels.count("live:7:102"));  // a panel's stream id is a guide id
    json e = entry();
    EXPECT_EQ(e["intervalHours"], 24);
    EXPECT_TRUE(e.contains("lastSuccessAt"));
    EXPECT_TRUE(e.contains("lastEpgAt"));
    EXPECT_FALSE(import_running(7));
}

TEST_F(ImportJobs, InitialRunOverCompleteCachesMakesNoPanelRequest) {
    serve_panel();
    set_playlists(json::array({xtream_row(7, true, false)}));
    ASSERT_TRUE(run_import(7, "manual_full"));
    size_t before = host.requests().size();
    ASSERT_TRUE(run_import(7, "initial"));
    EXPECT_EQ(host.requests().size(), before);
    auto p = progress();
    auto all = steps();
    ASSERT_GE(all.size(), 7u);
    std::vector<std::string> last(all.end() - 7, all.end());
    EXPECT_EQ(last, (std::vector<std::string>{"1 QUEUED", "15 LIVE_CHANNELS", "45 STREAM_LINKS", "75 VOD_AND_SERIES",
                                              "85 EPG", "92 EPG", "100 COMPLETED"}));
    EXPECT_EQ(p[p.size() - 2]["detail"], "EPG cache already covers 2 channels");
    EXPECT_EQ(count_events("live-channels-ready"), 2u);
}

TEST_F(ImportJobs, M3uFullImportDownloadsOnceAndNeverMatchesPositionsAsGuideIds) {
    // Entry 0 names its guide id; entry 1 has none, and the guide also files programmes under
    // "1", its position: those must not be taken.
    set_file("/list.m3u", "#EXTM3U url-tvg=\"" + host.url("/guide.xml") + "\"\n"
                          "#EXTINF:-1 tvg-id=\"news.tv\" group-title=\"News\",News\nhttp://s/live/1.ts\n"
                          "#EXTINF:-1 group-title=\"News\",Other\nhttp://s/live/2.ts\n"
                          "#EXTINF:-1 group-title=\"Movies\",Dune (2021)\nhttp://s/movie/dune.mkv\n");
    set_file("/guide.xml", guide_for({"news.tv", "1"}, now));
    set_playlists(json::array({m3u_row(8, "/list.m3u", true, true)}));
    ASSERT_TRUE(run_import(8, "manual_full"));
    EXPECT_EQ(file_requests("/list.m3u"), 1u);
    auto p = progress();
    EXPECT_EQ(p[3]["detail"], "Stored direct URLs · movie=1 · series=0");
    EXPECT_EQ(p[4]["detail"], "M3U direct links · movie=1 · series=0");
    EXPECT_EQ(p[4]["percent"], 80);
    auto guide = iptv::load_epg_cache(8);
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->channels.size(), 1u);
    EXPECT_TRUE(guide->channels.count("live:m3u:0"));
    EXPECT_EQ(iptv::load_epg_url(8), host.url("/guide.xml"));
    EXPECT_TRUE(iptv::load_link_mark(8));
}

TEST_F(ImportJobs, ChannelsOnlyAndMediaModesRunTheirOwnStages) {
    set_file("/list.m3u", "#EXTM3U\n#EXTINF:-1,News\nhttp://s/live/1.ts\n#EXTINF:-1 group-title=\"Movies\",Film\nhttp://s/f.mp4\n");
    set_playlists(json::array({m3u_row(8, "/list.m3u", true, true)}));
    ASSERT_TRUE(run_import(8, "channels_only"));
    EXPECT_EQ(progress()[3]["detail"], "Live channels only");
    EXPECT_FALSE(iptv::load_catalog(8, "movie"));
    EXPECT_FALSE(iptv::load_link_mark(8));
    EXPECT_FALSE(entry(8).contains("lastSuccessAt"));

    // A media refresh builds the catalogues and leaves the channel list alone.
    ASSERT_TRUE(iptv::save_live_channels(8, {}));
    ASSERT_TRUE(run_import(8, "media"));
    EXPECT_EQ(progress().back()["detail"], "Completed");
    EXPECT_EQ(iptv::load_live_channels(8)->size(), 0u);
    EXPECT_EQ(iptv::load_catalog(8, "movie")->entries.size(), 1u);
    EXPECT_EQ(count_events("live-channels-ready"), 1u);  // only the channels-only run
}

TEST_F(ImportJobs, APageMediaRefreshFetchesAReadyCatalogueAgain) {
    serve_panel();
    set_playlists(json::array({xtream_row(7, false, true)}));
    ASSERT_TRUE(run_import(7, "manual_full"));  // bent to a media run for a media source
    EXPECT_EQ(progress()[0]["mode"], "manual_media");
    EXPECT_EQ(progress()[0]["detail"], "Starting catalog update (VOD & Series)…");
    ASSERT_TRUE(run_import(7, "manual_media"));
    EXPECT_EQ(panel_requests("get_vod_streams"), 2u);
    // The background refresh completes a ready catalogue without asking the panel.
    ASSERT_TRUE(run_import(7, "manual_media", ImportOrigin::scheduler));
    EXPECT_EQ(panel_requests("get_vod_streams"), 2u);
    EXPECT_EQ(count_events("live-channels-ready"), 0u);
}

TEST_F(ImportJobs, RefusalsLeaveNoTrace) {
    serve_panel();
    set_playlists(json::array({xtream_row(7, false, true), xtream_row(5, false, false)}));
    struct Case {
        int64_t id;
        const char* mode;
        const char* error;
    } cases[] = {
        {0, "auto", "Invalid playlist id"},
        {99, "auto", "Playlist id=99 not found"},
        {5, "auto", "Playlist is not enabled — enable as Secondary or set Primary first"},
        {7, " Fast ", "Unknown import mode 'fast'"},
        {7, "light", "Live refresh is only for Primary"},
        {7, "channels_only", "Live refresh is only for Primary"},
    };
    for (const Case& c : cases) {
        auto r = run_import(c.id, c.mode);
        ASSERT_FALSE(r) << c.mode;
        EXPECT_EQ(r.error(), c.error);
        EXPECT_FALSE(import_running(c.id));
    }
    EXPECT_TRUE(progress().empty());

    // A second request while a job is queued is refused; once it ended, one is accepted.
    std::function<void()> held;
    ImportTiming hold;
    hold.spawn = [&](std::function<void()> body) { held = std::move(body); };
    ASSERT_TRUE(start_playlist_import(client, 7, "media", ImportOrigin::page, hold));
    auto again = run_import(7, "media");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "Update already running for this playlist");
    held();
    EXPECT_FALSE(import_running(7));
    EXPECT_TRUE(run_import(7, "media"));
}

TEST_F(ImportJobs, FailuresReportTheirSentenceAndCoolDown) {
    serve_panel();
    set_playlists(json::array({xtream_row(7, true, true)}));
    std::vector<iptv::LiveChannelDto> saved(1);
    saved[0].id = "live:7:1";
    saved[0].name = "Saved";
    saved[0].url = "http://s/1";
    ASSERT_TRUE(iptv::save_live_channels(7, saved));

    // A panel that refuses the login with an answer that is no list: the run fails with the
    // sign-in sentence and the saved channels stay.
    set_panel("get_live_streams", R"({"user_info":{"auth":0}})");
    ASSERT_TRUE(run_import(7, "channels_only"));
    json failed = progress().back();
    EXPECT_EQ(failed["stage"], "FAILED");
    EXPECT_FALSE(failed["ok"].get<bool>());
    EXPECT_TRUE(failed["done"].get<bool>());
    EXPECT_EQ(failed["percent"], 100);
    EXPECT_EQ(failed["detail"], failed["error"]);
    EXPECT_EQ(failed["error"], "Could not update \"Panel 7\". Check the playlist username and password.");
    EXPECT_EQ(iptv::load_live_channels(7)->front().name, "Saved");
    int64_t until = entry()["cooldownUntil"].get<int64_t>();
    EXPECT_GE(until, now + 900);
    EXPECT_LE(until, unix_now() + 900);

    // Both catalogue kinds failing with a server error: the cool-down is the guide timer.
    set_panel("get_vod_streams", "down", 503);
    set_panel("get_series", "down", 503);
    ASSERT_TRUE(run_import(7, "media"));
    EXPECT_EQ(progress().back()["error"],
              "Could not update \"Panel 7\". The playlist server is unavailable. Try again later.");
    EXPECT_GE(entry()["cooldownUntil"].get<int64_t>(), now + 24 * 3600);

    // A failed forced full run leaves the stored cool-down as it was.
    json before = entry();
    ASSERT_TRUE(run_import(7, "manual_full"));
    EXPECT_EQ(progress().back()["stage"], "FAILED");
    EXPECT_EQ(entry(), before);
}

TEST_F(ImportJobs, AJobOverItsTimeLimitFailsAsTimedOut) {
    serve_panel();
    set_playlists(json::array({xtream_row(7, true, false)}));
    ImportTiming timing;
    timing.job_limit = std::chrono::milliseconds(0);
    ASSERT_TRUE(run_import(7, "light", ImportOrigin::page, timing));
    EXPECT_EQ(progress().back()["error"], "Updating \"Panel 7\" took too long. Check the connection and try again.");
    EXPECT_TRUE(entry().contains("cooldownUntil"));
    EXPECT_FALSE(import_running(7));
}

TEST_F(ImportJobs, AScheduledRefreshThatCannotGetItsGuideCoolsDown) {
    set_file("/list.m3u", "#EXTM3U\n#EXTINF:-1,News\nhttp://s/live/1.ts\n");
    set_playlists(json::array({m3u_row(8, "/list.m3u", true, false)}));
    ASSERT_TRUE(iptv::save_catalog(8, "movie", {}));
    ASSERT_TRUE(iptv::save_catalog(8, "series", {}));
    ASSERT_TRUE(update_refresh_entry(8, [&](json& e) { e["lastSuccessAt"] = now - 100; }));
    ASSERT_TRUE(run_import(8, "light", ImportOrigin::scheduler));
    EXPECT_EQ(progress()[progress().size() - 2]["detail"],
              "This M3U has no url-tvg header. Playback still uses channel URLs.");
    EXPECT_FALSE(progress().back()["epgFailed"].get<bool>());
    // The next pass would ask for the same guide at once: the normal cool-down holds it back.
    EXPECT_GE(entry(8).value("cooldownUntil", int64_t{0}), now + 900);
    EXPECT_EQ(entry(8).value("lastSuccessAt", int64_t{0}), now - 100);
}

// A job asked to stop while its panel still sends (the program ends): the transfer aborts, the
// job ends without a failure report or a cool-down, its id leaves the running set, and it
// leaves no file of the list it was reading.
TEST_F(ImportJobs, AStoppedJobEndsQuietlyAndWritesNothingHalfDone) {
    serve_panel();
    set_playlists(json::array({xtream_row(7, true, false)}));
    std::atomic<bool> asked{false};
    panel_hook = [&](const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("action") != "get_live_streams") return false;
        asked = true;
        testing::answer_trickling(res, '[');
        return true;
    };
    std::jthread worker;
    ImportTiming timing;
    timing.spawn = [&](std::function<void()> body) {
        worker = std::jthread([body = std::move(body)](std::stop_token stop) {
            StopScope scope(stop);
            body();
        });
    };
    ASSERT_TRUE(start_playlist_import(client, 7, "channels_only", ImportOrigin::page, timing));
    while (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    worker.request_stop();
    worker.join();

    EXPECT_FALSE(import_running(7));
    for (const json& e : progress()) EXPECT_NE(e["stage"], "FAILED") << e.dump();
    EXPECT_FALSE(entry().contains("cooldownUntil"));
    EXPECT_FALSE(iptv::load_live_channels(7));
}

// An answer that holds no playlist (an error page, an empty body) fails the run: the saved
// channels, catalogues, marker and success mark stay as they were.
TEST_F(ImportJobs, AnAnswerThatHoldsNoPlaylistFailsAndKeepsWhatWasSaved) {
    set_file("/list.m3u", "#EXTM3U\n#EXTINF:-1,News\nhttp://s/live/1.ts\n#EXTINF:-1,Sport\nhttp://s/live/2.ts\n"
                          "#EXTINF:-1 group-title=\"Movies\",Film\nhttp://s/f.mp4\n");
    set_playlists(json::array({m3u_row(8, "/list.m3u", true, true)}));
    ASSERT_TRUE(run_import(8, "manual_full"));
    ASSERT_EQ(progress().back()["detail"], "Completed");
    ASSERT_TRUE(update_refresh_entry(8, [](json& e) { e["lastSuccessAt"] = 1000; }));
    for (std::string body : {std::string("<!DOCTYPE html><html><body><h1>Service temporarily unavailable</h1></body></html>\n"),
                             std::string()}) {
        for (const char* mode : {"manual_full", "manual_media"}) {
            SCOPED_TRACE(std::string(mode) + " over \"" + body + "\"");
            set_file("/list.m3u", body);
            ASSERT_TRUE(run_import(8, mode));
            EXPECT_EQ(progress().back()["stage"], "FAILED");
            EXPECT_FALSE(progress().back()["ok"].get<bool>());
            EXPECT_EQ(iptv::load_live_channels(8)->size(), 2u);
            EXPECT_EQ(iptv::load_catalog(8, "movie")->entries.size(), 1u);
            EXPECT_EQ(iptv::load_link_mark(8)->count, 3u);
            EXPECT_EQ(entry(8)["lastSuccessAt"], 1000);
        }
    }
    // A list with its header and no entry, one with only films, and one without a header
    // still import as lists.
    struct Case {
        std::string body;
        size_t channels, movies;
    };
    for (const Case& c : {Case{"#EXTM3U\n", 0, 0},
                          Case{"#EXTM3U\n#EXTINF:-1 group-title=\"Movies\",Film\nhttp://s/f.mp4\n", 0, 1},
                          Case{"#EXTINF:-1,News\nhttp://s/live/1.ts\n", 1, 0}}) {
        SCOPED_TRACE(c.body);
        set_file("/list.m3u", c.body);
        ASSERT_TRUE(run_import(8, "manual_full"));
        EXPECT_EQ(progress().back()["stage"], "COMPLETED");
        EXPECT_EQ(iptv::load_live_channels(8)->size(), c.channels);
        EXPECT_EQ(iptv::load_catalog(8, "movie")->entries.size(), c.movies);
    }
}

// A re-import that reorders the list while the guide host is down keeps each channel's own
// programmes: the saved guide follows the guide ids to the channels' new places, and a
// channel without a guide id at a place another channel left gets none.
TEST_F(ImportJobs, AReorderedListWithTheGuideHostDownKeepsEachChannelsOwnProgrammes) {
    std::string header = "#EXTM3U url-tvg=\"" + host.url("/guide.xml") + "\"\n";
    std::string news = "#EXTINF:-1 tvg-id=\"news.tv\",News\nhttp://s/live/news.ts\n";
    std::string sport = "#EXTINF:-1 tvg-id=\"sport.tv\",Sport\nhttp://s/live/sport.ts\n";
    std::string weather = "#EXTINF:-1,Weather\nhttp://s/live/weather.ts\n";
    set_file("/list.m3u", header + news + sport + weather);
    set_file("/guide.xml", guide_for({"news.tv", "sport.tv"}, now));
    set_playlists(json::array({m3u_row(8, "/list.m3u", true, true)}));
    ASSERT_TRUE(run_import(8, "manual_full"));
    auto first = iptv::load_epg_cache(8);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->channels.size(), 2u);
    ASSERT_TRUE(first->channels["live:m3u:0"].front().title.starts_with("news.tv"));

    {
        std::lock_guard<std::mutex> g(mutex);
        files.erase("/guide.xml");
    }
    set_file("/list.m3u", header + sport + weather + news);
    ASSERT_TRUE(run_import(8, "manual_full"));
    EXPECT_EQ(progress().back()["detail"], "Completed (EPG partial)");
    auto guide = iptv::load_epg_cache(8);
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->channels.size(), 2u);
    EXPECT_EQ(guide->channels["live:m3u:0"], first->channels["live:m3u:1"]);
    EXPECT_FALSE(guide->channels.count("live:m3u:1"));
    EXPECT_EQ(guide->channels["live:m3u:2"], first->channels["live:m3u:0"]);

    // A list whose places no longer hold any guided channel leaves no guide at all.
    set_file("/list.m3u", header + weather);
    ASSERT_TRUE(run_import(8, "manual_full"));
    EXPECT_FALSE(iptv::load_epg_cache(8));
}

// A first import that downloads the list again over a saved guide (the stream-links marker is
// missing) refits the guide to the new places; when the refit leaves it covering fewer than
// two channels, the guide is fetched again instead of being reported as already cached.
TEST_F(ImportJobs, AFirstImportWhoseNewListLeavesTheSavedGuideShortFetchesTheGuide) {
    std::string header = "#EXTM3U url-tvg=\"" + host.url("/guide.xml") + "\"\n";
    std::string news = "#EXTINF:-1 tvg-id=\"news.tv\",News\nhttp://s/live/news.ts\n";
    std::string sport = "#EXTINF:-1 tvg-id=\"sport.tv\",Sport\nhttp://s/live/sport.ts\n";
    std::string kids = "#EXTINF:-1 tvg-id=\"kids.tv\",Kids\nhttp://s/live/kids.ts\n";
    std::string weather = "#EXTINF:-1,Weather\nhttp://s/live/weather.ts\n";
    set_file("/guide.xml", guide_for({"news.tv", "sport.tv", "kids.tv"}, now));
    set_file("/list.m3u", header + news + sport);
    set_playlists(json::array({m3u_row(8, "/list.m3u", true, true)}));
    ASSERT_TRUE(run_import(8, "manual_full"));
    ASSERT_EQ(iptv::load_epg_cache(8)->channels.size(), 2u);
    std::error_code ec;
    std::filesystem::remove(*iptv::links_mark_path(8), ec);

    set_file("/list.m3u", header + weather + kids + sport);
    ASSERT_TRUE(run_import(8, "initial"));
    auto p = progress();
    EXPECT_EQ(p[p.size() - 2]["detail"], "EPG cached · 2 channels");
    EXPECT_EQ(p.back()["detail"], "Completed");
    auto guide = iptv::load_epg_cache(8);
    ASSERT_TRUE(guide);
    EXPECT_FALSE(guide->channels.count("live:m3u:0"));
    EXPECT_TRUE(guide->channels["live:m3u:1"].front().title.starts_with("kids.tv"));
    EXPECT_TRUE(guide->channels["live:m3u:2"].front().title.starts_with("sport.tv"));
}

// A run whose catalogue save fails after the new channel list was saved (a full disk) has
// already refitted the saved guide to the new places: no channel shows another's programmes.
TEST_F(ImportJobs, ACatalogueSaveFailingAfterTheNewChannelListLeavesNoChannelWithAnothersProgrammes) {
    std::string header = "#EXTM3U url-tvg=\"" + host.url("/guide.xml") + "\"\n";
    std::string news = "#EXTINF:-1 tvg-id=\"news.tv\",News\nhttp://s/live/news.ts\n";
    std::string sport = "#EXTINF:-1 tvg-id=\"sport.tv\",Sport\nhttp://s/live/sport.ts\n";
    std::string weather = "#EXTINF:-1,Weather\nhttp://s/live/weather.ts\n";
    set_file("/list.m3u", header + news + sport);
    set_file("/guide.xml", guide_for({"news.tv", "sport.tv"}, now));
    set_playlists(json::array({m3u_row(8, "/list.m3u", true, true)}));
    ASSERT_TRUE(run_import(8, "manual_full"));
    auto first = iptv::load_epg_cache(8);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->channels.size(), 2u);

    // The movie catalogue cannot be replaced: a folder with a file in it stands at its path.
    auto movie = *iptv::catalog_cache_path(8, "movie");
    std::filesystem::remove(movie);
    std::filesystem::create_directories(movie / "held");
    set_file("/list.m3u", header + sport + weather + news);
    ASSERT_TRUE(run_import(8, "manual_full"));
    ASSERT_EQ(progress().back()["stage"], "FAILED");
    ASSERT_EQ(iptv::load_live_channels(8)->front().name, "Sport");
    auto guide = iptv::load_epg_cache(8);
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->channels.size(), 2u);
    EXPECT_EQ(guide->channels["live:m3u:0"], first->channels["live:m3u:1"]);
    EXPECT_FALSE(guide->channels.count("live:m3u:1"));
    EXPECT_EQ(guide->channels["live:m3u:2"], first->channels["live:m3u:0"]);
}

// A playlist deleted while its import runs (its content forgotten meanwhile) keeps nothing of
// what the run wrote after the delete; the next import of a playlist under that id saves again.
TEST_F(ImportJobs, APlaylistForgottenWhileItsImportRunsKeepsNothingTheRunWrote) {
    serve_panel();
    set_playlists(json::array({xtream_row(7, true, true)}));
    ASSERT_TRUE(update_refresh_entry(7, [](json& e) { e["intervalHours"] = 6; }));
    bool forgotten = false;
    panel_hook = [&](const httplib::Request& req, httplib::Response&) {
        if (!forgotten && req.get_param_value("action") == "get_live_streams") {
            forgotten = true;
            forget_playlist_content(7);
            EXPECT_FALSE(load_refresh_settings_file()->contains("7"));
        }
        return false;
    };
    ASSERT_TRUE(run_import(7, "manual_full"));
    ASSERT_TRUE(forgotten);
    ASSERT_EQ(progress().back()["stage"], "COMPLETED");
    EXPECT_FALSE(iptv::load_live_channels(7));
    EXPECT_FALSE(iptv::load_catalog(7, "movie"));
    EXPECT_FALSE(iptv::load_catalog(7, "series"));
    EXPECT_FALSE(iptv::load_epg_cache(7));
    EXPECT_FALSE(load_refresh_settings_file()->contains("7"));
    EXPECT_FALSE(import_running(7));

    ASSERT_TRUE(run_import(7, "manual_full"));
    EXPECT_EQ(iptv::load_live_channels(7)->size(), 2u);
    EXPECT_TRUE(iptv::load_epg_cache(7));
    EXPECT_TRUE(entry().contains("lastSuccessAt"));
}

}  // namespace
}  // namespace brivanta::import
