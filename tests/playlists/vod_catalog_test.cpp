// The saved on-demand catalogue: which file is shown, the category counts, the pages in
// file order and A to Z, the adult filter and kids profiles, through the commands.
#include <gtest/gtest.h>

#include "dispatch/dispatcher.h"
#include "fakes/captured_reply.h"
#include "iptv/cache.h"
#include "iptv/catalog.h"
#include "import/iptv_world.h"
#include "playlists/vod_catalog.h"

namespace brivanta::playlists {
namespace {

std::string entry(int64_t id, const std::string& name, const std::string& category, const std::string& tmdb = "null") {
    return "{\"id\":" + std::to_string(id) + ",\"name\":" + json(name).dump() + ",\"ext\":null,\"tmdb\":" + tmdb +
           ",\"category\":" + (category == "null" ? category : json(category).dump()) + ",\"url\":\"http://x/" +
           std::to_string(id) + "\"}";
}

std::string catalog(const std::vector<std::string>& entries) {
    std::string out = "{\"fetchedAt\":1,\"kind\":\"movie\",\"entries\":[";
    for (size_t i = 0; i < entries.size(); ++i) out += (i ? "," : "") + entries[i];
    return out + "],\"complete\":true}";
}

std::vector<std::string> names(const VodPageResult& page) {
    std::vector<std::string> out;
    for (const auto& i : page.items) out.push_back(i.name);
    return out;
}

TEST(VodScan, EntriesAndFields) {
    std::string text = catalog({entry(1, "A {tricky} \"category\":\"Fake\"", " Action ", "\"603\""),
                                entry(2, "B", "Action", "\"tt123\""), entry(3, "C", "null"), entry(4, "D", "   "),
                                "{\"name\":\"E\",\"category\":\"Action\"}", entry(6, "Hentai Collection", "Comedy")});
    auto page = scan_catalog_items(text, 42, "movie", "Action", 0, 40, false, true);
    ASSERT_EQ(page.items.size(), 3u);
    EXPECT_EQ(to_json(page.items[0]).dump(),
              R"({"id":"playlist:42:movie:1","name":"A {tricky} \"category\":\"Fake\"","category":"Action","tmdb":"603"})");
    EXPECT_FALSE(page.items[1].tmdb);
    EXPECT_EQ(page.items[2].id, "playlist:42:movie:0");
    EXPECT_EQ(categories_json(count_catalog_categories(text, true)).dump(), R"([{"key":"Action","name":"Action","count":3}])");
    EXPECT_EQ(count_catalog_categories(text, false).size(), 2u);  // Comedy kept without the filter
}

TEST(VodScan, PagesAndOrder) {
    std::vector<std::string> entries;
    for (int i = 1; i <= 81; ++i) entries.push_back(entry(i, "n" + std::to_string(i), "Drama"));
    std::string text81 = catalog(entries);
    entries.pop_back();
    std::string text80 = catalog(entries);
    auto last = scan_catalog_items(text80, 1, "movie", "Drama", 40, 40, false, false);
    EXPECT_EQ(last.items.size(), 40u);
    EXPECT_EQ(last.items.front().name, "n41");
    EXPECT_FALSE(last.has_more);
    EXPECT_TRUE(scan_catalog_items(text81, 1, "movie", "Drama", 40, 40, false, false).has_more);
    auto past = scan_catalog_items(text80, 1, "movie", "Drama", 4294967295u, 40, true, false);
    EXPECT_TRUE(past.items.empty());
    EXPECT_FALSE(past.has_more);
    EXPECT_TRUE(scan_catalog_items(text80, 1, "movie", "Drama", 4294967295u, 40, false, false).items.empty());

    std::string abc = catalog({entry(1, "beta", "X"), entry(2, "Alpha", "X"), entry(3, "alpha", "X")});
    EXPECT_EQ(names(scan_catalog_items(abc, 1, "movie", "X", 0, 40, true, false)),
              (std::vector<std::string>{"Alpha", "alpha", "beta"}));
    EXPECT_EQ(names(scan_catalog_items(abc, 1, "movie", "X", 0, 40, false, false)),
              (std::vector<std::string>{"beta", "Alpha", "alpha"}));
}

class VodCommands : public testing::IptvWorld {
protected:
    VodCommands() { dispatch::shared_state().put(std::const_pointer_cast<cloud::CloudClient>(client)); }
    std::filesystem::path dir() { return iptv::playlist_cache_dir().value(); }
    json call(const std::string& name, json args) {
        auto reply = std::make_shared<testing::CapturedReply>();
        EXPECT_TRUE(dispatch::invoke_handler({name, std::move(args), "main", reply}));
        EXPECT_TRUE(reply->wait_for(std::chrono::seconds(30)));
        EXPECT_TRUE(reply->value) << reply->error.value_or("");
        return reply->value ? json::parse(reply->value->dump()) : json();
    }
};

TEST_F(VodCommands, ChoiceOfCatalogue) {
    EXPECT_EQ(call("playlists_vod_available", {{"kind", "movie"}})["available"], false);
    std::string big = catalog({entry(1, "Big", "A"), entry(2, "Big2", "A"), entry(3, "Big3", "A")});
    std::string small = catalog({entry(1, "Small", "A")});
    ASSERT_TRUE(write_file(dir() / "12_movie.json", big));
    ASSERT_TRUE(write_file(dir() / "7_movie.json", small));
    for (const char* name : {"0_movie.json", "-3_movie.json", "12_movie.json.bak", "a_movie.json", "9_series.json"})
        ASSERT_TRUE(write_file(dir() / name, big + big));
    ASSERT_TRUE(write_file(dir() / "13_movie.json", ""));
    json a = call("playlists_vod_available", {{"kind", "Series"}});
    EXPECT_EQ(a.dump(), R"({"available":true,"hidden":false,"playlistUrl":"12"})");
    EXPECT_EQ(call("playlists_vod_available", {{"kind", "tv"}})["playlistUrl"], "9");
    ASSERT_TRUE(write_file(dir() / "7_live.json", "[]"));
    EXPECT_EQ(call("playlists_vod_available", {{"kind", "movie"}})["playlistUrl"], "7");
}

TEST_F(VodCommands, BrowsePagesAndKids) {
    std::vector<std::string> entries;
    for (int i = 1; i <= 100; ++i) entries.push_back(entry(i, "t" + std::to_string(i), "Drama"));
    entries.push_back(entry(200, "Night", "XXX Movies"));
    ASSERT_TRUE(write_file(dir() / "42_movie.json", catalog(entries)));
    json browse = call("playlists_vod_browse", {{"kind", "movie"}, {"category", " Drama "}});
    EXPECT_EQ(browse["playlistUrl"], "42");
    EXPECT_EQ(browse["items"].size(), 80u);
    EXPECT_EQ(browse["categories"].dump(), R"([{"count":100,"key":"Drama","name":"Drama"}])");
    EXPECT_TRUE(call("playlists_vod_browse", {{"kind", "movie"}, {"category", nullptr}})["items"].empty());
    json page = call("playlists_vod_page", {{"kind", "movie"}, {"category", "Drama"}, {"offset", 80}, {"order", "AZ"}});
    EXPECT_EQ(page["items"].size(), 20u);
    EXPECT_EQ(page["items"][0]["name"], "t81");
    EXPECT_EQ(page["hasMore"], false);
    EXPECT_EQ(call("playlists_vod_page", {{"kind", "movie"}, {"category", "Drama"}, {"order", "az"}})["items"][1]["name"],
              "t10");
    EXPECT_EQ(call("playlists_vod_page", {{"kind", "movie"}, {"category", "  "}}).dump(), R"({"hasMore":false,"items":[]})");

    auto session = store::load_session().value();
    session.is_kid_profile = true;
    ASSERT_TRUE(store::save_session(session));
    EXPECT_EQ(call("playlists_vod_available", {{"kind", "movie"}}).dump(), R"({"available":false,"hidden":true,"playlistUrl":""})");
    EXPECT_EQ(call("playlists_vod_categories", {{"kind", "movie"}}).dump(), R"({"categories":[],"hidden":true,"playlistUrl":""})");
}

}  // namespace
}  // namespace brivanta::playlists
