// The playlist list and the device-local index: rows from odd account records, the order,
// the index file's form, removal, and a damaged index that is left out, said once and kept.
#include <gtest/gtest.h>

#include "dispatch/dispatcher.h"
#include "core/notices.h"
#include "fakes/captured_reply.h"
#include "import/iptv_world.h"
#include "playlists/local_index.h"
#include "playlists/rows.h"

namespace brivanta::playlists {
namespace {

class PlaylistRows : public testing::IptvWorld {
protected:
    PlaylistRows() { dispatch::shared_state().put(std::const_pointer_cast<cloud::CloudClient>(client)); }
    std::shared_ptr<testing::CapturedReply> call(const std::string& name, json args) {
        auto reply = std::make_shared<testing::CapturedReply>();
        EXPECT_TRUE(dispatch::invoke_handler({name, std::move(args), "main", reply}));
        EXPECT_TRUE(reply->wait_for(std::chrono::seconds(30)));
        return reply;
    }
    std::filesystem::path index_path() { return iptv::local_playlists_dir().value() / "index.json"; }
};

TEST(PlaylistRecordRows, OddRecords) {
    struct Case {
        json record;
        int64_t id;
        std::string name;
        bool active;
    };
    const Case cases[] = {
        {{{"xcapi_id", "7"}, {"name", "A"}, {"is_active", "YeS"}}, 0, "A", true},
        {{{"xcapi_id", 7}, {"name_collection", nullptr}, {"name", "B"}, {"is_active", "on"}}, 7, "Playlist", false},
        {{{"xcapi_id", 18446744073709551615ull}, {"collection_name", ""}, {"is_active", 2.5}}, 0, "", false},
        {{{"xcapi_id", 3}, {"is_active", -1}}, 3, "Playlist", true},
        {{{"xcapi_id", 3}, {"is_active", nullptr}}, 3, "Playlist", false},
        {json::array({1, 2}), 0, "Playlist", false},
    };
    for (const Case& c : cases) {
        PlaylistRow row = row_from_record(c.record);
        EXPECT_EQ(row.id, c.id) << c.record.dump();
        EXPECT_EQ(row.name, c.name) << c.record.dump();
        EXPECT_EQ(row.is_active, c.active) << c.record.dump();
    }
}

TEST(LocalIndexText, EmptyAndOneRow) {
    EXPECT_EQ(local_index_text({}), "[]");
    std::string one = local_index_text({{-2, "Ne\"ws", 10, 1, true, true, false}});
    EXPECT_EQ(one,
              "[\n  {\n    \"id\": -2,\n    \"name\": \"Ne\\\"ws\",\n    \"entryCount\": 10,\n    \"dropped\": 1,\n"
              "    \"isActive\": true,\n    \"enabledAsMediaSource\": true,\n    \"isPrimaryLiveTv\": false\n  }\n]");
    EXPECT_EQ(iptv::parse_local_playlist_index(one)->front().name, "Ne\"ws");
}

TEST_F(PlaylistRows, ListOrdersAccountAndLocalRows) {
    json last = xtream_row(5, true, true);
    last["is_active"] = false;
    last["name_collection"] = "zzz";
    set_playlists(json::array({m3u_row(2, "/a.m3u", false, false), xtream_row(6, false, true), last,
                               json{{"xcapi_id", 9}, {"name", "ab"}}, json{{"xcapi_id", 8}, {"name", "AB C"}}}));
    ASSERT_TRUE(save_local_playlist_index({{-1, "Local", 1, 0, true, true, false}, {-2, "Aaa", 1, 0, true, false, false}}));
    ASSERT_TRUE(write_file(iptv::local_playlist_file_path(-1).value(), "#EXTM3U\n"));
    auto reply = call("playlists_list", json::object());
    ASSERT_TRUE(reply->value) << reply->error.value_or("");
    std::vector<int64_t> ids;
    for (const auto& row : *reply->value) ids.push_back(row["id"].get<int64_t>());
    EXPECT_EQ(ids, (std::vector<int64_t>{5, -1, 6, -2, 9, 8, 2}));
    const auto& local = (*reply->value)[1];
    EXPECT_EQ(local.dump(), R"({"id":-1,"name":"Local","playlistType":"m3u_local","isActive":true,)"
                            R"("enabledAsMediaSource":true,"isPrimaryLiveTv":false,"catalogCached":true})");
    EXPECT_FALSE((*reply->value)[3]["catalogCached"]);  // its file is missing
}

TEST_F(PlaylistRows, ADamagedIndexLeavesItsRowsOutIsSaidOnceAndRefusesChanges) {
    std::vector<std::string> said;
    set_notice_sink([&](const std::string& text) { said.push_back(text); });
    set_playlists(json::array({xtream_row(5, false, true)}));
    const std::string damaged = R"([{"id":-1,"name":"x","entryCount":1,"isActive":true}])";
    ASSERT_TRUE(write_file(index_path(), damaged));
    for (int i = 0; i < 2; ++i) {
        auto reply = call("playlists_list", json::object());
        ASSERT_TRUE(reply->value) << reply->error.value_or("");
        ASSERT_EQ(reply->value->size(), 1u);
        EXPECT_EQ((*reply->value)[0]["id"], 5);
    }
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(index_path().string()), std::string::npos) << said[0];
    EXPECT_EQ(remove_local_playlist(-1).error(), "Local playlist index is damaged");
    EXPECT_EQ(read_file(index_path()).value(), damaged);
    set_notice_sink(nullptr);
}

TEST_F(PlaylistRows, RemoveDropsRowThenFile) {
    ASSERT_TRUE(save_local_playlist_index({{-1, "A", 1, 0, true, true, false}, {-2, "B", 1, 0, true, false, false}}));
    auto file = iptv::local_playlist_file_path(-1).value();
    ASSERT_TRUE(write_file(file, "#EXTM3U\n"));
    ASSERT_TRUE(remove_local_playlist(-1));
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_TRUE(remove_local_playlist(-1));  // already gone: still fine
    auto rows = read_local_index().value();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, -2);
}

TEST_F(PlaylistRows, ListFailsWholeWhenCloudFails) {
    ASSERT_TRUE(save_local_playlist_index({{-1, "A", 1, 0, true, true, false}}));
    cloud.script("GET", "/api/account/playlists", testing::FakeReply::raw(500, "down"));
    auto reply = call("playlists_list", json::object());
    ASSERT_TRUE(reply->error);
    EXPECT_EQ(reply->error->rfind("HTTP 500", 0), 0u) << *reply->error;
}

TEST_F(PlaylistRows, ValidateCommand) {
    EXPECT_EQ(call("playlists_validate", {{"request", {{"playlistType", "vod"}, {"url", "http://x"}}}})->error,
              "Unsupported playlist_type 'vod' (use xc_api or generic_m3u)");
    auto answer = call("playlists_validate",
                       {{"request", {{"playlistType", "m3u"}, {"url", host.url("/get.php?user=a&pass=b")}, {"username", nullptr}}}});
    ASSERT_TRUE(answer->value) << answer->error.value_or("");
    EXPECT_EQ(answer->value->dump(),
              R"({"ok":false,"playlistType":"generic_m3u","baseUrlHint":null,"detail":null,"error":"This link is Xtream Codes )"
              R"((get.php / player_api.php). Add it as Xtream, not Generic M3U."})");
    EXPECT_TRUE(call("playlists_validate", {{"request", {{"playlistType", "m3u"}}}})->error);
}

}  // namespace
}  // namespace brivanta::playlists
