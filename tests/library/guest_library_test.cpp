/*
 * Exercises the guest library at two levels: the reader, the writer and the record maker are
 * called directly, while the fixture tests go through run_command and then look at the answer or
 * the stored file. The commands take their profile from the stored session, so a session has to be
 * saved before a toggle can succeed, and saving another one switches the profile for the commands
 * that follow. Sessions and library files live in the home that PrivateHome sets up. The later
 * tests damage the file or make its write fail, and check that the bytes on disk stay as they
 * were.
 */
#include "library/guest_library.h"

#include <gtest/gtest.h>

#include "account/harness.h"
#include "store/vault.h"
#include "core/files.h"

namespace brivanta::library {
namespace {

namespace fs = std::filesystem;
using testing::run_command;

class GuestLibrary : public testing::PrivateHome {
protected:
    // Without a token the session can count as a guest one; a nonempty token turns the same
    // profile id into a signed-in session. On a failed save ASSERT_TRUE returns from this helper
    // alone: the test is marked failed, but its body runs on.
    void guest_session(const std::string& id, std::optional<std::string> token = std::nullopt) {
        store::StoredSession s;
        s.profile_id = id;
        s.access_token = token;
        ASSERT_TRUE(store::save_session(s).ok());
    }
    // Dereferenced without a check, so the id must be one that guest_library_path accepts.
    fs::path file(const std::string& id) { return *guest_library_path(id); }
    // The id shapes the title and the tmdb value as well: item("a") is titled "T a" with tmdb
    // "1a", so items with different ids differ in all three.
    json item(const std::string& id, const std::string& type = "movie") {
        return json{{"id", id}, {"title", "T " + id}, {"poster", "p"}, {"type", type}, {"tmdb", "1" + id}};
    }
    // Opens the result at once, so it fits calls that are expected to succeed. Tests of refusals
    // call run_command themselves and read error().
    json toggle(const json& it) { return json(*run_command("guest_library_toggle_watchlist", {{"item", it}})); }
};

TEST(GuestLibraryReader, AcceptsTheFileFormsAndRefusesDamagedOnes) {
    struct Case {
        const char* text;
        size_t watchlist, watched;
        const char* error;  // substring of the failure, or nullptr for success
    };
    // The library and its entries may be objects or arrays in field order: [[{...}]] is a library
    // array holding just the watchlist. Absent lists read as empty and unknown keys such as other
    // and x are skipped. A null is accepted for an optional field like backdrop, but refused for
    // watchlist and overview. Season 3000000000 is refused because it exceeds the int32 maximum,
    // 2147483647.
    const Case cases[] = {
        {"[]", 0, 0, nullptr},
        {" {\"other\":1}\n", 0, 0, nullptr},
        {"[[{\"id\":\"a\",\"title\":\"t\",\"poster\":\"\",\"type\":\"movie\",\"tmdb\":\"1\",\"addedAt\":5}]]", 1, 0, nullptr},
        {"{\"watched\":[[\"a\",\"t\",\"\",null,null,\"series\",\"\",\"1\",null,1,2,9]]}", 0, 1, nullptr},
        {"{\"watchlist\":[{\"id\":\"a\",\"title\":\"t\",\"poster\":\"\",\"backdrop\":null,\"x\":[1],"
         "\"type\":\"movie\",\"tmdb\":\"1\",\"addedAt\":5}]}", 1, 0, nullptr},
        {"{\"watchlist\":[],\"watchlist\":[]}", 0, 0, "duplicate field `watchlist`"},
        {"[[],[],[]]", 0, 0, "invalid length 3"},
        {"{\"watchlist\":[]} x", 0, 0, " at line 1 column "},
        {"", 0, 0, " at line 1 column "},
        {"{\"watchlist\":null}", 0, 0, "invalid type: null"},
        {"{\"watchlist\":[{\"id\":\"a\",\"title\":\"t\",\"poster\":\"\",\"year\":2000.5,\"type\":\"movie\","
         "\"tmdb\":\"1\",\"addedAt\":5}]}", 0, 0, "floating point"},
        {"{\"watchlist\":[{\"id\":\"a\",\"title\":\"t\",\"poster\":\"\",\"type\":\"movie\",\"tmdb\":\"1\","
         "\"addedAt\":5,\"overview\":null}]}", 0, 0, "invalid type: null"},
        {"{\"watchlist\":[{\"id\":\"a\",\"title\":\"t\",\"poster\":\"\",\"type\":\"movie\",\"tmdb\":\"1\"}]}", 0, 0,
         "missing field `addedAt`"},
        {"{\"watched\":[{\"id\":\"a\",\"title\":\"t\",\"poster\":\"\",\"type\":\"movie\",\"tmdb\":\"1\","
         "\"season\":3000000000,\"markedAt\":1}]}", 0, 0, "expected i32"},
    };
    for (const auto& c : cases) {
        auto lib = read_guest_library(c.text);
        // The ASSERTs guard the calls after them, since error() and the lists belong to opposite
        // outcomes; a failing one ends the whole table. A wrong count or message lets the
        // remaining rows run.
        if (c.error) {
            ASSERT_FALSE(lib.ok()) << c.text;
            EXPECT_NE(lib.error().find(c.error), std::string::npos) << c.text << " -> " << lib.error();
        } else {
            ASSERT_TRUE(lib.ok()) << c.text << " -> " << lib.error();
            EXPECT_EQ(lib->watchlist.size(), c.watchlist) << c.text;
            EXPECT_EQ(lib->watched.size(), c.watched) << c.text;
        }
    }
}

TEST(GuestLibraryReader, WritesCompactlyInFieldOrderAndReadsItBack) {
    GuestLibraryFile lib;
    lib.watchlist.push_back({"a", "T\xC3\xA9", "p", " b ", 1999, "movie", "o", "1", std::nullopt, -5});
    lib.watched.push_back({"s", "S", "", std::nullopt, std::nullopt, "series", "", "2", "tt1", 1, 2, 7});
    const std::string text = write_guest_library(lib);
    // The exact text pins the format: absent optionals are left out instead of written as null,
    // empty strings stay, the spaces in " b " survive and the two bytes of the accented letter are
    // written unescaped.
    EXPECT_EQ(text,
              "{\"watchlist\":[{\"id\":\"a\",\"title\":\"T\xC3\xA9\",\"poster\":\"p\",\"backdrop\":\" b \","
              "\"year\":1999,\"type\":\"movie\",\"overview\":\"o\",\"tmdb\":\"1\",\"addedAt\":-5}],"
              "\"watched\":[{\"id\":\"s\",\"title\":\"S\",\"poster\":\"\",\"type\":\"series\",\"overview\":\"\","
              "\"tmdb\":\"2\",\"imdb\":\"tt1\",\"season\":1,\"episode\":2,\"markedAt\":7}]}");
    auto back = read_guest_library(text);
    ASSERT_TRUE(back.ok()) << back.error();
    // Comparing whole libraries also catches an absent optional that comes back as an empty value,
    // which the list sizes would not show.
    EXPECT_EQ(*back, lib);
}

TEST(GuestLibraryRecord, MakesRecordsByTheInputRules) {
    // Cleaning differs by field: id and tmdb are trimmed and a blank title becomes Untitled, a
    // blank backdrop and year 0 become absent, but poster and imdb keep their spaces. Type tv is
    // stored as series.
    GuestTitleInput in{" id1 ", "   ", "poster ", "   ", 0, "tv", "ov", " 42 ", " tt9 "};
    auto r = make_guest_title_record(in, 123);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->id, "id1");
    EXPECT_EQ(r->tmdb, "42");
    EXPECT_EQ(r->title, "Untitled");
    EXPECT_EQ(r->poster, "poster ");
    EXPECT_FALSE(r->backdrop.has_value());
    EXPECT_FALSE(r->year.has_value());
    EXPECT_EQ(r->type, "series");
    EXPECT_EQ(r->imdb, " tt9 ");
    EXPECT_EQ(r->added_at, 123);

    // A blank tmdb and a blank id share one message. The type is matched exactly, so neither a
    // capital letter nor a leading space is forgiven, unlike the spaces around the ids.
    struct Case {
        const char* id;
        const char* tmdb;
        const char* type;
        const char* error;
    } bad[] = {{"x", " ", "movie", "Missing title id"},
               {" ", "1", "movie", "Missing title id"},
               {"x", "1", "Movie", "Unknown media type"},
               {"x", "1", " movie", "Unknown media type"},
               {"x", "1", "", "Unknown media type"}};
    for (const auto& c : bad) {
        GuestTitleInput b{c.id, "t", "", std::nullopt, std::nullopt, c.type, "", c.tmdb, std::nullopt};
        auto e = make_guest_title_record(b, 1);
        ASSERT_FALSE(e.ok());
        EXPECT_EQ(e.error(), c.error);
    }
}

TEST_F(GuestLibrary, OutsideAGuestSessionGetIsEmptyAndTogglesAreRefused) {
    const std::string empty = "{\"watchlist\":[],\"watched\":[]}";
    EXPECT_EQ(run_command("guest_library_get")->dump(), empty);
    // A nonempty token outweighs the guest_ prefix: get still answers the empty library, and a
    // toggle is refused.
    guest_session("guest_main", "tok");
    EXPECT_EQ(run_command("guest_library_get")->dump(), empty);
    auto r = run_command("guest_library_toggle_watchlist", {{"item", item("a")}});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Guest profile required");
    // There is no token this time, yet the capital G is enough to fail the prefix match.
    guest_session("Guest_main");
    EXPECT_EQ(run_command("guest_library_toggle_watched", {{"item", item("a")}}).error(), "Guest profile required");
    // A refused toggle must not create a file, not even an empty library.
    EXPECT_FALSE(fs::exists(file("guest_main")));
    // An empty token is no token: this is a guest session.
    guest_session("guest_kid", "");
    EXPECT_TRUE(run_command("guest_library_toggle_watchlist", {{"item", item("a")}}).ok());
    EXPECT_TRUE(fs::exists(file("guest_kid")));
}

TEST_F(GuestLibrary, WatchlistToggleAddsAtTheFrontAndRemovesByTrimmedId) {
    guest_session("guest_main");
    toggle(item("a"));
    json lib = toggle(item("b"));
    ASSERT_EQ(lib["watchlist"].size(), 2u);
    EXPECT_EQ(lib["watchlist"][0]["id"], "b");
    lib = toggle(item(" a "));  // the trimmed id names the same title
    ASSERT_EQ(lib["watchlist"].size(), 1u);
    EXPECT_EQ(lib["watchlist"][0]["id"], "b");
    lib = toggle(item("b"));
    // The helper converts the answer to json, which sorts its keys, so watched comes first here.
    // The file keeps the writer's order, with watchlist first.
    EXPECT_EQ(lib.dump(), "{\"watched\":[],\"watchlist\":[]}");
    EXPECT_EQ(*read_file(file("guest_main")), "{\"watchlist\":[],\"watched\":[]}");
    // A removal needs a valid item too.
    json no_tmdb = item("c");
    no_tmdb["tmdb"] = "";
    EXPECT_EQ(run_command("guest_library_toggle_watchlist", {{"item", no_tmdb}}).error(), "Missing title id");
}

TEST_F(GuestLibrary, WatchedToggleFollowsTheSeasonRulesAndLeavesTheWatchlist) {
    guest_session("guest_main");
    toggle(item("m"));
    toggle(item("s", "series"));
    auto run = [](const json& args) { return run_command("guest_library_toggle_watched", args); };
    // The season is checked before the episode, and season 0 counts as none given. The sizes
    // checked further down rely on these three refusals having stored nothing.
    EXPECT_EQ(run({{"item", item("s", "series")}}).error(), "Season required");
    EXPECT_EQ(run({{"item", item("s", "series")}, {"season", 0}}).error(), "Season required");
    EXPECT_EQ(run({{"item", item("s", "series")}, {"season", 1}}).error(), "Episode required");

    // A season and episode sent with a movie are dropped, not refused, so the record has no season
    // key.
    auto movie = run({{"item", item("m")}, {"season", 2}, {"episode", 3}});
    ASSERT_TRUE(movie.ok()) << movie.error();
    EXPECT_FALSE((*movie)["watched"][0].contains("season"));
    EXPECT_EQ((*movie)["watchlist"].size(), 1u);  // the movie left the watchlist

    ASSERT_TRUE(run({{"item", item("s", "series")}, {"season", 1}, {"episode", 1}}).ok());
    auto lib = run({{"item", item("s", "series")}, {"season", 1}, {"episode", 2}});
    // Marks are kept per episode: the movie, episode 1 and episode 2 make three entries, with the
    // newest at the front.
    ASSERT_EQ((*lib)["watched"].size(), 3u);
    EXPECT_EQ((*lib)["watched"][0]["episode"], 2);
    EXPECT_TRUE((*lib)["watchlist"].empty());
    // Repeating season 1 episode 1 takes out just that entry. Episode 2 and the movie remain.
    lib = run({{"item", item("s", "series")}, {"season", 1}, {"episode", 1}});
    ASSERT_EQ((*lib)["watched"].size(), 2u);
    EXPECT_EQ((*lib)["watched"][0]["episode"], 2);
}

TEST_F(GuestLibrary, MalformedItemsAreRefusedByTheArgumentReader) {
    guest_session("guest_main");
    json no_type = item("a");
    no_type.erase("type");
    // The prefix naming the argument and the command shows that the item failed while being read,
    // before the record rules could judge its id or type.
    EXPECT_EQ(run_command("guest_library_toggle_watchlist", {{"item", no_type}}).error(),
              "invalid args `item` for command `guest_library_toggle_watchlist`: missing field `type`");
    EXPECT_EQ(run_command("guest_library_toggle_watchlist").error(),
              "invalid args `item` for command `guest_library_toggle_watchlist`: command "
              "guest_library_toggle_watchlist missing required key item");
    // The array form lists nine fields in order: id, title, poster, backdrop, year, type,
    // overview, tmdb, imdb. A tenth element is refused rather than ignored.
    json as_array = json::array({"a", "t", "", nullptr, 2001, "movie", "", "5", nullptr});
    auto ok = run_command("guest_library_toggle_watchlist", {{"item", as_array}});
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ((*ok)["watchlist"][0]["year"], 2001);
    as_array.push_back("tenth");
    EXPECT_FALSE(run_command("guest_library_toggle_watchlist", {{"item", as_array}}).ok());
}

TEST_F(GuestLibrary, ADamagedFileFailsEveryCommandAndIsKept) {
    guest_session("guest_kid");
    // Many JSON parsers accept a repeated key and keep one of the values. Refusing it here stops a
    // toggle from saving a partly read library over the user's file.
    const std::string damaged = "{\"watchlist\":[],\"watchlist\":[]}";
    ASSERT_TRUE(write_file_atomic(file("guest_kid"), damaged).ok());
    EXPECT_NE(run_command("guest_library_get").error().find("duplicate field"), std::string::npos);
    EXPECT_FALSE(run_command("guest_library_toggle_watchlist", {{"item", item("a")}}).ok());
    EXPECT_EQ(*read_file(file("guest_kid")), damaged);
}

// The library is replaced, never rewritten in place: a write that fails halfway (a full disk,
// a crash) leaves the previous library whole instead of a truncated file that no command reads.
TEST_F(GuestLibrary, AFailedWriteLeavesThePreviousLibraryWhole) {
    guest_session("guest_main");
    // The ids k0 to k19 are all different, so each toggle adds an entry and none removes one.
    for (int i = 0; i < 20; ++i) toggle(item("k" + std::to_string(i)));
    const std::string before = *read_file(file("guest_main"));
    {
        // One more entry takes far more than 16 bytes, so the longer library cannot fit within the
        // limit. The block ends the limit's lifetime before the checks that follow.
        testing::FileSizeLimit limit(before.size() + 16);
        auto r = run_command("guest_library_toggle_watchlist", {{"item", item("one-more")}});
        EXPECT_FALSE(r.ok());
    }
    EXPECT_EQ(*read_file(file("guest_main")), before);
    auto lib = load_guest_library("guest_main");
    ASSERT_TRUE(lib.ok()) << lib.error();
    EXPECT_EQ(lib->watchlist.size(), 20u);
    // A temporary file abandoned by the failed write would show up here by its extension.
    for (const auto& entry : fs::directory_iterator(file("guest_main").parent_path()))
        EXPECT_EQ(entry.path().extension(), ".json") << "left behind: " << entry.path();
}

}  // namespace
}  // namespace brivanta::library
