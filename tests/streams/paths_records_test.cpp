/*
 * Checks where cached lookups live on disk, how requests and stored groups are read from JSON, and
 * how the sources cache combines the two. A title key is hashed into a file name, under a folder
 * derived from the profile id. Groups are written there with the time and the fingerprints of the
 * packages asked. A later read replays them only while they are fresh and the same packages are
 * named; otherwise it returns an empty list.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "core/files.h"
#include "streams/cache_paths.h"
#include "streams/records.h"
#include "streams/sources_cache.h"
#include "support/test_support.h"

namespace brivanta::streams {
namespace {

TEST(CachePaths, ProfileFolderNames) {
    struct Case {
        std::string id;
        std::string folder;
    };
    // Letters, digits and hyphens stay, and other characters become one underscore each, so a
    // two-byte é gives one, not two. Blanks are not trimmed, an empty id becomes "profile", and
    // 100 letters are cut to 80. The literal after \xA9 is split because the digit 1 would
    // otherwise be read as part of the hex escape.
    std::vector<Case> cases = {
        {"abc.DEF/9-x", "abc_DEF_9-x"}, {"\xC3\xA9" "1", "_1"}, {"  ", "__"}, {"", "profile"},
        {"../..", "_____"},             {std::string(100, 'a'), std::string(80, 'a')},
    };
    for (const auto& c : cases) EXPECT_EQ(profile_folder_name(c.id), c.folder) << c.id;
}

TEST(CachePaths, ProfileFolderIsPrivateAndStaysInsideTheCache) {
    testing::TempHome home;
    auto root = home.root() / "cache";
    // Each dot and slash of "../../" turns into an underscore, six in all, so the id cannot climb
    // out of the playback folder.
    auto dir = profile_cache_dir(root, "../../etc", "links");
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_EQ(*dir, root / "playback" / "______etc" / "links");
    // The mode is checked on each level created below the root, not just on the innermost folder.
    for (const auto& p : {root / "playback", root / "playback" / "______etc", *dir}) {
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
    }
}

TEST(CachePaths, TitleKeys) {
    using O = std::optional<std::string>;
    struct Case {
        O imdb, tmdb;
        std::string type;
        int32_t season, episode;
        O key;
    };
    // The type is trimmed and lowercased: tv, series and show give "tv", while anything else here,
    // even "episode", counts as a movie with season and episode set to 0. A season of -1 becomes
    // 0. A blank imdb id gives way to the tmdb id, and with both blank or absent there is no key
    // at all.
    std::vector<Case> cases = {
        {"tt1234567", {}, "movie", 1, 1, "movie|tt1234567|0|0"},
        {{}, "4242", "tv", 2, 5, "tv|4242|2|5"},
        {{}, "7", " Series ", 2, 5, "tv|7|2|5"},
        {{}, "7", "episode", 2, 5, "movie|7|0|0"},
        {{}, "7", "movie", 3, 4, "movie|7|0|0"},
        {{}, "7", "show", -1, 0, "tv|7|0|0"},
        {"   ", " 4242 ", "movie", 1, 1, "movie|4242|0|0"},
        {" tt1234567 ", {}, "movie", 1, 1, "movie|tt1234567|0|0"},
        {{}, {}, "movie", 1, 1, {}},
        {" ", " ", "movie", 1, 1, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(title_cache_key(c.imdb, c.tmdb, c.type, c.season, c.episode), c.key) << c.type;
}

TEST(CachePaths, FileNamesAreTheKeysHash) {
    // FNV-1a 64 of the empty text is its offset basis; of "a" the published value.
    EXPECT_EQ(title_cache_file_name(""), "cbf29ce484222325.json");
    EXPECT_EQ(title_cache_file_name("a"), "af63dc4c8601ec8c.json");
    // Sixteen hex digits plus ".json" make 21 characters whatever the key holds, so slashes in an
    // id never reach the path.
    EXPECT_EQ(title_cache_file_name("movie|../../x|0|0").size(), 21u);
    EXPECT_NE(title_cache_file_name("tv|1|1|2"), title_cache_file_name("tv|1|1|3"));
}

TEST(CachePaths, WebLinks) {
    for (const char* yes : {"  HTTPS://x", "http://", "https://a/b"}) EXPECT_TRUE(is_http_url(yes)) << yes;
    for (const char* no : {"http:/x", "ftp://x", "file:/x", "data:x", "", "magnet:?xt=1"})
        EXPECT_FALSE(is_http_url(no)) << no;
}

TEST(Records, RequestReading) {
    auto ok = read_sources_request({{"type", "movie"}, {"tmdb", "550"}});
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->season, 1);
    EXPECT_EQ(ok->episode, 1);
    EXPECT_FALSE(ok->imdb || ok->title || ok->year || ok->trakt || ok->request_id);
    // A null year reads as absent and the unknown field is ignored. A null season is refused
    // below, because season has a default of 1 instead of being optional.
    auto extra = read_sources_request({{"type", "tv"}, {"year", nullptr}, {"season", 2}, {"other", 1}});
    ASSERT_TRUE(extra) << extra.error();
    EXPECT_EQ(extra->season, 2);
    EXPECT_FALSE(extra->year);

    struct Bad {
        json request;
        std::string error;  // the start of the refusal
    };
    // Ids must be text and seasons whole numbers, with no conversion, and field names are
    // case-sensitive. The episode 2147483648 is one past the largest int32_t and must be refused,
    // not wrapped. Its expected start is empty, which matches whatever message comes back.
    std::vector<Bad> bad = {
        {{{"type", "movie"}, {"tmdb", 550}}, "invalid type"},
        {{{"type", "movie"}, {"season", nullptr}}, "invalid type"},
        {{{"type", "movie"}, {"season", 2.0}}, "invalid type"},
        {{{"type", "movie"}, {"episode", 2147483648LL}}, ""},
        {{{"Type", "movie"}}, "missing field `type`"},
        {{{"type", nullptr}}, "invalid type"},
    };
    for (const auto& b : bad) {
        auto r = read_sources_request(b.request);
        ASSERT_FALSE(r) << b.request.dump();
        EXPECT_EQ(r.error().rfind(b.error, 0), 0u) << r.error();
    }
}

StreamItem sample_item() {
    StreamItem i;
    i.id = "addon:A:0";
    i.name = "n";
    i.title = "t";
    i.size_bytes = -1;
    i.playable = true;
    i.play_url = "https://x/y";
    i.provider = "A";
    return i;
}

TEST(Records, TextAndStoredForms) {
    StreamGroup g{kAddonKind, "A", {sample_item()}, std::nullopt};
    // This form keeps the order kind, label, items, error, which the text checks below depend on.
    std::string text = group_text_json(g).dump();
    EXPECT_EQ(text.rfind("{\"kind\":\"ADDON\",\"label\":\"A\",\"items\":[{\"id\":", 0), 0u) << text;
    EXPECT_NE(text.find("\"fileIdx\":null,\"fileName\":null,\"sizeBytes\":-1,\"headers\":{}"), std::string::npos);
    EXPECT_NE(text.find("\"provider\":\"A\"}],\"error\":null}"), std::string::npos);

    // The stored form sorts its keys alphabetically instead, so error leads the group and
    // candidates leads the item.
    std::string stored = source_file_text(5, {g});
    EXPECT_EQ(stored.rfind("{\"fetched_at\":5,\"groups\":[{\"error\":null,\"items\":[{\"candidates\":[],", 0), 0u)
        << stored;
    EXPECT_NE(stored.find("\"fileIdx\":null,\"fileName\":null,\"headers\":{}"), std::string::npos);
    EXPECT_NE(stored.find("\"playUrl\":\"https://x/y\",\"playable\":true"), std::string::npos);
    EXPECT_NE(stored.find("\"title\":\"t\",\"trackers\":[]}],\"kind\":\"ADDON\",\"label\":\"A\"}]}"),
              std::string::npos);

    // The stored form reads back into the same group.
    auto file = read_source_file(stored);
    // Reading takes two steps: the file reader leaves each group as JSON, and read_stored_group
    // then converts them one at a time, so a bad group need not spoil the file.
    ASSERT_TRUE(file) << file.error();
    auto back = read_stored_group(file->groups.at(0));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, g);
}

TEST(Records, StoredReadingRules) {
    json item = group_stored_json({kAddonKind, "A", {sample_item()}, std::nullopt})["items"][0];
    json lists_absent = item;
    // Only absence is forgiven for the two lists; a candidates field that is present but null
    // fails in the table below.
    lists_absent.erase("candidates");
    lists_absent.erase("trackers");
    auto r = read_stored_item(lists_absent);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->candidates.empty() && r->trackers.empty());

    json negative = item;
    // A negative index reads as no index at all, whereas the sample's sizeBytes of -1 comes back
    // unchanged.
    negative["fileIdx"] = -2;
    EXPECT_FALSE(read_stored_item(negative)->file_idx);

    struct Bad {
        std::string key;
        json value;  // null with erase = true removes the key
        bool erase;
    };
    for (const Bad& b : std::vector<Bad>{{"headers", nullptr, true},
                                         {"candidates", nullptr, false},
                                         {"title", nullptr, false},
                                         {"sizeBytes", 1.5, false},
                                         {"headers", {{"a", 1}}, false}}) {
        json v = item;
        if (b.erase) v.erase(b.key);
        else v[b.key] = b.value;
        EXPECT_FALSE(read_stored_item(v)) << b.key;
    }
    EXPECT_EQ(read_source_file("{\"groups\":[]}").error(), "missing field `fetched_at`");
    // A repeated key refuses the whole file instead of letting one of the two values win.
    EXPECT_FALSE(read_source_file("{\"fetched_at\":1,\"fetched_at\":2,\"groups\":[]}"));
    EXPECT_FALSE(read_source_file("{\"fetched_at\":-1,\"groups\":[]}"));
    EXPECT_FALSE(read_source_file("{\"fetched_at\":1,\"groups\":[{\"kind\""));
}

TEST(SourcesCache, WritesEveryGroupPrivatelyAndReplaysWhileFresh) {
    testing::TempHome home;
    auto root = home.root() / "cache";
    // Nothing to store: no folder is made.
    ASSERT_TRUE(write_sources_cache(root, "p", "movie|tt1|0|0", {}, {}, 100).ok());
    EXPECT_FALSE(std::filesystem::exists(root / "playback"));

    // Failed groups and the gather deadline's group are stored and replayed in their place.
    StreamGroup good{kAddonKind, "A", {sample_item()}, std::nullopt};
    StreamGroup down{kAddonKind, "B", {}, "HTTP 500 Internal Server Error: db"};
    StreamGroup gather{kAddonKind, "Gather", {}, "Sources gather timed out (12s)"};
    const std::vector<StreamGroup> written{down, good, gather};
    // Fingerprints are passed in the order b, a; the reads below also try them reversed, since
    // only the set has to match.
    const std::vector<std::string> asked{package_fingerprint("b"), package_fingerprint("a")};
    ASSERT_TRUE(write_sources_cache(root, "p", "movie|tt1|0|0", written, asked, 1000).ok());
    auto path = root / "playback" / "p" / "sources" / title_cache_file_name("movie|tt1|0|0");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    struct Case {
        uint64_t now;
        bool fresh;
    };
    // The lifetime is 86400 seconds with an exclusive end: saved at 1000, the record replays at
    // 87399 but not at 87400. A clock behind the saved time, such as 10, counts as fresh.
    for (const Case& c : std::vector<Case>{{1000 + 86399, true}, {1000 + 86400, false}, {10, true}}) {
        auto replay = read_fresh_sources(root, "p", "movie|tt1|0|0", asked, c.now);
        EXPECT_EQ(replay, c.fresh ? written : std::vector<StreamGroup>{}) << c.now;
    }
    // Only for the same packages, in any order: one installed or removed since, or a record
    // that names none, is not replayed.
    EXPECT_EQ(read_fresh_sources(root, "p", "movie|tt1|0|0", {asked[1], asked[0]}, 1001), written);
    EXPECT_TRUE(read_fresh_sources(root, "p", "movie|tt1|0|0", {asked[0]}, 1001).empty());
    EXPECT_TRUE(read_fresh_sources(root, "p", "movie|tt1|0|0", {asked[0], asked[1], package_fingerprint("c")}, 1001)
                    .empty());
    // Written without a package list, the record does not match even an empty request; the
    // explicit empty list in the last record below does.
    ASSERT_TRUE(write_file(path, source_file_text(1000, written)).ok());
    EXPECT_TRUE(read_fresh_sources(root, "p", "movie|tt1|0|0", {}, 1001).empty());
    // The record holds digests of the addresses, never the addresses.
    EXPECT_EQ(package_fingerprint("a"), "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb");

    // A broken group is skipped; the others keep their order.
    std::string older = "{\"fetched_at\":1000,\"groups\":[" + group_stored_json(gather).dump() + ",{\"kind\":1}," +
                        group_stored_json(good).dump() + "],\"packages\":[]}";
    ASSERT_TRUE(write_file(path, older).ok());
    EXPECT_EQ(read_fresh_sources(root, "p", "movie|tt1|0|0", {}, 1001), (std::vector<StreamGroup>{gather, good}));
}

}  // namespace
}  // namespace brivanta::streams
