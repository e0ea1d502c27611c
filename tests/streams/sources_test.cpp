#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sys/stat.h>

#include "fixture.h"
#include "streams/cache_paths.h"
#include "streams/packages.h"
#include "streams/sources.h"
#include "streams/playlist_groups.h"
#include "iptv/catalog.h"

namespace brivanta::streams {
namespace {

using testing::FakeAddonServer;
using testing::package_row;

SourcesResolveRequest movie(std::string imdb = "tt1", std::string request_id = "r-1") {
    SourcesResolveRequest r;
    r.type = "movie";
    r.imdb = std::move(imdb);
    r.request_id = std::move(request_id);
    return r;
}

class Sources : public testing::StreamsTest {
protected:
    std::vector<std::string> labels(const std::vector<StreamGroup>& groups) {
        std::vector<std::string> out;
        for (const auto& g : groups) out.push_back(g.label);
        return out;
    }
    // The labels of the group events, in the order they came, and whether exactly one last
    // event closed them.
    std::vector<std::string> event_labels(bool* closed_once = nullptr) {
        std::lock_guard<std::mutex> g(events_mutex);
        std::vector<std::string> out;
        size_t last = 0;
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(event_names[i], "sources-resolve-progress");
            if (events[i]["done"].get<bool>()) {
                ++last;
                EXPECT_EQ(i + 1, events.size()) << "the last event comes last";
            } else {
                out.push_back(events[i]["group"]["label"].get<std::string>());
            }
        }
        if (closed_once) *closed_once = last == 1;
        return out;
    }
    const StreamGroup* find(const std::vector<StreamGroup>& groups, const std::string& label) {
        for (const auto& g : groups)
            if (g.label == label) return &g;
        return nullptr;
    }
};

TEST_F(Sources, EveryAddonAtOnceWithOneEventPerGroupInFinishingOrder) {
    sign_in();
    FakeAddonServer fast, slow, failing, garbage, huge, unlisted;
    fast.set("/stream/movie/tt1.json", FakeAddonServer::streams(2, "fast"));
    slow.set("/stream/movie/tt1.json", FakeAddonServer::streams(1, "slow"));
    slow.hold("/stream/movie/tt1.json");
    failing.set_raw("/stream/movie/tt1.json", std::string(300, 'e'), 500, "text/plain");
    garbage.set_raw("/stream/movie/tt1.json", "<html>", 200, "text/html");
    huge.set("/stream/movie/tt1.json", FakeAddonServer::streams(5000, "huge"));
    json no_url = package_row(unlisted, "NoUrl");
    no_url.erase("url");
    // Add-on addresses are fetched over http and https only.
    json local = {{"type", "stream"}, {"url", "file:///etc/passwd?%type"}, {"query", {{"movie", "m"}}}, {"name", "Local"}};
    set_packages({package_row(fast, "Fast", "stream", "2026-01-05T00:00:00Z"), package_row(slow, "Slow"), local,
                  package_row(failing, "Failing"), package_row(garbage, "Garbage"), package_row(huge, "Huge"),
                  no_url, package_row(unlisted, "Subs", "subtitles")});
    // The slow add-on answers only once every other group has been pushed.
    on_event = [&](const ordered_json& e) {
        if (!e["done"].get<bool>() && e["group"]["label"] != "Slow" && events.size() == 6) slow.release();
    };

    auto result = gather_sources(env(), movie());
    ASSERT_TRUE(result) << result.error();

    bool closed_once = false;
    auto pushed = event_labels(&closed_once);
    EXPECT_TRUE(closed_once);
    EXPECT_EQ(pushed.front(), "NoUrl");  // its address error comes at once
    EXPECT_EQ(pushed.back(), "Slow");
    EXPECT_EQ(pushed, labels(result->groups));  // the answer repeats the events' order
    EXPECT_EQ(pushed.size(), 7u);
    EXPECT_TRUE(find(result->groups, "Local")->error);
    EXPECT_TRUE(find(result->groups, "Local")->items.empty());
    {
        std::lock_guard<std::mutex> g(events_mutex);
        for (const auto& e : events) EXPECT_EQ(e["requestId"], "r-1");
        EXPECT_EQ(events.back().dump(), "{\"requestId\":\"r-1\",\"group\":null,\"done\":true,\"message\":null}");
    }

    EXPECT_EQ(find(result->groups, "NoUrl")->error, "Package missing url");
    EXPECT_EQ(find(result->groups, "Failing")->error,
              "HTTP 500 Internal Server Error: " + std::string(120, 'e') + "…");
    EXPECT_TRUE(find(result->groups, "Garbage")->error);
    EXPECT_TRUE(find(result->groups, "Garbage")->items.empty());
    EXPECT_EQ(find(result->groups, "Huge")->items.size(), 5000u);
    const StreamGroup* f = find(result->groups, "Fast");
    ASSERT_EQ(f->items.size(), 2u);
    EXPECT_EQ(f->items[0].id, "addon:Fast:0");
    EXPECT_EQ(f->items[0].play_url, "https://cdn.example/fast-0.mkv");
    EXPECT_FALSE(find(result->groups, "Subs"));
    EXPECT_EQ(unlisted.targets().size(), 0u);
}

TEST_F(Sources, SlowAddonsTimeOutAndTheDeadlineEndsTheGathering) {
    sign_in();
    FakeAddonServer quick, stuck, late;
    quick.set("/stream/movie/tt1.json", FakeAddonServer::streams(1, "q"));
    stuck.hold("/stream/movie/tt1.json");
    late.hold("/stream/movie/tt1.json");
    set_packages({package_row(quick, "Quick"), package_row(stuck, "Stuck"), package_row(late, "Late")});

    auto e = env();
    // Once the quick group is in, the lookup's clock passes the gather deadline.
    on_event = [&](const ordered_json& ev) {
        if (!ev["done"].get<bool>() && ev["group"]["label"] == "Quick") steady += 13;
    };
    auto result = gather_sources(e, movie());
    ASSERT_TRUE(result) << result.error();
    auto pushed = labels(result->groups);
    ASSERT_EQ(pushed, (std::vector<std::string>{"Quick", "Gather"}));
    EXPECT_EQ(result->groups[1].error, "Sources gather timed out (12s)");
    EXPECT_EQ(result->groups[1].kind, "ADDON");
    // A lookup cut by the deadline is not kept for the day: the next one asks again.
    size_t asked = quick.targets().size();
    auto again = gather_sources(e, movie("tt1", "r-again"));
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(labels(again->groups), pushed);
    EXPECT_EQ(quick.targets().size(), asked + 1);

    // Without the deadline, a request over its own limit (short here, so the test does not
    // wait 8 s) gets its timeout text.
    e.limits.package_timeout = std::chrono::milliseconds(300);
    steady = 1000;
    on_event = nullptr;
    set_packages({package_row(stuck, "Stuck")});
    stuck.hold("/stream/movie/tt2.json");
    auto timed = gather_sources(e, movie("tt2", "r-2"));
    ASSERT_TRUE(timed);
    ASSERT_EQ(timed->groups.size(), 1u);
    EXPECT_EQ(timed->groups[0].error, "Package timeout (8s)");
}

TEST_F(Sources, PlaylistGroupsComeFromTheRegisteredLookup) {
    sign_in();
    FakeAddonServer hub;
    hub.set("/stream/series/tt9:2:3.json", FakeAddonServer::streams(1, "h"));
    set_packages({package_row(hub, "Hub")});
    auto e = env();
    SourcesResolveRequest seen;
    e.playlists = [&](const cloud::CloudClient&, const SourcesResolveRequest& r) {
        seen = r;
        StreamGroup g{kPlaylistKind, "Playlist · Home", {}, std::nullopt};
        return std::vector<StreamGroup>{g};
    };
    SourcesResolveRequest show = movie("", "r-3");
    show.type = "Show";
    show.tmdb = "77";
    show.season = 2;
    show.episode = 3;
    tmdb.reply("tv/77/external_ids", {{"imdb_id", " tt9 "}});
    auto result = gather_sources(e, show);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(labels(result->groups).size(), 2u);
    EXPECT_TRUE(find(result->groups, "Playlist · Home"));
    EXPECT_EQ(seen.imdb, "tt9");  // the lookup sees the id TMDB completed
    EXPECT_EQ(playlist_kind_word(seen.type), "series");
    auto asked = tmdb.requests_for("tv/77/external_ids");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].params.find("api_key")->second, "tmdbKEY123");

    // With an imdb id TMDB is not asked; no packages gives no add-on group and no deadline.
    tmdb.clear_requests();
    set_packages(json::array());
    auto only_playlists = gather_sources(e, movie("tt5", "r-4"));
    ASSERT_TRUE(only_playlists);
    EXPECT_EQ(labels(only_playlists->groups), (std::vector<std::string>{"Playlist · Home"}));
    EXPECT_TRUE(tmdb.requests().empty());
}

// The program's own playlist branch inside a lookup: the account's media-source playlist is
// asked through its saved catalogue and answers its group.
TEST_F(Sources, TheMediaSourcePlaylistAnswersItsGroupInsideTheLookup) {
    auto e = env();
    e.playlists = gather_playlist_groups;
    sign_in();
    set_packages(json::array());
    cloud.edit([](testing::FakeCloudState& st) {
        st.account("a@b.c")->playlists = json::array({json{{"xcapi_id", 7}, {"name_collection", "Home"},
            {"url", "http://panel.invalid"}, {"username", "u"}, {"password", "p"}, {"playlist_type", "xc_api"},
            {"is_primary_live_tv", true}, {"enabled_as_media_source", true}, {"is_active", true}}});
        return 0;
    });
    iptv::CatalogEntry dune;
    dune.id = 1;
    dune.name = "Dune (2021)";
    dune.tmdb = "438631";
    dune.url = "http://panel.invalid/movie/u/p/1.mkv";
    dune.links_ready = true;
    ASSERT_TRUE(iptv::save_catalog(7, "movie", {dune}).ok());
    SourcesResolveRequest request = movie("tt7", "r-8");
    request.tmdb = "438631";
    request.title = "Dune";
    auto result = gather_sources(e, request);
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(result->groups.size(), 1u);
    EXPECT_EQ(result->groups[0].kind, kPlaylistKind);
    EXPECT_FALSE(result->groups[0].error) << *result->groups[0].error;
    ASSERT_EQ(result->groups[0].items.size(), 1u);
    EXPECT_EQ(result->groups[0].items[0].play_url, "http://panel.invalid/movie/u/p/1.mkv");
}

TEST_F(Sources, ADayLongRecordReplaysALookupWhereEveryPackageAnswered) {
    sign_in();
    FakeAddonServer hub, down;
    hub.set("/stream/movie/tt1.json",
            {{"streams", {{{"infoHash", std::string(40, 'a')}, {"name", "t"}}}}});
    down.set_raw("/stream/movie/tt1.json", "down", 503, "text/plain");
    set_packages({package_row(hub, "Hub"), package_row(down, "Down")});
    auto first = gather_sources(env(), movie());
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(first->groups.size(), 2u);
    EXPECT_EQ(find(first->groups, "Down")->error, "HTTP 503 Service Unavailable: down");

    // Not kept while a package failed.
    auto file = platform::app_data_dir() / "cache" / "playback" / "p1" / "sources" /
                title_cache_file_name("movie|tt1|0|0");
    EXPECT_FALSE(std::filesystem::exists(file));

    // A second later the host answers again: it is asked, and its streams are listed.
    now += 1;
    down.set("/stream/movie/tt1.json", {{"streams", {{{"url", "https://down/a.mp4"}}}}});
    auto second = gather_sources(env(), movie("tt1", "r-2"));
    ASSERT_TRUE(second) << second.error();
    EXPECT_FALSE(find(second->groups, "Down")->error);
    ASSERT_EQ(find(second->groups, "Down")->items.size(), 1u);
    EXPECT_EQ(down.targets().size(), 2u);
    EXPECT_EQ(hub.targets().size(), 2u);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A day minus a second after that lookup: replayed from disk without asking an add-on;
    // only the package listing is read.
    now += 86399;
    cloud.clear_requests();
    {
        std::lock_guard<std::mutex> g(events_mutex);
        events.clear();
        event_names.clear();
    }
    auto replay = gather_sources(env(), movie("tt1", "r-9"));
    ASSERT_TRUE(replay);
    EXPECT_EQ(replay->groups, second->groups);
    EXPECT_EQ(event_labels(), labels(second->groups));
    EXPECT_EQ(hub.targets().size(), 2u);
    EXPECT_EQ(down.targets().size(), 2u);
    EXPECT_EQ(cloud.count("GET", "/api/v2/sync/thirdparties"), 1u);

    // A package installed since: the lookup runs again and lists it; removed again, the
    // record of three packages is not replayed for two.
    FakeAddonServer added;
    added.set("/stream/movie/tt1.json", {{"streams", {{{"url", "https://added/b.mp4"}}}}});
    set_packages({package_row(hub, "Hub"), package_row(down, "Down"), package_row(added, "Added")});
    auto grown = gather_sources(env(), movie());
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->groups.size(), 3u);
    EXPECT_EQ(added.targets().size(), 1u);
    EXPECT_EQ(hub.targets().size(), 3u);
    set_packages({package_row(hub, "Hub"), package_row(down, "Down")});
    auto shrunk = gather_sources(env(), movie());
    ASSERT_TRUE(shrunk);
    EXPECT_EQ(labels(shrunk->groups).size(), 2u);
    EXPECT_FALSE(find(shrunk->groups, "Added"));
    EXPECT_EQ(hub.targets().size(), 4u);

    // A day later the record is stale and the add-ons are asked again.
    now += 86400;
    auto fresh = gather_sources(env(), movie());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(hub.targets().size(), 5u);
}

TEST_F(Sources, TheDaysRecordStillAnswersWhenThePackagesCannotBeListed) {
    sign_in();
    FakeAddonServer hub;
    hub.set("/stream/movie/tt1.json", {{"streams", {{{"url", "https://hub/a.mp4"}}}}});
    set_packages({package_row(hub, "Hub")});
    auto first = gather_sources(env(), movie());
    ASSERT_TRUE(first) << first.error();

    // The package list cannot be read for a while: the title looked up an hour ago still
    // lists the day's streams, without asking an add-on.
    now += 3600;
    cloud.script("GET", "/api/v2/sync/thirdparties", testing::FakeReply::raw(503, "busy"), 4);
    {
        std::lock_guard<std::mutex> g(events_mutex);
        events.clear();
        event_names.clear();
    }
    auto replay = gather_sources(env(), movie("tt1", "r-2"));
    ASSERT_TRUE(replay) << replay.error();
    EXPECT_EQ(replay->groups, first->groups);
    bool closed_once = false;
    EXPECT_EQ(event_labels(&closed_once), (std::vector<std::string>{"Hub"}));
    EXPECT_TRUE(closed_once);
    {
        std::lock_guard<std::mutex> g(events_mutex);
        EXPECT_TRUE(events.back()["message"].is_null());
    }
    EXPECT_EQ(hub.targets().size(), 1u);

    // A title without a record fails with the listing's failure, as before.
    auto other = gather_sources(env(), movie("tt2", "r-3"));
    ASSERT_FALSE(other);
    EXPECT_NE(other.error().find("503"), std::string::npos) << other.error();
}

// A media-source playlist whose links are not saved yet says so; the lookup is not kept for
// the day, so once the playlist is updated its links are listed.
TEST_F(Sources, APlaylistThatFailedIsAskedAgainOnTheNextLookup) {
    auto e = env();
    e.playlists = gather_playlist_groups;
    sign_in();
    FakeAddonServer hub;
    hub.set("/stream/movie/tt7.json", {{"streams", {{{"url", "https://hub/a.mp4"}}}}});
    set_packages({package_row(hub, "Hub")});
    cloud.edit([](testing::FakeCloudState& st) {
        st.account("a@b.c")->playlists = json::array({json{{"xcapi_id", 7}, {"name_collection", "Home"},
            {"url", "http://panel.invalid"}, {"username", "u"}, {"password", "p"}, {"playlist_type", "xc_api"},
            {"is_primary_live_tv", true}, {"enabled_as_media_source", true}, {"is_active", true}}});
        return 0;
    });
    SourcesResolveRequest request = movie("tt7", "r-1");
    request.tmdb = "438631";
    request.title = "Dune";
    auto before = gather_sources(e, request);
    ASSERT_TRUE(before) << before.error();
    const StreamGroup* home = find(before->groups, "Home");
    ASSERT_TRUE(home);
    ASSERT_TRUE(home->error);
    EXPECT_EQ(find(before->groups, "Hub")->items.size(), 1u);

    iptv::CatalogEntry dune;
    dune.id = 1;
    dune.name = "Dune (2021)";
    dune.tmdb = "438631";
    dune.url = "http://panel.invalid/movie/u/p/1.mkv";
    dune.links_ready = true;
    ASSERT_TRUE(iptv::save_catalog(7, "movie", {dune}).ok());
    now += 60;
    auto after = gather_sources(e, request);
    ASSERT_TRUE(after) << after.error();
    home = find(after->groups, "Home");
    ASSERT_TRUE(home);
    EXPECT_FALSE(home->error) << *home->error;
    ASSERT_EQ(home->items.size(), 1u);
    EXPECT_EQ(home->items[0].play_url, "http://panel.invalid/movie/u/p/1.mkv");
    EXPECT_EQ(hub.targets().size(), 2u);
}

TEST_F(Sources, TwoPackagesWithOneLabelGiveDistinctItemIds) {
    sign_in();
    // The same add-on installed twice with two configurations carries one name; a third
    // package's label reads like the second one's disambiguated key.
    FakeAddonServer direct, torrent, alike;
    direct.set("/stream/movie/tt1.json", {{"streams", {{{"url", "https://direct/a.mp4"}}}}});
    torrent.set("/stream/movie/tt1.json", {{"streams", {{{"infoHash", std::string(40, 'b')}}}}});
    alike.set("/stream/movie/tt1.json", {{"streams", {{{"url", "https://alike/c.mp4"}}}}});
    set_packages({package_row(direct, "Torrentio"), package_row(torrent, "Torrentio"),
                  package_row(alike, "Torrentio 2")});
    auto r = gather_sources(env(), movie());
    ASSERT_TRUE(r) << r.error();
    std::map<std::string, std::string> by_id;  // id -> address or hash
    for (const auto& g : r->groups)
        for (const auto& i : g.items) {
            EXPECT_EQ(i.provider, g.label);
            EXPECT_TRUE(by_id.emplace(i.id, i.play_url.value_or(i.info_hash.value_or(""))).second) << i.id;
        }
    EXPECT_EQ(by_id, (std::map<std::string, std::string>{{"addon:Torrentio:0", "https://direct/a.mp4"},
                                                         {"addon:Torrentio_3:0", std::string(40, 'b')},
                                                         {"addon:Torrentio_2:0", "https://alike/c.mp4"}}));
}

TEST_F(Sources, OnlyPlayableOrResolvableResultsAreCached) {
    sign_in();
    FakeAddonServer pages;
    pages.set("/stream/movie/tt1.json", {{"streams", {{{"externalUrl", "https://site/x"}}}}});
    set_packages({package_row(pages, "Pages")});
    auto r = gather_sources(env(), movie());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->groups.at(0).items.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(platform::app_data_dir() / "cache" / "playback" / "p1" / "sources" /
                                         title_cache_file_name("movie|tt1|0|0")));
}

TEST_F(Sources, SessionAndListingFailures) {
    struct Case {
        std::optional<std::string> profile;  // none: no profile selected
        bool refused_twice;
        std::string error;
    };
    std::vector<Case> cases = {
        {std::nullopt, false, "Select a profile before resolving sources"},
        {std::string("p1"), true, std::string(kSessionRevoked)},
    };
    for (const auto& c : cases) {
        sign_in(c.profile);
        if (c.refused_twice)
            cloud.script("GET", "/api/v2/sync/thirdparties", testing::FakeReply::refused(401, "unauthorized"), 2);
        {
            std::lock_guard<std::mutex> g(events_mutex);
            events.clear();
            event_names.clear();
        }
        auto r = gather_sources(env(), movie("tt1", ""));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
        std::lock_guard<std::mutex> g(events_mutex);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_TRUE(events[0]["done"].get<bool>());
        EXPECT_EQ(events[0]["message"], c.error);
        EXPECT_EQ(events[0]["requestId"].get<std::string>().size(), 36u);  // a blank id is replaced
    }
    // Without a refresh token a refusal clears the session.
    sign_in(std::string("p1"), false);
    cloud.script("GET", "/api/v2/sync/thirdparties", testing::FakeReply::refused(401, "unauthorized"));
    auto r = gather_sources(env(), movie());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Session invalid — sign in again");

    // An empty profile id is a profile: its cache folder is "profile".
    sign_in(std::string(""));
    set_packages(json::array());
    EXPECT_TRUE(gather_sources(env(), movie()));
}

TEST_F(Sources, RequestIdsAreKeptAsGiven) {
    sign_in();
    set_packages(json::array());
    auto r = gather_sources(env(), movie("tt1", " id "));
    ASSERT_TRUE(r);
    std::lock_guard<std::mutex> g(events_mutex);
    EXPECT_EQ(events.back()["requestId"], " id ");
}

}  // namespace
}  // namespace brivanta::streams
