// The live commands through the dispatcher against the fake cloud and a loopback panel and
// list host: the channel list during and after an import, now and next, the guide grid.
#include <gtest/gtest.h>

#include "cloud/endpoints.h"
#include "core/files.h"
#include "store/vault.h"
#include "dispatch/dispatcher.h"
#include "fakes/captured_reply.h"
#include "iptv/cache.h"
#include "import/iptv_world.h"
#include "iptv/local_playlists.h"
#include "live/commands.h"
#include "live/guide_rules.h"
#include "live/channels_value_text.h"

namespace brivanta::live {
namespace {

constexpr std::string_view kStreams =
    R"([{"stream_id":11,"name":"One","category_id":"3"},{"stream_id":12,"name":"Two","category_id":"4"}])";
constexpr std::string_view kCategories = R"([{"category_id":"3","category_name":"News"},{"category_id":"4","category_name":"Sport"}])";

class LiveCommands : public testing::IptvWorld {
protected:
    LiveCommands() { dispatch::shared_state().put(std::const_pointer_cast<cloud::CloudClient>(client)); }
    std::shared_ptr<testing::CapturedReply> call(const std::string& name, json args) {
        auto reply = std::make_shared<testing::CapturedReply>();
        EXPECT_TRUE(dispatch::invoke_handler({name, std::move(args), "main", reply}));
        EXPECT_TRUE(reply->wait_for(std::chrono::seconds(30)));
        return reply;
    }
    ordered_json answer(const std::string& name, json args = json::object()) {
        auto reply = call(name, std::move(args));
        EXPECT_TRUE(reply->value) << name << ": " << reply->error.value_or("");
        return reply->value.value_or(ordered_json());
    }
    size_t short_guide_requests() const {
        size_t n = 0;
        for (const auto& seen : host.requests()) n += seen.target.find("get_short_epg") != std::string::npos;
        return n;
    }
    void expire_access_token() {
        auto session = store::load_session();
        ASSERT_TRUE(session.ok());
        cloud.revoke_access(session->access_token.value_or(""));
    }
};

TEST_F(LiveCommands, NoPrimaryIsAnAnswerNotAnError) {
    set_playlists(json::array({xtream_row(7, false, true)}));
    auto list = answer("live_channels");
    EXPECT_EQ(list["source"], "no-primary");
    EXPECT_EQ(list["partial"], true);
    EXPECT_EQ(list["message"],
              "No Primary Live TV playlist on this account. Set a Primary playlist in Brivanta to use Live.");
    EXPECT_EQ(answer("live_epg", {{"channelId", "live:7:11"}}).dump(),
              R"({"channelId":"live:7:11","available":false,"message":"No Primary Live TV playlist"})");
    auto grid = answer("live_epg_grid", {{"channelIds", {"live:7:11"}}});
    EXPECT_EQ(grid["partial"], true);
    EXPECT_EQ(grid["message"], "No Primary Live TV playlist");
}

TEST_F(LiveCommands, XtreamChannelsAreReadSavedThenAnsweredFromTheCache) {
    set_playlists(json::array({xtream_row(7, true, false)}));
    set_panel("get_live_categories", std::string(kCategories));
    set_panel("get_live_streams", std::string(kStreams));
    auto first = answer("live_channels");
    EXPECT_EQ(first["source"], "primary:Panel 7");
    EXPECT_EQ(first["partial"], false);
    EXPECT_FALSE(first.contains("message"));
    ASSERT_EQ(first["channels"].size(), 2u);
    EXPECT_EQ(first["channels"][0]["id"], "live:7:11");
    EXPECT_EQ(first["groups"], ordered_json({"News", "Sport"}));
    auto second = answer("live_channels");
    EXPECT_EQ(second["source"], "cache:Panel 7");
    EXPECT_EQ(second["channels"], first["channels"]);
}

TEST_F(LiveCommands, ChannelListWhileAnImportRunsAndAfterIt) {
    set_playlists(json::array({xtream_row(7, true, false)}));
    set_panel("get_live_categories", std::string(kCategories));
    set_panel("get_live_streams", std::string(kStreams));
    std::function<void()> held;
    import::ImportTiming timing;
    timing.spawn = [&](std::function<void()> body) { held = std::move(body); };
    ASSERT_TRUE(import::start_playlist_import(client, 7, "initial", import::ImportOrigin::page, timing).ok());
    auto during = answer("live_channels");
    EXPECT_EQ(during["source"], "importing");
    EXPECT_EQ(during["partial"], true);
    EXPECT_EQ(during["channels"].size(), 0u);
    EXPECT_EQ(during["message"],
              "Preparing channels. You can watch as soon as the channel list and stream links are ready.");
    ASSERT_TRUE(held);
    held();
    auto after = answer("live_channels");
    EXPECT_EQ(after["source"], "cache:Panel 7");
    EXPECT_EQ(after["channels"].size(), 2u);
}

TEST_F(LiveCommands, EmptyCachedListIsReadAgain) {
    set_playlists(json::array({xtream_row(7, true, false)}));
    set_panel("get_live_streams", std::string(kStreams));
    ASSERT_TRUE(iptv::save_live_channels(7, {}).ok());
    auto list = answer("live_channels");
    EXPECT_EQ(list["source"], "primary:Panel 7");
    EXPECT_EQ(list["channels"].size(), 2u);
    EXPECT_EQ(list["channels"][0]["categoryId"], "3");
}

TEST_F(LiveCommands, M3uPrimaryIsReadFromItsList) {
    set_playlists(json::array({m3u_row(8, "/list.m3u", true, false)}));
    set_file("/list.m3u", "#EXTM3U\n#EXTINF:-1 group-title=\"News\",First\nhttp://s/1.ts\n#EXTINF:-1,Second\nhttp://s/2.ts\n");
    auto list = answer("live_channels");
    EXPECT_EQ(list["source"], "m3u");
    ASSERT_EQ(list["channels"].size(), 2u);
    EXPECT_EQ(list["channels"][0]["id"], "live:m3u:0");
    EXPECT_EQ(list["groups"], ordered_json({"News"}));
    EXPECT_EQ(answer("live_channels")["source"], "cache:List 8");
}

// A list host that answers with an error page or nothing at all holds no playlist: the answer
// is an error and nothing is saved, so the next call reads the list again.
TEST_F(LiveCommands, AnAnswerWithoutAPlaylistIsNotSavedAsNoChannels) {
    set_playlists(json::array({m3u_row(8, "/list.m3u", true, false)}));
    for (const char* body : {"<html><body>Service temporarily unavailable</body></html>", "", "\n  \n"}) {
        SCOPED_TRACE(body);
        set_file("/list.m3u", body);
        auto list = answer("live_channels");
        EXPECT_EQ(list["source"], "error");
        EXPECT_EQ(list["partial"], true);
        EXPECT_TRUE(list["channels"].empty());
        EXPECT_FALSE(iptv::load_live_channels(8)) << "no channel list was saved";
    }
    set_file("/list.m3u", "#EXTM3U\n#EXTINF:-1,First\nhttp://s/1.ts\n");
    EXPECT_EQ(answer("live_channels")["channels"].size(), 1u);
    EXPECT_EQ(iptv::load_live_channels(8)->size(), 1u);
}

// The list answers as JSON text written from the records, the text a value of the same
// answer gives; a cache file replaced by a save or from outside is answered anew.
TEST_F(LiveCommands, ChannelListAnswersTheTextOfItsRecordsAndFollowsTheNewestFile) {
    set_playlists(json::array({m3u_row(8, "/list.m3u", true, false)}));
    set_file("/list.m3u",
             "#EXTM3U\n#EXTINF:-1 tvg-logo=\"http://i/1.png\" group-title=\"Caf\xC3\xA9 \\ back\",\xE6\x9D\xB1 \"One\"\t\n"
             "http://s/1.ts\n#EXTINF:-1,Second\nhttp://s/2.ts\n");
    auto text_of = [&](const char* what) {
        auto reply = call("live_channels", json::object());
        EXPECT_TRUE(reply->text) << what << ": answered as a value, not as text";
        return reply->text.value_or("");
    };
    std::string read = text_of("read");
    auto saved = iptv::load_live_channels(8);
    ASSERT_TRUE(saved && saved->size() == 2u);
    EXPECT_EQ(read, testing::channels_value_text(*saved, "m3u", false));
    EXPECT_EQ(text_of("cached"), testing::channels_value_text(*saved, "cache:List 8", false));

    std::vector<iptv::LiveChannelDto> newer = {(*saved)[1]};
    newer[0].name = "Renamed";
    ASSERT_TRUE(iptv::save_live_channels(8, newer).ok());
    EXPECT_EQ(text_of("saved"), testing::channels_value_text(newer, "cache:List 8", false));

    newer[0].name = "From elsewhere";
    std::string file;
    iptv::serialize_live_channel(newer[0], file);
    ASSERT_TRUE(iptv::write_cache_file(*iptv::live_cache_path(8), "[" + file + "]").ok());
    EXPECT_EQ(text_of("replaced"), testing::channels_value_text(newer, "cache:List 8", false));
}

TEST_F(LiveCommands, PanelFailuresBecomeSentences) {
    set_playlists(json::array({xtream_row(7, true, false)}));
    set_panel("get_live_streams", "denied", 401);
    auto refused = answer("live_channels");
    EXPECT_EQ(refused["source"], "error");
    EXPECT_EQ(refused["partial"], true);
    std::string site = cloud::endpoints().web_site.substr(cloud::endpoints().web_site.find("://") + 3);
    site = site.substr(0, site.find_first_of(":/"));
    EXPECT_EQ(refused["message"], "Live panel rejected credentials for \"Panel 7\". Check username/password on " + site + ".");

    set_panel("get_live_streams", "gone", 404);
    std::string missing = answer("live_channels")["message"];
    EXPECT_TRUE(missing.starts_with("Live panel returned 404 for playlist \"Panel 7\" (API root ")) << missing;
    EXPECT_TRUE(missing.ends_with(", then reopen Live.")) << missing;
    EXPECT_EQ(missing.find("p@ss"), std::string::npos);

    set_panel("get_live_streams", "oops", 500);
    std::string other = answer("live_channels")["message"];
    EXPECT_TRUE(other.starts_with("Could not load Live channels for \"Panel 7\": ")) << other;
}

TEST(LivePanelMessages, ChosenByTheStatusFormNotAnyDigits) {
    iptv::PlaylistSource source;
    source.name = "P";
    source.base_url = "http://user:secret@panel.example:4040";
    // A port or a quoted body holding 404 is no 404 status.
    std::string port = live_panel_error_message("connect to http://127.0.0.1:4040 failed", source);
    EXPECT_TRUE(port.starts_with("Could not load Live channels for \"P\": ")) << port;
    std::string body = live_panel_error_message("get_live_streams HTTP 500 Internal Server Error: code 404", source);
    EXPECT_TRUE(body.starts_with("Could not load Live channels")) << body;
    std::string real = live_panel_error_message("Playlist HTTP 404 Not Found (http://panel.example/…)", source);
    EXPECT_TRUE(real.starts_with("Live panel returned 404")) << real;
    EXPECT_EQ(real.find("secret"), std::string::npos) << real;
    EXPECT_TRUE(live_panel_error_message("get_live_streams HTTP 403 Forbidden: no", source).starts_with("Live panel rejected"));
}

TEST(LiveChannelGroups, DistinctSortedWithoutEmpty) {
    std::vector<iptv::LiveChannelDto> channels(5);
    channels[0].group = "News";
    channels[1].group = "";
    channels[2].group = "Sport";
    channels[3].group = "News";
    EXPECT_EQ(live_channel_groups(channels), (std::vector<std::string>{"News", "Sport"}));
}

TEST_F(LiveCommands, LocalPrimaryWithItsFileGone) {
    set_playlists(json::array());
    auto dir = iptv::local_playlists_dir();
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_file_atomic(*dir / "index.json",
                                      R"([{"id":-3,"name":"Mine","entryCount":1,"dropped":0,"isActive":true,"enabledAsMediaSource":false,"isPrimaryLiveTv":true}])")
                    .ok());
    ASSERT_EQ(iptv::load_local_playlist_index().size(), 1u);
    auto list = answer("live_channels");
    EXPECT_EQ(list["source"], "error");
    EXPECT_EQ(list["message"], "Could not load Live channels for \"Mine\": Local playlist file is missing");
}

TEST_F(LiveCommands, NowAndNextFromTheCacheOrTheShortGuide) {
    set_playlists(json::array({xtream_row(7, true, false)}));
    EXPECT_EQ(call("live_epg", {{"channelId", "live:5"}})->error,
              "Invalid live channel id (expected live:playlist:streamId): live:5");
    int64_t now = current_unix_time();
    set_panel("get_short_epg", json{{"epg_listings",
                                     json::array({json{{"title", "TGF0ZXI="}, {"start", std::to_string(now + 600)},
                                                       {"end", std::to_string(now + 1200)}},
                                                  json{{"title", "Now"}, {"start", std::to_string(now - 60)},
                                                       {"end", std::to_string(now + 600)}}})}}
                                   .dump());
    auto fetched = answer("live_epg", {{"channelId", "live:7:11"}});
    ASSERT_FALSE(fetched.empty());
    EXPECT_EQ(fetched.begin().key(), "channelId");  // the answer names its channel first
    EXPECT_EQ(fetched["channelId"], "live:7:11");
    EXPECT_EQ(fetched["available"], true);
    EXPECT_EQ(fetched["now"]["title"], "Now");
    EXPECT_EQ(fetched["next"]["title"], "Later");
    ASSERT_EQ(short_guide_requests(), 1u);
    EXPECT_NE(host.requests().back().target.find("stream_id=11&limit=4"), std::string::npos);

    EXPECT_EQ(answer("live_epg", {{"channelId", "live:m3u:2"}}).dump(),
              R"({"channelId":"live:m3u:2","available":false,)"
              R"("message":"This playlist has no EPG. Playback still uses the channel URL."})");
    set_panel("get_short_epg", "", 404);
    auto missing = answer("live_epg", {{"channelId", "live:7:12"}});
    EXPECT_EQ(missing.dump(), R"({"channelId":"live:7:12","available":false,"message":"No EPG available"})");

    // An entry with an empty list is kept in the file as written.
    auto path = iptv::epg_cache_path(7);
    ASSERT_TRUE(path.ok());
    ASSERT_TRUE(iptv::write_cache_file(*path, json{{"fetched_at", 1},
                                                    {"channels",
                                                     {{"live:7:11", json::array()},
                                                      {"live:7:12", json::array({json{{"title", "Cached"},
                                                                                      {"start", std::to_string(now + 100)}}})}}}}
                                                   .dump())
                    .ok());
    size_t before = short_guide_requests();
    EXPECT_EQ(answer("live_epg", {{"channelId", "live:7:12"}})["now"]["title"], "Cached");
    EXPECT_EQ(answer("live_epg", {{"channelId", "live:7:11"}})["message"], "No EPG available");
    EXPECT_EQ(short_guide_requests(), before);
}

TEST_F(LiveCommands, AGuideWhoseListingsAllEndedShowsNothingAsNow) {
    set_playlists(json::array({xtream_row(7, true, false)}));
    int64_t now = current_unix_time();
    auto at = [&](int64_t offset) { return std::to_string(now + offset); };
    // A guide refreshed days ago: every listing of the channel has ended.
    json listings = json::array({json{{"title", "Old"}, {"start", at(-300000)}, {"end", at(-296400)}},
                                 json{{"title", "Older"}, {"start", at(-296400)}, {"end", at(-292800)}}});
    json guide = {{"fetched_at", 1}, {"channels", {{"live:7:11", listings}}}};
    auto path = iptv::epg_cache_path(7);
    ASSERT_TRUE(path.ok());
    ASSERT_TRUE(iptv::write_cache_file(*path, guide.dump()).ok());
    auto epg = answer("live_epg", {{"channelId", "live:7:11"}});
    EXPECT_EQ(epg.dump(), R"({"channelId":"live:7:11","available":true})");
    EXPECT_EQ(short_guide_requests(), 0u);
}

TEST_F(LiveCommands, NowAndNextOfACachedGuideFollowTheAiringOrderNotTheFileOrder) {
    set_playlists(json::array({xtream_row(7, true, false)}));
    int64_t now = current_unix_time();
    auto listing = [&](const char* title, int64_t from, int64_t to) {
        return json{{"title", title}, {"start", std::to_string(now + from)}, {"end", std::to_string(now + to)}};
    };
    struct Case {
        std::string name;
        json listings;
        std::string current, following;
    };
    const std::vector<Case> cases = {
        {"on air, the next one written last",
         json::array({listing("Later", 1800, 3600), listing("On", -1800, 1800), listing("Last", 3600, 5400)}), "On", "Later"},
        {"in a gap, the later one written first",
         json::array({listing("Ended", -3600, -600), listing("Late", 3600, 5400), listing("Soon", 600, 3600)}), "Soon", "Late"},
    };
    auto path = iptv::epg_cache_path(7);
    ASSERT_TRUE(path.ok());
    for (const auto& c : cases) {
        json guide = {{"fetched_at", 1}, {"channels", {{"live:7:11", c.listings}}}};
        ASSERT_TRUE(iptv::write_cache_file(*path, guide.dump()).ok());
        auto epg = answer("live_epg", {{"channelId", "live:7:11"}});
        EXPECT_EQ(epg["now"]["title"], c.current) << c.name;
        EXPECT_EQ(epg["next"]["title"], c.following) << c.name;
        auto row = answer("live_epg_grid", {{"channelIds", {"live:7:11"}}})["rows"][0];
        EXPECT_EQ(row["now"]["title"], c.current) << c.name;
        EXPECT_EQ(row["next"]["title"], c.following) << c.name;
        // The grid still lists the programmes as the guide file holds them.
        EXPECT_EQ(row["programs"][1]["title"], c.listings[1]["title"]) << c.name;
    }
    EXPECT_EQ(short_guide_requests(), 0u);
}

TEST_F(LiveCommands, GridFromShortGuidesSortedAndCounted) {
    set_playlists(json::array({xtream_row(7, true, false)}));
    int64_t now = current_unix_time();
    panel_hook = [now](const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("action") != "get_short_epg") return false;
        std::string stream = req.get_param_value("stream_id");
        if (stream == "13") {
            res.status = 500;
            return true;
        }
        if (stream == "14") {  // a number past the double range
            res.set_content(R"([{"title":"S14","start":1e400}])", "application/json");
            return true;
        }
        res.set_content(json::array({json{{"title", "S" + stream}, {"start", now - 10}, {"end", now + 10}}}).dump(),
                        "application/json");
        return true;
    };
    EXPECT_EQ(answer("live_epg_grid", {{"channelIds", json::array({"bad", "live:1"})}})["message"], "No channels requested");
    EXPECT_EQ(short_guide_requests(), 0u);
    auto grid = answer("live_epg_grid", {{"channelIds", {"live:7:9", "live:7:9", "live:7:10", "live:7:9", "live:7:13"}}});
    EXPECT_EQ(grid["windowEnd"].get<int64_t>() - grid["windowStart"].get<int64_t>(), 10800);
    std::vector<std::string> ids;
    for (const auto& row : grid["rows"]) ids.push_back(row["channelId"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"live:7:10", "live:7:13", "live:7:9", "live:7:9"}));
    EXPECT_EQ(grid["partial"], true);
    EXPECT_EQ(grid["message"], "1 channel(s) had no EPG");
    EXPECT_EQ(grid["rows"][0]["now"]["title"], "S10");
    EXPECT_EQ(grid["rows"][1]["available"], false);
    EXPECT_NE(host.requests().back().target.find("limit=8"), std::string::npos);

    // An answer the reader refuses fails its own channel only.
    auto unreadable = answer("live_epg_grid", {{"channelIds", {"live:7:14", "live:7:10"}}});
    EXPECT_EQ(unreadable["message"], "1 channel(s) had no EPG");
    EXPECT_EQ(unreadable["rows"][0]["now"]["title"], "S10");
    EXPECT_EQ(unreadable["rows"][1]["available"], false);

    json many = json::array();
    for (int i = 100; i < 145; ++i) many.push_back("live:7:" + std::to_string(i));
    EXPECT_EQ(answer("live_epg_grid", {{"channelIds", many}})["rows"].size(), 40u);
    EXPECT_EQ(answer("live_epg_grid", {{"channelIds", {"live:7:9", "live:m3u:1"}}})["message"],
              "This playlist has no EPG. Playback still uses the channel URL.");
}

TEST_F(LiveCommands, GridFromTheCacheKeepsRequestOrderAndAsksNoPanel) {
    set_playlists(json::array({xtream_row(7, true, false)}));
    iptv::LiveEpgProgramDto p;
    p.title = "A";
    p.start = "10";
    ASSERT_TRUE(iptv::save_epg_cache(7, {{"live:7:2", {p}}}).ok());
    auto grid = answer("live_epg_grid", {{"channelIds", {"live:7:2", "live:7:2", "live:7:1", "live:7:2"}}});
    std::vector<std::string> ids;
    for (const auto& row : grid["rows"]) ids.push_back(row["channelId"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"live:7:2", "live:7:1", "live:7:2"}));
    EXPECT_EQ(grid["partial"], false);
    EXPECT_FALSE(grid.contains("message"));
    EXPECT_EQ(grid["rows"][1]["available"], false);
    EXPECT_EQ(answer("live_epg_grid", {{"channelIds", {"live:7:5"}}})["message"],
              "No EPG in cache yet. Force update the Primary playlist.");
    EXPECT_EQ(short_guide_requests(), 0u);
}

TEST_F(LiveCommands, ExpiredTokenIsRenewedOnce) {
    set_playlists(json::array({xtream_row(7, true, false)}));
    set_panel("get_live_streams", std::string(kStreams));
    expire_access_token();
    EXPECT_EQ(answer("live_channels")["source"], "primary:Panel 7");
}

TEST_F(LiveCommands, LogoTraceKeepsNothing) {
    EXPECT_EQ(answer("live_logo_trace", {{"line", "logo failed"}}), ordered_json(nullptr));
    EXPECT_TRUE(call("live_logo_trace", json::object())->error);
}

}  // namespace
}  // namespace brivanta::live
