// The playlist list and the device-local index: rows from odd account records, the order,
// whether a catalogue is saved (as reading it would say, without reading it), the index
// file's form, removal, and a damaged index that is left out, said once and kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "dispatch/dispatcher.h"
#include "core/notices.h"
#include "fakes/captured_reply.h"
#include "import/iptv_world.h"
#include "iptv/cache.h"
#include "iptv/catalog.h"
#include "playlists/local_index.h"
#include "playlists/rows.h"

namespace brivanta::playlists {
namespace {

// Checks the playlist list from its parts up to the whole command. Plain tests cover how one
// account record becomes a row and how the index file is written; the fixture's tests then fill
// the fake account, the local index and the catalogue folder and ask for the list through the
// dispatcher. The value worked out from the disk is `catalogCached`, so much of the set-up is
// about putting catalogue files and their indexes into particular states before the list is asked
// for.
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
    // A string id, or one too large for int64, becomes 0. A `name_collection` that is present but
    // null gives "Playlist" and does not fall back to `name`, while an empty `collection_name` is
    // kept as "". For the active flag, "YeS" and -1 count as on; "on", 2.5 and null count as off.
    // A record that is no object gets the defaults throughout.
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
    // The quote inside the name has to come out escaped, and the parse at the end of the test has
    // to give the same name back.
    std::string one = local_index_text({{-2, "Ne\"ws", 10, 1, true, true, false}});
    EXPECT_EQ(one,
              "[\n  {\n    \"id\": -2,\n    \"name\": \"Ne\\\"ws\",\n    \"entryCount\": 10,\n    \"dropped\": 1,\n"
              "    \"isActive\": true,\n    \"enabledAsMediaSource\": true,\n    \"isPrimaryLiveTv\": false\n  }\n]");
    EXPECT_EQ(iptv::parse_local_playlist_index(one)->front().name, "Ne\"ws");
}

TEST_F(PlaylistRows, ListOrdersAccountAndLocalRows) {
    // Built to lose on every count but its role: inactive and named "zzz". It still has to come
    // first, because it is the Primary.
    json last = xtream_row(5, true, true);
    last["is_active"] = false;
    last["name_collection"] = "zzz";
    set_playlists(json::array({m3u_row(2, "/a.m3u", false, false), xtream_row(6, false, true), last,
                               json{{"xcapi_id", 9}, {"name", "ab"}}, json{{"xcapi_id", 8}, {"name", "AB C"}}}));
    ASSERT_TRUE(save_local_playlist_index({{-1, "Local", 1, 0, true, true, false}, {-2, "Aaa", 1, 0, true, false, false}}));
    // Gives -1 its playlist file and leaves -2 without one; for local playlists that file decides
    // `catalogCached`.
    ASSERT_TRUE(write_file(iptv::local_playlist_file_path(-1).value(), "#EXTM3U\n"));
    auto reply = call("playlists_list", json::object());
    ASSERT_TRUE(reply->value) << reply->error.value_or("");
    std::vector<int64_t> ids;
    for (const auto& row : *reply->value) ids.push_back(row["id"].get<int64_t>());
    // The Primary 5 leads, then the Media Sources -1 and 6, then the rest. Names compare without
    // regard to case: "ab" (9) stands before "AB C" (8), whereas a comparison by bytes would put
    // the capitals first.
    EXPECT_EQ(ids, (std::vector<int64_t>{5, -1, 6, -2, 9, 8, 2}));
    const auto& local = (*reply->value)[1];
    EXPECT_EQ(local.dump(), R"({"id":-1,"name":"Local","playlistType":"m3u_local","isActive":true,)"
                            R"("enabledAsMediaSource":true,"isPrimaryLiveTv":false,"catalogCached":true})");
    EXPECT_FALSE((*reply->value)[3]["catalogCached"]);  // its file is missing
}

// A catalogue text of one entry; `kind` and the entry's id as JSON text.
std::string catalogue_text(const std::string& kind, const std::string& id = "1") {
    // `kind` goes between quotes, but `id` goes in bare. The default gives the number 1, and
    // passing "\"1\"" gives a string id, which the catalogue reader refuses.
    return R"({"fetched_at":1,"kind":")" + kind + R"(","entries":[{"id":)" + id +
           R"(,"name":"A","ext":null,"tmdb":null,"category":"Docs","url":"http://x/1","episodes":[],"links_ready":false}],"complete":true})";
}

TEST_F(PlaylistRows, CatalogCachedAnswersAsReadingTheCataloguesWould) {
    auto movie = [](int64_t id) { return iptv::catalog_cache_path(id, "movie").value(); };
    auto series = [](int64_t id) { return iptv::catalog_cache_path(id, "series").value(); };
    iptv::CatalogEntry one;
    one.id = 1;
    one.name = "A";
    one.category = "Docs";
    struct Case {
        const char* what;
        // Returns void because gtest's ASSERT needs that. A failed ASSERT in here marks the test
        // as failed but leaves just this lambda, not the test.
        std::function<void(int64_t)> arrange;
        bool cached;
    };
    const Case cases[] = {
        {"no catalogue", [](int64_t) {}, false},
        {"a movie catalogue", [&](int64_t id) { ASSERT_TRUE(iptv::save_catalog(id, "movie", {one})); }, true},
        {"an empty movie catalogue", [&](int64_t id) { ASSERT_TRUE(iptv::save_catalog(id, "movie", {})); }, true},
        {"a series catalogue alone", [&](int64_t id) { ASSERT_TRUE(iptv::save_catalog(id, "series", {one})); }, true},
        {"movie and series files of the other kind",
         [&](int64_t id) {
             // Each file is sound in itself but names the other kind inside, so neither may count
             // for the name it is stored under.
             ASSERT_TRUE(iptv::save_catalog_text(id, "movie", catalogue_text("series")));
             ASSERT_TRUE(iptv::save_catalog_text(id, "series", catalogue_text("movie")));
         },
         false},
        {"an entry the reader refuses, indexed",
         [&](int64_t id) { ASSERT_TRUE(iptv::save_catalog_text(id, "movie", catalogue_text("movie", "\"1\""))); }, false},
        {"a cut catalogue",
         [&](int64_t id) {
             std::string text = catalogue_text("movie");
             // Cuts the closing "ue}" off, which leaves the text ending in "complete":tr and so no
             // longer JSON.
             ASSERT_TRUE(write_file(movie(id), text.substr(0, text.size() - 3)));
         },
         false},
        {"text that is not UTF-8",
         [&](int64_t id) {
             std::string text = catalogue_text("movie");
             // Replaces the A of the name by the byte 0xff, which cannot occur in UTF-8. Length
             // and JSON structure stay the same, so the encoding is the one thing wrong.
             text[text.find("\"A\"") + 1] = '\xff';
             ASSERT_TRUE(write_file(movie(id), text));
         },
         false},
        {"a catalogue written without its index",
         [&](int64_t id) { ASSERT_TRUE(write_file(series(id), catalogue_text("series"))); }, true},
        {"a catalogue damaged after its index was written",
         [&](int64_t id) {
             // The index is written from a good catalogue, then the file beneath it is replaced.
             // An answer taken from the old index would wrongly be true.
             ASSERT_TRUE(iptv::save_catalog(id, "movie", {one}));
             ASSERT_TRUE(write_file(movie(id), catalogue_text("movie", "\"1\"")));
         },
         false},
        {"a folder in the catalogue's place", [&](int64_t id) { std::filesystem::create_directories(movie(id)); },
         false},
    };
    json records = json::array();
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Each case gets a playlist of its own, numbered from 11, so its files cannot touch those
        // of another case: case 0 is playlist 11, case 1 is 12.
        int64_t id = static_cast<int64_t>(i) + 11;
        records.push_back({{"xcapi_id", id}, {"name", cases[i].what}});
        cases[i].arrange(id);
    }
    set_playlists(records);
    // The first listing reads what it cannot answer from an index and indexes it; the second
    // answers from the indexes alone. Both answer as reading the catalogues whole does.
    for (int pass = 0; pass < 2; ++pass) {
        auto reply = call("playlists_list", json::object());
        ASSERT_TRUE(reply->value) << reply->error.value_or("");
        ASSERT_EQ(reply->value->size(), std::size(cases));
        for (const auto& row : *reply->value) {
            int64_t id = row["id"].get<int64_t>();
            // Rows come back in the list's own order, so the case is found through the id and not
            // by position.
            const Case& c = cases[static_cast<size_t>(id - 11)];
            SCOPED_TRACE(std::string(c.what) + ", listing " + std::to_string(pass + 1));
            // Reads both catalogues in full as an independent answer. Comparing it with the table
            // as well shows that the listing and the reader agree, and not merely that the listing
            // fits the table.
            bool read_whole = iptv::load_catalog(id, "movie").has_value() || iptv::load_catalog(id, "series").has_value();
            EXPECT_EQ(row["catalogCached"].get<bool>(), c.cached);
            EXPECT_EQ(read_whole, c.cached);
        }
    }
}

TEST_F(PlaylistRows, ListingAnswersFromTheIndexWithoutReadingTheCatalogue) {
    iptv::CatalogEntry one;
    one.id = 1;
    one.name = "A";
    one.category = "Docs";
    // Saving through `save_catalog` leaves an index beside the catalogue, which the listing below
    // has to answer from.
    ASSERT_TRUE(iptv::save_catalog(3, "movie", {one}));
    set_playlists(json::array({json{{"xcapi_id", 3}, {"name", "P"}}}));
    // Overwrites the catalogue's bytes in place, keeping its size, file and change time: only
    // a listing that reads the text could tell.
    auto path = iptv::catalog_cache_path(3, "movie").value();
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    {
        // Opening with both `in` and `out` keeps the existing file and its length; `out` alone
        // would cut it to nothing first. The inner block closes the stream, so the bytes are on
        // the file before its times are set back.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f << std::string(static_cast<size_t>(before.st_size), ' ');
    }
    // Access and modification time as they were before the overwrite. A newer modification time
    // would give the change away and the index would no longer be believed.
    timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    // Confirms that the file now holds blanks no reader accepts, so a true `catalogCached` cannot
    // come from its text.
    ASSERT_FALSE(iptv::load_catalog(3, "movie"));

    auto reply = call("playlists_list", json::object());
    ASSERT_TRUE(reply->value) << reply->error.value_or("");
    ASSERT_EQ(reply->value->size(), 1u);
    EXPECT_TRUE((*reply->value)[0]["catalogCached"].get<bool>());
}

TEST_F(PlaylistRows, ADamagedIndexLeavesItsRowsOutIsSaidOnceAndRefusesChanges) {
    std::vector<std::string> said;
    set_notice_sink([&](const std::string& text) { said.push_back(text); });
    set_playlists(json::array({xtream_row(5, false, true)}));
    // Well-formed JSON, but the row lacks `dropped`, `enabledAsMediaSource` and `isPrimaryLiveTv`.
    // Such a row makes the index count as damaged; the missing flags are not filled in.
    const std::string damaged = R"([{"id":-1,"name":"x","entryCount":1,"isActive":true}])";
    ASSERT_TRUE(write_file(index_path(), damaged));
    // Lists twice, since the notice must come with the first listing and not again with the
    // second. Both still deliver the account row.
    for (int i = 0; i < 2; ++i) {
        auto reply = call("playlists_list", json::object());
        ASSERT_TRUE(reply->value) << reply->error.value_or("");
        ASSERT_EQ(reply->value->size(), 1u);
        EXPECT_EQ((*reply->value)[0]["id"], 5);
    }
    ASSERT_EQ(said.size(), 1u);
    // The notice has to name the file, or the user could not tell which one is damaged.
    EXPECT_NE(said[0].find(index_path().string()), std::string::npos) << said[0];
    EXPECT_EQ(remove_local_playlist(-1).error(), "Local playlist index is damaged");
    EXPECT_EQ(read_file(index_path()).value(), damaged);
    // The sink refers to `said`, a local of this test, so it is taken out before that list goes
    // away.
    set_notice_sink(nullptr);
}

TEST_F(PlaylistRows, RemoveDropsRowThenFile) {
    ASSERT_TRUE(save_local_playlist_index({{-1, "A", 1, 0, true, true, false}, {-2, "B", 1, 0, true, false, false}}));
    auto file = iptv::local_playlist_file_path(-1).value();
    ASSERT_TRUE(write_file(file, "#EXTM3U\n"));
    ASSERT_TRUE(remove_local_playlist(-1));
    EXPECT_FALSE(std::filesystem::exists(file));
    // Neither the row nor the file exists by now, and the result is still success, so a removal
    // can be repeated.
    ASSERT_TRUE(remove_local_playlist(-1));  // already gone: still fine
    auto rows = read_local_index().value();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, -2);
}

TEST_F(PlaylistRows, ListFailsWholeWhenCloudFails) {
    // A sound local row is present, to show that a failed fetch gives an error and not a shortened
    // list with local rows alone.
    ASSERT_TRUE(save_local_playlist_index({{-1, "A", 1, 0, true, true, false}}));
    cloud.script("GET", "/api/account/playlists", testing::FakeReply::raw(500, "down"));
    auto reply = call("playlists_list", json::object());
    ASSERT_TRUE(reply->error);
    // `rfind` with position 0 looks at the very start, so this checks the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(reply->error->rfind("HTTP 500", 0), 0u) << *reply->error;
}

// Covers three outcomes: an unknown type is a command error, a link that does not fit its type is
// a normal answer with `ok` false and a reason, and a missing `url` is a command error again.
// "m3u" is taken as another name for "generic_m3u", and a null `username` is accepted.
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
