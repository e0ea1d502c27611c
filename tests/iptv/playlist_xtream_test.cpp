// The Xtream Codes client against a loopback panel: URLs and encoding, live categories and
// streams, catalogue entries, movie URLs and the catalogue sync with its saved files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "iptv/xtream.h"
#include "core/files.h"
#include "fakes/iptv_server.h"
#include "support/test_support.h"

namespace brivanta::iptv {
namespace {

using namespace std::chrono_literals;
using testing::FakeIptvServer;

// Builds a fresh client for each call, so no state carries over between fetches. Its 30000 ms
// setting lies far above the 2500 ms delays used below, which leaves the sync deadline to end a
// slow request.
net::HttpClient client() { return net::HttpClient({"Brivanta-test", 30000ms}); }

// A panel whose answers the test sets per action word.
struct FakePanel {
    // Guards the two maps and the action list: the handler uses them on a server thread while the
    // test thread sets answers and reads what was seen.
    std::mutex mutex;
    std::map<std::string, std::pair<int, std::string>> answers;
    // Has no setter, so a test that fills it must hold the mutex itself.
    std::map<std::string, std::chrono::milliseconds> delays;
    // Kept in order of arrival and filled before the delay, so a request the client gave up on is
    // still counted.
    std::vector<std::string> actions;
    FakeIptvServer server;  // last, so that it stops before what its handler reads goes

    // The handler captures this. The mutex member makes the panel neither copyable nor movable, so
    // that pointer stays good for as long as the server runs.
    FakePanel() {
        server.server().Get("/player_api.php", [this](const httplib::Request& req, httplib::Response& res) {
            std::string action = req.get_param_value("action");
            // An action without a set answer gets 404 and an empty body, so an unplanned request
            // fails instead of passing quietly.
            std::pair<int, std::string> answer{404, ""};
            std::chrono::milliseconds delay{0};
            {
                std::lock_guard<std::mutex> g(mutex);
                actions.push_back(action);
                // The count check comes first because operator[] would insert an entry with status
                // 0 for an unknown action.
                if (answers.count(action)) answer = answers[action];
                if (delays.count(action)) delay = delays[action];
            }
            // Sleeps after the lock is released. Held through the delay, it would block seen(),
            // answer() and any other request.
            std::this_thread::sleep_for(delay);
            res.status = answer.first;
            res.set_content(answer.second, "application/json");
        });
    }
    // Replaces an earlier answer for the same action, which lets the table-driven tests reuse one
    // panel.
    void answer(const std::string& action, std::string body, int status = 200) {
        std::lock_guard<std::mutex> g(mutex);
        answers[action] = {status, std::move(body)};
    }
    // Returns a copy, so the caller can compare it without the lock while requests still arrive.
    std::vector<std::string> seen() {
        std::lock_guard<std::mutex> g(mutex);
        return actions;
    }
    // The name and the number come back in later checks: "Panel" in the sync errors, 9 in channel
    // ids such as "live:9:101" and as the key of the saved catalogue files.
    PlaylistSource source(std::string user = "u", std::string pass = "p") {
        return PlaylistSource{"Panel", server.url("/"), std::move(user), std::move(pass), "xc_api", 9, true};
    }
};

TEST(Xtream, PercentEncoding) {
    EXPECT_EQ(percent_encode("aZ09-._~"), "aZ09-._~");
    // Works on bytes, not characters: é is the two bytes C3 A9 and becomes %C3%A9. A space becomes
    // %20, not a plus sign.
    EXPECT_EQ(percent_encode("a b&c+d@e/\xC3\xA9"), "a%20b%26c%2Bd%40e%2F%C3%A9");
    EXPECT_EQ(percent_encode(""), "");
}

TEST(Xtream, AddressesEncodeCredentialsOnlyInApiAndGuideUrls) {
    PlaylistSource s{"P", "http://panel.tv:8080// ", "j d&+@\xC3\xA9", "p w", "xc_api", 1, false};
    // The blank after the slashes is kept here, and it shields them: only slashes at the very end
    // are cut.
    EXPECT_EQ(xtream_xmltv_url(s),
              "http://panel.tv:8080// /xmltv.php?username=j%20d%26%2B%40%C3%A9&password=p%20w");
    s.base_url = "http://panel.tv:8080//";
    EXPECT_EQ(xtream_xmltv_url(s), "http://panel.tv:8080/xmltv.php?username=j%20d%26%2B%40%C3%A9&password=p%20w");
    // The same ending with a blank, now for the movie URLs, which drop both the blank and the
    // slashes.
    s.base_url = "http://panel.tv:8080// ";
    CatalogEntry movie{77, "M", ".MKV", std::nullopt, std::nullopt, std::nullopt, {}, false};
    std::string prefix = "http://panel.tv:8080/movie/j d&+@\xC3\xA9/p w/77";
    // The order matters, as the first address is the one to try first: the entry's own extension
    // with its dot removed and its case kept, then the common ones, then the bare id. No .mkv
    // follows .MKV, so the two count as the same extension.
    EXPECT_EQ(xtream_movie_urls(s, movie),
              (std::vector<std::string>{prefix + ".MKV", prefix + ".mp4", prefix + ".m3u8", prefix + ".ts",
                                        prefix + ".avi", prefix}));
    movie.ext.reset();
    // Losing the entry's own extension does not shorten the list; it only makes .mp4 the first.
    EXPECT_EQ(xtream_movie_urls(s, movie).size(), 6u);
    EXPECT_EQ(xtream_movie_urls(s, movie).front(), prefix + ".mp4");
    // Nothing is left once blanks and dots are stripped, so this counts as no extension rather
    // than giving an address that ends in a dot.
    movie.ext = " .. ";
    EXPECT_EQ(xtream_movie_urls(s, movie).front(), prefix + ".mp4");
}

TEST(Xtream, PanelListReading) {
    // Only the outer shape decides: any JSON array is accepted whatever its elements are, even
    // with a byte that is not valid UTF-8, while an object is refused although it parses.
    struct Case {
        const char* body;
        bool ok;
        const char* error_part;
    } cases[] = {
        {" [1,{\"a\":2}] \n", true, ""},
        {"[]", true, ""},
        {"{\"user_info\":{\"auth\":0}}", false, "line 1, column 1"},
        {"\n  {}", false, "line 2, column 3"},
        {"<html>", false, "parse error at line 1, column 1"},
        {"", false, "parse error"},
        {"[1,]", false, "parse error at line 1, column 4"},
        {"[\"caf\xE9\"]", true, ""},
    };
    for (const auto& c : cases) {
        auto list = PanelList::read(c.body);
        ASSERT_EQ(list.ok(), c.ok) << c.body;
        if (!c.ok) {
            // Matches a part of the message, since the rest is the parser's wording. Positions
            // count from 1: in "[1,]" the bracket that breaks the list is the fourth character,
            // hence column 4.
            EXPECT_NE(list.error().find(c.error_part), std::string::npos) << list.error();
        }
    }
}

TEST(Xtream, LiveCategoriesAndStreams) {
    FakePanel panel;
    // Ids may come as text or as integers and end up as text keys. Rows with an empty id or name,
    // the bare 7 and the id 2.5 are skipped, and the second "1" overwrites the first, which leaves
    // two categories.
    panel.answer("get_live_categories",
                 R"([{"category_id":"1","category_name":"News"},{"category_id":2,"category_name":"Sport"},
                     {"category_id":"","category_name":"Empty"},{"category_id":"3","category_name":""},
                     {"category_id":"1","category_name":"World News"},7,{"category_id":2.5,"category_name":"X"}])");
    panel.answer("get_live_streams", R"([
        {"stream_id":101,"name":"One","stream_icon":"http://i/1.png","epg_channel_id":"one.tv","category_id":"1","container_extension":"M3U8"},
        {"num":7,"name":"","category_id":2},
        {"name":"Third","category_id":12,"stream_icon":"","epg_channel_id":""},
        "not an object",
        {"stream_id":"55","name":5,"category_name":"Own","category_id":"1","container_extension":" .mkv "},
        {"stream_id":null,"num":8,"name":"Null id"},
        {"stream_id":1.5,"name":"Float id"}
    ])");
    // Both credentials hold a character that must be escaped in a query, so the API requests and
    // the stream addresses differ visibly below.
    PlaylistSource source = panel.source("j d", "p&w");
    auto categories = fetch_live_categories(client(), source);
    ASSERT_TRUE(categories) << categories.error();
    EXPECT_EQ(*categories, (CategoryMap{{"1", "World News"}, {"2", "Sport"}}));

    auto channels = fetch_live_streams(client(), source, *categories);
    ASSERT_TRUE(channels) << channels.error();
    // Seven elements give seven channels. Even the plain string yields one, so a channel's index
    // always equals its position in the panel's list.
    ASSERT_EQ(channels->size(), 7u);
    std::string base = panel.server.url("/live/j d/p&w/");
    const auto& c = *channels;
    // The bare address is both the main URL and the first candidate. The extension M3U8 keeps its
    // case and takes the place of the default .m3u8, so only .ts is added after it.
    EXPECT_EQ(c[0], (LiveChannelDto{"live:9:101", "One", 101, "http://i/1.png", base + "101",
                                    {base + "101", base + "101.M3U8", base + "101.ts"}, "one.tv", "World News", "1",
                                    std::nullopt, std::nullopt}));
    // Without a stream_id the num value, 7, is used.
    EXPECT_EQ(c[1].id, "live:9:7");
    // An empty name is still a string and is kept. Only a name that is missing or of another type
    // becomes "Channel", as in c[3] and c[4].
    EXPECT_EQ(c[1].name, "");
    EXPECT_EQ(c[1].group, "Sport");
    EXPECT_EQ(c[1].category_id, "2");
    EXPECT_EQ(c[1].candidates, (std::vector<std::string>{base + "7", base + "7.ts", base + "7.m3u8"}));
    EXPECT_EQ(c[2].id, "live:9:2");  // neither key: the position
    // Category 12 is not in the map, so its id stands in as the group name.
    EXPECT_EQ(c[2].group, "12");
    // Empty strings for the icon and the guide id are read as no value at all.
    EXPECT_FALSE(c[2].logo);
    EXPECT_FALSE(c[2].epg_channel_id);
    EXPECT_EQ(c[3].id, "live:9:3");
    EXPECT_EQ(c[3].name, "Channel");
    EXPECT_FALSE(c[3].group);
    EXPECT_FALSE(c[3].category_id);
    // An id written as text, "55", is turned into a number.
    EXPECT_EQ(c[4].stream_id, 55);
    EXPECT_EQ(c[4].name, "Channel");
    // The stream's own category_name goes before the map, which would have given "World News" for
    // id 1.
    EXPECT_EQ(c[4].group, "Own");
    // Blanks and the leading dot are stripped from " .mkv " before the address is built.
    EXPECT_EQ(c[4].candidates[1], base + "55.mkv");
    EXPECT_EQ(c[5].stream_id, 5);  // "stream_id" present (null) decides: the position
    // A fraction is no id: 1.5 is not rounded, and the position is taken instead.
    EXPECT_EQ(c[6].stream_id, 6);

    // The API requests carry the encoded credentials.
    auto seen = panel.server.requests();
    // Two requests in all: the stream fetch takes the category names from its argument and does
    // not ask the panel for them again.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target, "/player_api.php?username=j%20d&password=p%26w&action=get_live_categories");
    EXPECT_EQ(seen[1].target, "/player_api.php?username=j%20d&password=p%26w&action=get_live_streams");
}

TEST(Xtream, LiveAnswersThatAreNotListsFail) {
    FakePanel panel;
    PlaylistSource source = panel.source();
    // The two calls word their errors differently: on an HTTP failure the stream call adds the
    // start of the body, the category call gives only the status. A null streams_error marks the
    // case whose text is built in the loop.
    struct Case {
        int status;
        std::string body;
        const char* streams_error;
        const char* categories_error;
    } cases[] = {
        // The start of the body stays in the text, secret values masked.
        {200, R"({"user_info":{"auth":0}})", R"(get_live_streams: the panel did not answer a list: {"user_info":{"auth":0}})",
         R"(get_live_categories: the panel did not answer a list: {"user_info":{"auth":0}})"},
        {200, R"({"user_info":{"username":"j d","password":"p&w","auth":0}})",
         R"(get_live_streams: the panel did not answer a list: {"user_info":{"username":"j d","password":"•••","auth":0}})",
         R"(get_live_categories: the panel did not answer a list: {"user_info":{"username":"j d","password":"•••","auth":0}})"},
        {200, "", "get_live_streams: the panel did not answer a list",
         "get_live_categories: the panel did not answer a list"},
        {200, "<html>", "get_live_streams: the panel did not answer a list: <html>",
         "get_live_categories: the panel did not answer a list: <html>"},
        {500, "oops", "get_live_streams HTTP 500 Internal Server Error: oops",
         "get_live_categories HTTP 500 Internal Server Error"},
        {403, std::string(300, 'e'), nullptr, "get_live_categories HTTP 403 Forbidden"},
    };
    for (const auto& c : cases) {
        panel.answer("get_live_streams", c.body, c.status);
        panel.answer("get_live_categories", c.body, c.status);
        auto streams = fetch_live_streams(client(), source, {});
        ASSERT_FALSE(streams) << c.body;
        // Of the 300 characters sent, 200 are quoted and an ellipsis marks the cut.
        std::string streams_error = c.streams_error ? c.streams_error
                                                    : "get_live_streams HTTP 403 Forbidden: " + std::string(200, 'e') + "…";
        EXPECT_EQ(streams.error(), streams_error);
        auto categories = fetch_live_categories(client(), source);
        ASSERT_FALSE(categories);
        EXPECT_EQ(categories.error(), c.categories_error);
    }
    // An empty list is a valid answer with no channels, unlike the empty body above, which is an
    // error.
    panel.answer("get_live_streams", "[]");
    auto empty = fetch_live_streams(client(), source, {});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(Xtream, CatalogueEntries) {
    // A row needs a usable id and a name that is not empty. The third is dropped although its
    // series_id is valid, because a stream_id that is present decides alone.
    auto list = PanelList::read(R"([
        {"stream_id":1,"name":"Movie","container_extension":"mkv","tmdb_id":"603","category_id":"5"},
        {"series_id":"2","name":"Show","tmdb":12,"category_id":6},
        {"stream_id":"x","series_id":3,"name":"Bad id"},
        {"stream_id":4,"name":""},
        {"stream_id":5,"name":"Zero tmdb","tmdb_id":0,"tmdb":"9","container_extension":""},
        {"stream_id":6,"name":"Empty tmdb","tmdb_id":"","category_id":"404"},
        {"name":"No id"},
        [1],
        {"stream_id":7,"name":"Last wins","name":"Really last"}
    ])");
    ASSERT_TRUE(list);
    CategoryMap categories{{"5", "Action"}, {"6", "Drama"}};
    auto entries = catalog_entries_from_list(*list, categories);
    // Nine rows, five entries. Unlike live channels, rows without an id or a name are left out and
    // not filled in from their position.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0], (CatalogEntry{1, "Movie", "mkv", "603", "Action", std::nullopt, {}, false}));
    // With no tmdb_id the tmdb value is used, and the number 12 is stored as text.
    EXPECT_EQ(entries[1], (CatalogEntry{2, "Show", std::nullopt, "12", "Drama", std::nullopt, {}, false}));
    EXPECT_EQ(entries[2].name, "Zero tmdb");
    // A tmdb_id of 0 means no value, yet it still decides: the "9" under tmdb is not used in its
    // place.
    EXPECT_FALSE(entries[2].tmdb);
    EXPECT_FALSE(entries[2].ext);
    EXPECT_FALSE(entries[3].tmdb);
    // Category 404 has no name in the map and the entry stays without one. Live channels would
    // show the id here.
    EXPECT_FALSE(entries[3].category);
    // When a key is repeated in one object, the last value counts.
    EXPECT_EQ(entries[4].name, "Really last");
}

// The catalogue answer read straight from its text gives what the parsed-document reader
// gives: the same entries and category names, or the same error text.
TEST(Xtream, CatalogueAnswerReadFromTextMatchesTheParsedDocument) {
    // 300 arrays inside each other, used below both as the whole answer and as an element of one.
    std::string deep = std::string(300, '[') + std::string(300, ']');
    // Placed on both sides of an escape below, so that a name has a long plain run before and
    // after the part that must be decoded.
    std::string long_name(70, 'n');
    // No expected results are listed, since each text is judged by comparing the two readers. The
    // text with a zero byte gives its length, 7, because building it from a plain literal would
    // stop at that byte.
    const std::string cases[] = {
        // escapes in keys and values, unicode written and escaped, a surrogate pair
        R"([{"stream\u005fid":1,"na\"me":"x","name":"Caf\u00e9 \"Noir\" \\ \/ \b\f\n\r\t","tmdb_id":"\u0036\u0030\u0033"}])",
        R"([{"stream_id":2,"name":"\u4e2d\u6587 Ελλάδα","category_id":"5"}])",
        R"([{"stream_id":2,"name":"\u4e2d\u6587 Ελλάδα \ud83d\ude00","category_id":"5"}])",
        R"([{"stream_id":3,"name":")" + long_name + R"(\u00e9)" + long_name + R"(","container_extension":"mkv"}])",
        // nested members and unused keys of every kind passed over; our keys holding other types
        R"([{"info":{"name":"inner","stream_id":9,"deep":[[{"a":[1,2,{"b":null}]}],true,false]},"name":"outer","stream_id":4},
            {"stream_id":5,"name":{"a":1}},{"stream_id":[6],"name":"list id"},{"stream_id":7,"name":"n","tmdb_id":{"x":1},"tmdb":"8"},
            {"stream_id":8,"name":"n","category_id":[5]},{"stream_id":true,"name":"b"},{"stream_id":null,"series_id":3,"name":"null id"}])",
        // numbers as text, signs, blanks, fractions and exponents
        R"([{"stream_id":"+12","name":"a"},{"stream_id":"-5","name":"b"},{"stream_id":" 7","name":"c"},{"stream_id":"12a","name":"d"},
            {"stream_id":1.5,"name":"e"},{"stream_id":1E+2,"name":"f"},{"stream_id":-3,"name":"g","tmdb_id":-4,"category_id":6},
            {"stream_id":0,"name":"h","tmdb_id":0,"tmdb":"1"},{"stream_id":1,"name":"i","tmdb_id":"0"},{"stream_id":2,"name":"j","tmdb":0.0},
            {"stream_id":"9223372036854775807","name":"k"},{"stream_id":"9223372036854775808","name":"l"},{"series_id":"7","name":"m","category_id":5}])",
        // integers at and past the 64-bit limits, a zero with a sign, a float out of range
        R"([{"stream_id":9223372036854775807,"name":"max"},{"stream_id":-9223372036854775808,"name":"min"}])",
        R"([{"stream_id":18446744073709551615,"name":"unsigned"}])",
        R"([{"stream_id":123456789012345678901234567890,"name":"big"}])",
        R"([{"stream_id":-0,"name":"minus zero","tmdb_id":-0}])",
        R"([{"stream_id":1,"name":"far","rating":1e400}])",
        R"([{"stream_id":1,"name":"near","rating":1.25e-7,"r2":-0.5E10}])",
        // duplicate keys: the last wins
        R"([{"stream_id":1,"name":"first","name":"last","tmdb_id":"1","tmdb_id":"2","category_id":"404","category_id":"5"}])",
        // white space everywhere, literals, elements that are not objects
        "\t[ {\n\"stream_id\" :\r 1 , \"name\" : \"w\" } , 7 , \"s\" , null , true , false , [ ] , { } ]\n ",
        "[]", " [ ] ", deep, "[" + deep + "]",
        // broken texts
        "", " ", "[", "[1,]", "[,1]", "[1 2]", "[]x", "[] []", "{}", "\"text\"", "[{\"name\":\"a\",}]",
        "[{\"name\" \"a\"}]", "[{\"name\":}]", "[{1:2}]", "[tru]", "[nul]", "[01]", "[1.]", "[.5]", "[-]", "[1e]", "[+1]",
        "[\"a\x01\"]", "[\"\\q\"]", "[\"\\u12g4\"]", "[\"\\ud800\"]", "[\"\\udc00\"]", "[\"unclosed]", "[\"a\\",
        "[\"caf\xE9\"]", "[{\"stream_id\":1,\"name\":\"caf\xE9\"}]", "\xEF\xBB\xBF[]", std::string("[\"a\0b\"]", 7),
        std::string("[{\"stream_id\":1,\"name\":\"a\\u0000b\"}]"),
    };
    CategoryMap categories{{"5", "Action"}, {"6", "Drama"}, {"-3", "Minus"}};
    for (const std::string& body : cases) {
        // Cuts the label to 120 characters, as the nested case alone is 600 long.
        SCOPED_TRACE(body.substr(0, 120));
        auto list = PanelList::read(body);
        auto read = read_catalog_answer(body);
        // Fatal on purpose: if the readers disagree on success, one of them has no value or no
        // error to compare below.
        ASSERT_EQ(read.ok(), list.ok());
        if (!list.ok()) {
            // Compares the whole message, so wording and reported position must agree too.
            EXPECT_EQ(read.error(), list.error());
            continue;
        }
        // The text reader is given no category map, so the names are put in afterwards. This must
        // happen before the comparison, because the list reader fills them in itself.
        name_catalog_categories(*read, categories);
        EXPECT_EQ(*read, catalog_entries_from_list(*list, categories));
    }
}

class XtreamSync : public ::testing::Test {
protected:
    // Declared before the panel, so it is set up first and removed last, after the server has
    // stopped.
    testing::TempHome home;
    FakePanel panel;
    // One movie has an extension and a category and the other has neither, which covers an entry
    // with a URL and one without.
    const std::string movies =
        R"([{"stream_id":1,"name":"A","container_extension":"mp4","category_id":"5"},{"stream_id":2,"name":"B"}])";

    // Writes a catalogue for source 9, the id that FakePanel::source() uses, so that a sync finds
    // it. The time 123 is a marker: a result that still carries it came from the file unchanged.
    CatalogFile saved(std::vector<CatalogEntry> entries, std::string kind = "movie") {
        CatalogFile f{123, kind, std::move(entries), true};
        // ASSERT_TRUE would not compile here, as it can only be used in functions that return
        // void.
        EXPECT_TRUE(write_catalog(9, f));
        return f;
    }
};

TEST_F(XtreamSync, FetchesSavesAndAnswersTheSavedCatalogueAfterwards) {
    panel.answer("get_vod_streams", movies);
    panel.answer("get_vod_categories", R"([{"category_id":"5","category_name":"Action"}])");
    PlaylistSource source = panel.source();
    auto first = sync_xtream_catalog(client(), source, "movie", false);
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(first->entries.size(), 2u);
    std::string prefix = panel.server.url("/movie/u/p/");
    // The URL is the first of the movie addresses, built from the entry's own extension, with the
    // credentials unescaped.
    EXPECT_EQ(first->entries[0], (CatalogEntry{1, "A", "mp4", std::nullopt, "Action", prefix + "1.mp4", {}, true}));
    // Without an extension there is no URL, but the entry is still marked ready. Otherwise every
    // later sync would find unfinished work in the file.
    EXPECT_EQ(first->entries[1], (CatalogEntry{2, "B", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, true}));
    EXPECT_TRUE(first->complete);
    // The catalogue is asked for first and its category names second.
    EXPECT_EQ(panel.seen(), (std::vector<std::string>{"get_vod_streams", "get_vod_categories"}));

    auto loaded = load_catalog(9, "movie");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->entries, first->entries);

    // Every entry ready: answered from the file without a request, unless forced.
    auto again = sync_xtream_catalog(client(), source, "movie", false);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->entries, first->entries);
    // Still the two requests of the first sync.
    EXPECT_EQ(panel.seen().size(), 2u);
    auto forced = sync_xtream_catalog(client(), source, "movie", true);
    ASSERT_TRUE(forced);
    // A forced sync repeats both requests although the file is complete.
    EXPECT_EQ(panel.seen().size(), 4u);
}

TEST_F(XtreamSync, SavedCataloguesWithoutRequests) {
    PlaylistSource source = panel.source();
    // No entries: unchanged.
    saved({});
    auto empty = sync_xtream_catalog(client(), source, "movie", false);
    ASSERT_TRUE(empty);
    // The marker time is still there: an empty saved catalogue is a valid answer and leads neither
    // to a fetch nor to a new file.
    EXPECT_EQ(empty->fetched_at, 123u);

    // An entry with an extension but no URL gets its URL, and the file is written again.
    saved({{1, "A", "mkv", std::nullopt, std::nullopt, std::nullopt, {}, false},
           {2, "B", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, false}});
    auto completed = sync_xtream_catalog(client(), source, "movie", false);
    ASSERT_TRUE(completed);
    // The marker is gone, which shows that the catalogue was stamped anew when its links were
    // filled in.
    EXPECT_NE(completed->fetched_at, 123u);
    EXPECT_EQ(completed->entries[0].url, panel.server.url("/movie/u/p/1.mkv"));
    EXPECT_TRUE(completed->entries[0].links_ready);
    EXPECT_FALSE(completed->entries[1].url);
    EXPECT_TRUE(completed->entries[1].links_ready);
    // The result and the file agree, so the next sync finds the entries ready.
    EXPECT_EQ(load_catalog(9, "movie")->entries, completed->entries);

    // Series entries get no URL, only the mark.
    saved({{3, "S", "mkv", std::nullopt, std::nullopt, std::nullopt, {}, false}}, "series");
    auto series = sync_xtream_catalog(client(), source, "series", false);
    ASSERT_TRUE(series);
    EXPECT_FALSE(series->entries[0].url);
    EXPECT_TRUE(series->entries[0].links_ready);
    // Covers all three syncs above. The panel has no answers set, so a request would have got a
    // 404 and been recorded here.
    EXPECT_TRUE(panel.seen().empty());
}

TEST_F(XtreamSync, FailuresLeaveTheSavedFileAlone) {
    PlaylistSource source = panel.source();
    saved({{1, "Old", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, false}});
    auto path = catalog_cache_path(9, "movie");
    ASSERT_TRUE(path);
    // The raw bytes are kept rather than the parsed entries, so even a rewrite with a new time
    // would show.
    std::string before = *read_file(*path);

    struct Case {
        int status;
        std::string body;
        // Only the start of the expected message. What follows is the parser's own text, so the
        // check compares just this many characters. The quoted body is cut at 80 characters here,
        // not at 200 as for live streams.
        std::string error;
    } cases[] = {
        {500, "x", "Catalog HTTP 500 Internal Server Error (Panel)"},
        {200, R"({"user_info":{"auth":0}})",
         "Catalog JSON error ({\"user_info\":{\"auth\":0}}): invalid type: expected a JSON array at line 1, column 1"},
        {200, std::string(100, '<'), "Catalog JSON error (" + std::string(80, '<') + "…): "},
    };
    for (const auto& c : cases) {
        panel.answer("get_vod_streams", c.body, c.status);
        // Forced, because otherwise the saved file would be answered and the panel not asked.
        auto r = sync_xtream_catalog(client(), source, "movie", true);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().substr(0, c.error.size()), c.error);
        EXPECT_EQ(*read_file(*path), before);
    }
    // The category request is never made after a failed main request.
    for (const auto& action : panel.seen()) EXPECT_EQ(action, "get_vod_streams");
}

TEST_F(XtreamSync, DeadlineBoundsBothRequests) {
    PlaylistSource source = panel.source();
    panel.answer("get_series", R"([{"series_id":4,"name":"Show","category_id":"1"}])");
    panel.answer("get_series_categories", R"([{"category_id":"1","category_name":"Drama"}])");
    {
        std::lock_guard<std::mutex> g(panel.mutex);
        // Longer than the 1200 ms deadline below, while the main request is answered at once. The
        // lock is needed because the handler reads this map on its own thread.
        panel.delays["get_series_categories"] = 2500ms;
    }
    // The category answer comes too late: the catalogue is written without names.
    auto r = sync_xtream_catalog(client(), source, "series", false, std::chrono::steady_clock::now() + 1200ms);
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->entries.size(), 1u);
    EXPECT_FALSE(r->entries[0].category);
    // The late category request is listed too, since the handler records it before it sleeps.
    EXPECT_EQ(panel.seen(), (std::vector<std::string>{"get_series", "get_series_categories"}));

    {
        std::lock_guard<std::mutex> g(panel.mutex);
        panel.delays["get_series"] = 2500ms;
    }
    // Forced, as the sync above has saved a series file that would answer without a request. This
    // time the main request is the slow one, 2500 ms against 300 ms, and without it there is no
    // catalogue to return.
    auto late = sync_xtream_catalog(client(), source, "series", true, std::chrono::steady_clock::now() + 300ms);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "Catalog fetch timeout (Panel)");
    // A deadline already one second in the past gives the same error as one that runs out during
    // the request.
    auto spent = sync_xtream_catalog(client(), source, "series", true, std::chrono::steady_clock::now() - 1s);
    ASSERT_FALSE(spent);
    EXPECT_EQ(spent.error(), "Catalog fetch timeout (Panel)");
    // The single entry of the first sync outlives both timeouts. A kind that was never saved
    // counts as 0 and is not an error.
    EXPECT_EQ(saved_catalog_entry_count(9, "series"), 1u);
    EXPECT_EQ(saved_catalog_entry_count(9, "movie"), 0u);
}

}  // namespace
}  // namespace brivanta::iptv
