// The saved on-demand catalogue: which file is shown, the category counts, the pages in
// file order and A to Z, the adult filter and kids profiles, through the commands.
#include <gtest/gtest.h>

#include "dispatch/dispatcher.h"
#include "fakes/captured_reply.h"
#include "iptv/cache.h"
#include "iptv/catalog.h"
#include "import/iptv_world.h"
#include "iptv/catalog_index.h"
#include "playlists/vod_catalog.h"
#include "support/test_support.h"

namespace brivanta::playlists {
namespace {

// Compares two ways of answering from a saved catalogue: a scan over its raw text, and an index
// file kept beside it. The helpers build catalogue texts by hand, so that odd input can be written
// exactly as wanted. The scan is checked first against fixed results and then serves as the
// measure for the index, which has to agree with it on each tricky text. The command tests at the
// end put files in the cache folder and check which playlist's catalogue is chosen and what of it
// is shown.
std::string entry(int64_t id, const std::string& name, const std::string& category, const std::string& tmdb = "null") {
    // Name and category pass through the JSON writer, so quotes in them are escaped. `tmdb` goes
    // in as it stands and needs its own quotes, and the category "null" becomes a bare null.
    return "{\"id\":" + std::to_string(id) + ",\"name\":" + json(name).dump() + ",\"ext\":null,\"tmdb\":" + tmdb +
           ",\"category\":" + (category == "null" ? category : json(category).dump()) + ",\"url\":\"http://x/" +
           std::to_string(id) + "\"}";
}

// A comma goes before each entry except the first, so an empty list still gives valid JSON.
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
    // The first name contains braces and what looks like a category key, so a scan that does not
    // follow strings would go wrong there. The fifth entry has no id.
    std::string text = catalog({entry(1, "A {tricky} \"category\":\"Fake\"", " Action ", "\"603\""),
                                entry(2, "B", "Action", "\"tt123\""), entry(3, "C", "null"), entry(4, "D", "   "),
                                "{\"name\":\"E\",\"category\":\"Action\"}", entry(6, "Hentai Collection", "Comedy")});
    auto page = scan_catalog_items(text, 42, "movie", "Action", 0, 40, false, true);
    // Entries 1, 2 and 5 are in Action, the first after its blanks are trimmed. Null and blank
    // categories belong nowhere.
    ASSERT_EQ(page.items.size(), 3u);
    EXPECT_EQ(to_json(page.items[0]).dump(),
              R"({"id":"playlist:42:movie:1","name":"A {tricky} \"category\":\"Fake\"","category":"Action","tmdb":"603"})");
    // "tt123" is not a number, so the item has no TMDB id, while "603" above is passed on.
    EXPECT_FALSE(page.items[1].tmdb);
    // An entry without an id is still listed, with 0 in its place.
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
    // Offset 40 and limit 40 on 80 entries give n41 to n80, which ends exactly at the last entry,
    // so nothing more follows. With 81 entries the same page has one left over.
    auto last = scan_catalog_items(text80, 1, "movie", "Drama", 40, 40, false, false);
    EXPECT_EQ(last.items.size(), 40u);
    EXPECT_EQ(last.items.front().name, "n41");
    EXPECT_FALSE(last.has_more);
    EXPECT_TRUE(scan_catalog_items(text81, 1, "movie", "Drama", 40, 40, false, false).has_more);
    // The largest 32-bit offset: adding the limit of 40 in 32 bits would wrap round to 39 and
    // bring entries back. Both orders must give an empty page.
    auto past = scan_catalog_items(text80, 1, "movie", "Drama", 4294967295u, 40, true, false);
    EXPECT_TRUE(past.items.empty());
    EXPECT_FALSE(past.has_more);
    EXPECT_TRUE(scan_catalog_items(text80, 1, "movie", "Drama", 4294967295u, 40, false, false).items.empty());

    // "Alpha" and "alpha" are equal when case is ignored, so they keep their file order, 2 before
    // 3, and both come before "beta".
    std::string abc = catalog({entry(1, "beta", "X"), entry(2, "Alpha", "X"), entry(3, "alpha", "X")});
    EXPECT_EQ(names(scan_catalog_items(abc, 1, "movie", "X", 0, 40, true, false)),
              (std::vector<std::string>{"Alpha", "alpha", "beta"}));
    EXPECT_EQ(names(scan_catalog_items(abc, 1, "movie", "X", 0, 40, false, false)),
              (std::vector<std::string>{"beta", "Alpha", "alpha"}));
}

std::string dump(const std::vector<VodCategory>& categories) { return categories_json(categories).dump(); }
// Adds "+" when more pages follow and "." when not, so comparing two texts also compares
// `has_more`.
std::string dump(const VodPageResult& page) { return items_json(page.items).dump() + (page.has_more ? "+" : "."); }

// Catalogues that test the scan's reading rules, each answered by the index as by the scan.
const std::vector<std::pair<const char*, std::string>>& tricky_catalogues() {
    // Built once on first use and kept for the whole run, which makes the returned reference
    // valid. The rebuild test takes numbers 0 and 2 by position and relies on number 2 having a
    // Drama category, so new texts belong at the end.
    static const std::vector<std::pair<const char*, std::string>> list = [] {
        std::vector<std::pair<const char*, std::string>> out;
        out.push_back({"keys and braces inside names, blanks around categories, null and blank categories",
                       catalog({entry(1, "A {tricky} \"category\":\"Fake\"", " Action ", "\"603\""),
                                entry(2, "B", "Action", "\"tt123\""), entry(3, "C", "null"), entry(4, "D", "   "),
                                "{\"name\":\"E\",\"category\":\"Action\"}", entry(6, "Hentai Collection", "Comedy")})});
        // The accented names are split into two literals because the "c" of "clair" is a hex digit
        // and would otherwise be read as part of the escape. "x" and "X" are separate categories,
        // and one name is empty.
        out.push_back({"A to Z ties keep file order; case and accents; categories differing in case",
                       catalog({entry(1, "beta", "X"), entry(2, "Alpha", "X"), entry(3, "alpha", "X"),
                                entry(4, "\xc3\x89" "clair", "X"), entry(5, "\xc3\xa9" "clair", "X"), entry(6, "zed", "x"),
                                entry(7, "Zed", "X"), entry(8, "", "X")})});
        // Which of these titles the adult filter removes is left open here; what counts is that
        // index and scan remove the same ones.
        out.push_back({"adult categories and adult names among clean ones",
                       catalog({entry(1, "Night", "XXX Movies"), entry(2, "Day", "Drama"), entry(3, "Porn Star", "Drama"),
                                entry(4, "Sun", "Drama"), entry(5, "Adult Swim", "Drama"), entry(6, "x", "+18 Films"),
                                entry(7, "Moon", "Drama")})});
        out.push_back({"escapes: decoded categories, undecodable ones kept raw",
                       catalog({R"({"id":1,"name":"a","category":"\u0041ction"})", entry(2, "b", "Action"),
                                R"({"id":3,"name":"c\\d","category":"Act\qion"})",
                                R"({"id":4,"name":"tab\tname","category":"\ud800 lone"})",
                                R"({"id":5,"name":"q\"uote","tmdb":"7\u0030","category":"Action"})"})});
        // A fragment without the usual head, whose first entry starts without its brace. "Inner"
        // belongs to an episode, not to a title.
        out.push_back({"no brace before the first key; nested objects with their own category",
                       "\"category\":\"Top\",\"name\":\"first\"},{\"id\":2,\"name\":\"n\",\"category\":\"Top\","
                       "\"episodes\":[{\"season\":1,\"category\":\"Inner\"}]}"});
        out.push_back({"a string that never closes ends the scan",
                       catalog({entry(1, "a", "K"), entry(2, "b", "K")}) + "{\"category\":\"K\",\"name\":\"open"});
        // 250 entries in four categories of 62 or 63, more than one page of 40. Multiplying by 37
        // modulo 101 shuffles the names, so that file order and A to Z differ: 1, 2 and 3 become
        // t37, t74 and t10. Each seventh one starts with "XXX".
        std::vector<std::string> many;
        for (int i = 0; i < 250; ++i)
            many.push_back(entry(i, (i % 7 ? "t" : "XXX t") + std::to_string((i * 37) % 101), "C" + std::to_string(i % 4)));
        out.push_back({"several pages per category", catalog(many)});
        return out;
    }();
    return list;
}

TEST(VodIndex, AnswersAsTheScan) {
    testing::TempHome home;
    auto dir = iptv::playlist_cache_dir().value();
    auto path = dir / "42_movie.json";
    for (const auto& [what, text] : tricky_catalogues()) {
        SCOPED_TRACE(what);
        // Writes the catalogue together with its index; `write_file`, used in the next test,
        // leaves the index out.
        ASSERT_TRUE(iptv::write_catalog_text(path, text));
        auto reader = SavedCatalogReader::open("movie", {42});
        ASSERT_TRUE(reader);
        // Besides the real categories, one that does not exist and an empty one are asked for. The
        // real ones are collected without the filter, so a category that the filter empties is
        // asked for too.
        std::vector<std::string> categories{"Missing", ""};
        for (const auto& c : count_catalog_categories(text, false)) categories.push_back(c.name);
        for (bool hide : {false, true}) {
            // Asks the index directly. The reader falls back on the scan when the index gives
            // nothing, and the next comparison would then hold the scan against itself.
            ASSERT_TRUE(iptv::indexed_categories(path, hide)) << "the index answers";
            EXPECT_EQ(dump(reader->categories(hide).value()), dump(count_catalog_categories(text, hide)));
            for (const auto& category : categories)
                for (bool sorted : {false, true})
                    for (auto [offset, limit] : {std::pair<uint64_t, uint64_t>{0, 40}, {1, 2}, {2, 1}, {0, 1000}, {39, 40},
                                                 {80, 40}, {4294967295u, 40}}) {
                        SCOPED_TRACE(category + (sorted ? " A-Z " : " file ") + std::to_string(offset));
                        // The same guard for pages: the index itself has to answer before the
                        // reader's result means anything.
                        ASSERT_TRUE(iptv::indexed_page(path, category, offset, limit, sorted, hide));
                        EXPECT_EQ(dump(reader->page(category, offset, limit, sorted, hide).value()),
                                  dump(scan_catalog_items(text, 42, "movie", category, offset, limit, sorted, hide)));
                    }
        }
    }
}

TEST(VodIndex, ScansAndRebuildsWhenTheIndexIsMissingOrStale) {
    testing::TempHome home;
    auto dir = iptv::playlist_cache_dir().value();
    auto path = dir / "42_movie.json";
    auto index = iptv::catalog_index_path(path);
    std::string first = tricky_catalogues()[0].second, second = tricky_catalogues()[2].second;
    ASSERT_TRUE(write_file(path, first));
    EXPECT_FALSE(std::filesystem::exists(index));
    // No index exists yet, so this answer comes from scanning the text, and the scan leaves an
    // index behind for the next call.
    EXPECT_EQ(dump(SavedCatalogReader::open("movie", {42})->categories(false).value()), dump(count_catalog_categories(first, false)));
    EXPECT_TRUE(iptv::indexed_categories(path, false)) << "the first call wrote the index";

    ASSERT_TRUE(write_file(path, second));  // the catalogue changes under its index
    // The index still describes the first text. It has to refuse, as its entries would lead to the
    // wrong places in the new one.
    EXPECT_FALSE(iptv::indexed_page(path, "Drama", 0, 40, false, true));
    EXPECT_EQ(dump(SavedCatalogReader::open("movie", {42})->page("Drama", 0, 40, false, true).value()),
              dump(scan_catalog_items(second, 42, "movie", "Drama", 0, 40, false, true)));
    EXPECT_TRUE(iptv::indexed_page(path, "Drama", 0, 40, false, true)) << "rebuilt for the new text";

    // One byte that UTF-8 does not allow, in front of an otherwise good catalogue, is enough to
    // refuse the whole text. Opening the reader still works; the two questions put to it give
    // nothing.
    ASSERT_TRUE(write_file(path, std::string("\xff") + second));  // unreadable as UTF-8: nothing, as today
    EXPECT_FALSE(SavedCatalogReader::open("movie", {42})->categories(false));
    EXPECT_FALSE(SavedCatalogReader::open("movie", {42})->page("Drama", 0, 40, false, false));
}

class VodCommands : public testing::IptvWorld {
protected:
    VodCommands() { dispatch::shared_state().put(std::const_pointer_cast<cloud::CloudClient>(client)); }
    std::filesystem::path dir() { return iptv::playlist_cache_dir().value(); }
    // Returns the command's value after writing it out and parsing it again. The parse sorts the
    // keys by name, which is why the texts expected below have "available" before "hidden", and
    // "category" before "id". A failed command fails the test here and gives null.
    json call(const std::string& name, json args) {
        auto reply = std::make_shared<testing::CapturedReply>();
        EXPECT_TRUE(dispatch::invoke_handler({name, std::move(args), "main", reply}));
        EXPECT_TRUE(reply->wait_for(std::chrono::seconds(30)));
        EXPECT_TRUE(reply->value) << reply->error.value_or("");
        return reply->value ? json::parse(reply->value->dump()) : json();
    }
};

TEST_F(VodCommands, ChoiceOfCatalogue) {
    set_playlists(json::array({m3u_row(12, "/12", false, true), m3u_row(7, "/7", false, true),
                               m3u_row(9, "/9", false, true), m3u_row(13, "/13", false, true)}));
    EXPECT_EQ(call("playlists_vod_available", {{"kind", "movie"}})["available"], false);
    std::string big = catalog({entry(1, "Big", "A"), entry(2, "Big2", "A"), entry(3, "Big3", "A")});
    std::string small = catalog({entry(1, "Small", "A")});
    ASSERT_TRUE(write_file(dir() / "12_movie.json", big));
    ASSERT_TRUE(write_file(dir() / "7_movie.json", small));
    // Each of these holds twice the text of the largest real candidate, so it would win a choice
    // by size if it were let in. Ids of 0 or less, a further ending, a name without a number and
    // the other kind are all passed over.
    for (const char* name : {"0_movie.json", "-3_movie.json", "12_movie.json.bak", "a_movie.json", "9_series.json"})
        ASSERT_TRUE(write_file(dir() / name, big + big));
    // Playlist 13 is a Media Source and its file exists, but an empty file is no catalogue to
    // show.
    ASSERT_TRUE(write_file(dir() / "13_movie.json", ""));
    // "Series" with this spelling is answered as movies, so the result is 12 and not 9, which has
    // the series file.
    json a = call("playlists_vod_available", {{"kind", "Series"}});
    EXPECT_EQ(a.dump(), R"({"available":true,"hidden":false,"playlistUrl":"12"})");
    EXPECT_EQ(call("playlists_vod_available", {{"kind", "tv"}})["playlistUrl"], "9");
    // A live file beside it puts 7 ahead of 12, although 12 has three titles and 7 has one.
    ASSERT_TRUE(write_file(dir() / "7_live.json", "[]"));
    EXPECT_EQ(call("playlists_vod_available", {{"kind", "movie"}})["playlistUrl"], "7");
}

TEST_F(VodCommands, BrowsePagesAndKids) {
    set_playlists(json::array({m3u_row(42, "/42", true, true)}));
    std::vector<std::string> entries;
    for (int i = 1; i <= 100; ++i) entries.push_back(entry(i, "t" + std::to_string(i), "Drama"));
    entries.push_back(entry(200, "Night", "XXX Movies"));
    ASSERT_TRUE(write_file(dir() / "42_movie.json", catalog(entries)));
    // The blanks around the name are trimmed before the lookup.
    json browse = call("playlists_vod_browse", {{"kind", "movie"}, {"category", " Drama "}});
    EXPECT_EQ(browse["playlistUrl"], "42");
    // Browsing gives the first 80 of the 100 titles; the page command below goes on from offset
    // 80.
    EXPECT_EQ(browse["items"].size(), 80u);
    // The "XXX Movies" category is in the file but is left out by the adult filter.
    EXPECT_EQ(browse["categories"].dump(), R"([{"count":100,"key":"Drama","name":"Drama"}])");
    EXPECT_TRUE(call("playlists_vod_browse", {{"kind", "movie"}, {"category", nullptr}})["items"].empty());
    json page = call("playlists_vod_page", {{"kind", "movie"}, {"category", "Drama"}, {"offset", 80}, {"order", "AZ"}});
    EXPECT_EQ(page["items"].size(), 20u);
    // t81 stands at position 80 in file order and also from A to Z, where the names run t1, t10,
    // t100, t11 and so on up to t8, t80, t81.
    EXPECT_EQ(page["items"][0]["name"], "t81");
    EXPECT_EQ(page["hasMore"], false);
    // Names sort as text and not by their number, so t10 follows t1, where file order would have
    // t2.
    EXPECT_EQ(call("playlists_vod_page", {{"kind", "movie"}, {"category", "Drama"}, {"order", "az"}})["items"][1]["name"],
              "t10");
    EXPECT_EQ(call("playlists_vod_page", {{"kind", "movie"}, {"category", "  "}}).dump(), R"({"hasMore":false,"items":[]})");

    auto session = store::load_session().value();
    // A kids profile gets `hidden` true and no playlist id, though the files and the account's
    // list are unchanged.
    session.is_kid_profile = true;
    ASSERT_TRUE(store::save_session(session));
    EXPECT_EQ(call("playlists_vod_available", {{"kind", "movie"}}).dump(), R"({"available":false,"hidden":true,"playlistUrl":""})");
    EXPECT_EQ(call("playlists_vod_categories", {{"kind", "movie"}}).dump(), R"({"categories":[],"hidden":true,"playlistUrl":""})");
}

// Movies and Series show only the catalogues of the playlists that serve the signed-in account
// (or the guest) as its catalogue: a Primary deleted elsewhere, another account's playlists
// and a signed-out guest's view leave the titles of the cache folder out.
TEST_F(VodCommands, OnlyTheOwnPlaylistsCataloguesShow) {
    std::string big = catalog({entry(1, "Primary film", "A"), entry(2, "Primary two", "A")});
    ASSERT_TRUE(write_file(dir() / "12_movie.json", big));
    ASSERT_TRUE(write_file(dir() / "12_live.json", "[]"));
    ASSERT_TRUE(write_file(dir() / "7_movie.json", catalog({entry(1, "Source film", "A")})));
    // Four titles and so the largest file, to show that size does not help a playlist that has
    // neither role.
    ASSERT_TRUE(write_file(dir() / "30_movie.json", big + big));  // a playlist that serves as no catalogue
    set_playlists(json::array({m3u_row(12, "/12", true, true), m3u_row(7, "/7", false, true),
                               m3u_row(30, "/30", false, false)}));
    auto shown = [&] { return call("playlists_vod_available", {{"kind", "movie"}})["playlistUrl"].get<std::string>(); };
    EXPECT_EQ(shown(), "12");
    // Taken after the first question, which may have fetched the list, so that the next one is
    // measured alone.
    size_t lists = cloud.count("GET", "/api/account/playlists");
    EXPECT_EQ(shown(), "12");
    EXPECT_EQ(cloud.count("GET", "/api/account/playlists"), lists) << "the kept list answers, no fetch per call";

    // The Primary is deleted on another device; the next list of the account forgets it.
    set_playlists(json::array({m3u_row(7, "/7", true, true), m3u_row(30, "/30", false, false)}));
    call("playlists_list", json::object());
    // The movie and live files of 12 are still in the folder. The list no longer names it, and
    // that decides.
    EXPECT_EQ(shown(), "7");
    EXPECT_EQ(call("playlists_vod_browse", {{"kind", "movie"}, {"category", "A"}})["items"].dump(),
              R"([{"category":"A","id":"playlist:7:movie:1","name":"Source film"}])");

    // Signed out: the guest has no account playlist.
    store::StoredSession guest;
    ASSERT_TRUE(store::save_session(guest));
    // `hidden` is false here: nothing is held back from a guest, there is just nothing to show.
    // The kids profile above gets true.
    EXPECT_EQ(call("playlists_vod_available", {{"kind", "movie"}}).dump(), R"({"available":false,"hidden":false,"playlistUrl":""})");
    EXPECT_EQ(call("playlists_vod_categories", {{"kind", "movie"}})["categories"].dump(), "[]");

    // Another account without playlists sees none of the first account's titles.
    cloud.add_account("other@b.c", "pw", "Bo");
    ASSERT_TRUE(cloud.store_signed_in_session("other@b.c", "p-main"));
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(call("playlists_vod_page", {{"kind", "movie"}, {"category", "A"}})["items"].dump(), "[]");

    // Back in the first account, its own catalogue again.
    ASSERT_TRUE(cloud.store_signed_in_session("a@b.c", "p1"));
    // The answer is 7 again without a new listing by the test, so the visit to the other account
    // has not replaced this one's choice.
    EXPECT_EQ(shown(), "7");
}

// A playlist deleted here leaves Movies at once, before the list is fetched again: also the
// catalogue an import still running writes back after the delete is not shown.
TEST_F(VodCommands, ADeletedPlaylistsCatalogueNoLongerShows) {
    // Reports success but leaves the record in the fake account. If 12 disappears from view, it is
    // because the delete itself was remembered, not because a fetched list lacks it.
    cloud.on("DELETE", "/api/account/playlists/{}", [](const testing::CloudRequest&) {
        return testing::FakeReply::ok_without_data();
    });
    std::string big = catalog({entry(1, "Primary film", "A"), entry(2, "Primary two", "A")});
    ASSERT_TRUE(write_file(dir() / "7_movie.json", catalog({entry(1, "Source film", "A")})));
    set_playlists(json::array({m3u_row(12, "/12", true, true), m3u_row(7, "/7", false, true)}));
    // Runs once with a live file for 12 and once without, as a live file weighs in the choice of
    // catalogue.
    for (bool live : {true, false}) {
        ASSERT_TRUE(write_file(dir() / "12_movie.json", big));
        if (live) {
            ASSERT_TRUE(write_file(dir() / "12_live.json", "[]"));
        }
        ASSERT_EQ(call("playlists_vod_available", {{"kind", "movie"}})["playlistUrl"], "12");
        // A successful delete answers with null; a failed one would already have failed inside
        // `call`.
        ASSERT_TRUE(call("playlists_delete", {{"id", 12}}).is_null());
        ASSERT_TRUE(write_file(dir() / "12_movie.json", big));
        if (live) {
            ASSERT_TRUE(write_file(dir() / "12_live.json", "[]"));
        }
        EXPECT_EQ(call("playlists_vod_available", {{"kind", "movie"}})["playlistUrl"], "7") << live;
        // Playlist 7 has one title in category A and 12 has two, so the count shows whose titles
        // these are.
        EXPECT_EQ(call("playlists_vod_browse", {{"kind", "movie"}, {"category", "A"}})["items"].size(), 1u) << live;
        // Brings 12 back for the second round. The listing after it renews the kept list, without
        // which 12 would stay forgotten and the check at the top of the loop would fail.
        set_playlists(json::array({m3u_row(12, "/12", true, true), m3u_row(7, "/7", false, true)}));
        call("playlists_list", json::object());
    }
}

}  // namespace
}  // namespace brivanta::playlists
