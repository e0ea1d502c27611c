// The details panel of a playlist: a panel's account state, an M3U list's counts, a local
// playlist's counts, and the failures and hints around them.
#include "import/playlist_info.h"

#include <gtest/gtest.h>

#include "core/files.h"
#include "iptv/local_playlists.h"
#include "iptv_world.h"

namespace brivanta::import {
namespace {

TEST(PlaylistInfoFields, PanelAnswerAndExpiryLabels) {
    struct Case {
        json exp;
        std::optional<int64_t> date;
        std::optional<std::string> label;
    } cases[] = {{"86400", 86400, "1970-01-02 (approx UTC)"}, {1, 1, "1970-01-01 (approx UTC)"},
                 {"0", 0, "unknown"},                         {nullptr, {}, {}},
                 {1.5, {}, {}},                               {" 5", {}, {}},
                 {1.0, {}, {}},                               {"1735603200", 1735603200, "2024-12-31 (approx UTC)"}};
    for (const Case& c : cases) {
        PlaylistInfo info;
        read_panel_account(json{{"user_info", {{"exp_date", c.exp}}}}, info);
        EXPECT_EQ(info.exp_date, c.date) << c.exp.dump();
        EXPECT_EQ(info.exp_date_label, c.label) << c.exp.dump();
    }
    EXPECT_EQ(expiry_label(951782400), "2000-02-29 (approx UTC)");

    PlaylistInfo info;
    read_panel_account(json::parse(R"({"user_info":{"status":"Active","max_connections":"2",
        "allowed_output_formats":["m3u8",1,"ts"]},"server_info":{"timezone":"Europe/Paris"}})"), info);
    EXPECT_EQ(info.status, "Active");
    EXPECT_EQ(info.max_connections, "2");
    EXPECT_EQ(info.allowed_output_formats, (std::vector<std::string>{"m3u8", "ts"}));
    EXPECT_EQ(info.timezone, "Europe/Paris");
    for (auto [value, text] : {std::pair<json, std::string>{2, "2"}, {nullptr, "null"}}) {
        PlaylistInfo i;
        read_panel_account(json{{"user_info", {{"max_connections", value}}}}, i);
        EXPECT_EQ(i.max_connections, text);
    }
    PlaylistInfo list_answer;
    read_panel_account(json::array(), list_answer);
    EXPECT_EQ(to_json(list_answer)["status"], nullptr);

    EXPECT_EQ(base_url_hint("http://name:secret@panel.example:8080?x=1"), "http://panel.example:8080");
    EXPECT_EQ(base_url_hint(std::string("http://") + std::string(93, 'a')), std::string("http://") + std::string(65, 'a') + "…");
}

class PlaylistDetails : public testing::IptvWorld {};

TEST_F(PlaylistDetails, PanelListAndLocalPlaylists) {
    set_panel("", R"({"user_info":{"status":"Active","exp_date":"86400"},"server_info":{"timezone":"UTC"}})");
    json panel = xtream_row(7, true, false);
    panel["url"] = host.url("//");
    set_file("/list.m3u", "#EXTM3U\n#EXTINF:-1,A\nhttp://s/1.ts\n#EXTINF:-1,B\nftp://s/2\n");
    set_playlists(json::array({panel, m3u_row(8, "/list.m3u", false, true)}));

    auto info = playlist_info(*client, 7);
    ASSERT_TRUE(info) << info.error();
    ordered_json j = to_json(*info);
    EXPECT_EQ(j["status"], "Active");
    EXPECT_EQ(j["expDateLabel"], "1970-01-02 (approx UTC)");
    EXPECT_EQ(j["error"], nullptr);
    EXPECT_EQ(j.size(), 14u);
    EXPECT_EQ(host.requests().back().target, "/player_api.php?username=user&password=p%40ss");

    set_panel("", "<html>", 200);
    EXPECT_EQ(playlist_info(*client, 7)->error, "Invalid JSON from panel");
    set_panel("", "no", 403);
    EXPECT_EQ(playlist_info(*client, 7)->error, "player_api HTTP 403");

    auto list = playlist_info(*client, 8);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->detail, "M3U · 1 entries · 1 skipped");
    EXPECT_EQ(list->base_url_hint, "http://127.0.0.1:" + std::to_string(host.port()) + "/…");

    EXPECT_EQ(playlist_info(*client, 0).error(), "Invalid playlist id");
    EXPECT_EQ(playlist_info(*client, -5).error(), "Local playlist id=-5 not found");
    ASSERT_TRUE(write_file(iptv::local_playlists_dir().value() / "index.json", R"([[-5,"Home",99,99,true,false,false]])"));
    EXPECT_EQ(playlist_info(*client, -5).error(), "Local playlist file is missing");
    ASSERT_TRUE(write_file(iptv::local_playlist_file_path(-5).value(), "#EXTM3U\n#EXTINF:-1,A\nhttp://s/1\n"));
    auto local = playlist_info(*client, -5);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->detail, "On this device · 1 entries · 0 skipped");
    EXPECT_EQ(local->playlist_type, "m3u_local");
    EXPECT_FALSE(local->base_url_hint);
}

}  // namespace
}  // namespace brivanta::import
