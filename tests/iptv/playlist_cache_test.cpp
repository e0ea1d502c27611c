// The playlist cache files: their exact text, round trips, the strict reading rules, torn
// files, and the atomic private writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "iptv/cache.h"
#include "iptv/catalog.h"
#include "core/files.h"
#include "support/test_support.h"

namespace brivanta::iptv {
namespace {

namespace fs = std::filesystem;

// Has a value in each optional field, and a name with a two-byte letter, quotes, a line break and
// a control character, so a round trip through a file also exercises the escaping.
LiveChannelDto full_channel() {
    return {"live:42:7", "Caf\xC3\xA9 \"One\"\n\x01", 7, "http://i/l.png", "http://s/live/u/p/7",
            {"http://s/live/u/p/7", "http://s/live/u/p/7.ts"}, "one.tv", "News", "3", "Now", "Next"};
}

// Both results are dereferenced unchecked, so the file must already have been written; the tests
// below save before they call this.
std::string file_text(const Result<fs::path>& path) { return *read_file(*path); }

// The mask drops the file-type bits and leaves the permissions. If stat fails, the zeroed struct
// gives 0, which matches none of the expected modes.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

TEST(PlaylistCache, FolderNamesAndPrivateModes) {
    testing::TempHome home;
    auto dir = playlist_cache_dir();
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_EQ(*dir, home.root() / "data/com.brivanta.app/cache/playlist");
    EXPECT_EQ(mode_of(*dir), 0700u);
    // The parent cache folder has to be private as well, not just the innermost one.
    EXPECT_EQ(mode_of(dir->parent_path()), 0700u);
    EXPECT_EQ(live_cache_path(42)->filename(), "42_live.json");
    // A negative playlist id keeps its sign in the file name.
    EXPECT_EQ(epg_cache_path(-3)->filename(), "-3_epg.json");
    EXPECT_EQ(links_mark_path(42)->filename(), "42_links.json");
    EXPECT_EQ(epg_url_path(42)->filename(), "42_epg_url.txt");
    EXPECT_EQ(catalog_cache_path(42, "series")->filename(), "42_series.json");

    ASSERT_TRUE(save_live_channels(42, {full_channel()}));
    // The second save replaces an existing file, so the mode and the folder listing below are
    // checked after a replacement and not just after a first write.
    ASSERT_TRUE(save_live_channels(42, {}));
    EXPECT_EQ(mode_of(*live_cache_path(42)), 0600u);
    // Nothing but the file itself: no temporary file is left behind.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(*dir)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"42_live.json"});
    // A saved empty list reads back as a present, empty list, which is a different answer from the
    // missing file of a playlist that was never saved.
    EXPECT_EQ(load_live_channels(42), std::vector<LiveChannelDto>{});
}

TEST(PlaylistCache, LiveChannelsTextAndRoundTrip) {
    testing::TempHome home;
    // Has no optional values. In the text below its absent members are left out altogether, not
    // written as null, while the empty candidate list still appears as [].
    LiveChannelDto bare{"live:m3u:0", "Bare", 0, std::nullopt, "http://s/0", {}, std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt};
    ASSERT_TRUE(save_live_channels(42, {full_channel(), bare}));
    EXPECT_EQ(file_text(live_cache_path(42)),
              "[{\"id\":\"live:42:7\",\"name\":\"Caf\xC3\xA9 \\\"One\\\"\\n\\u0001\",\"streamId\":7,"
              "\"logo\":\"http://i/l.png\",\"url\":\"http://s/live/u/p/7\",\"candidates\":[\"http://s/live/u/p/7\","
              "\"http://s/live/u/p/7.ts\"],\"epgChannelId\":\"one.tv\",\"group\":\"News\",\"categoryId\":\"3\","
              "\"nowPlaying\":\"Now\",\"nextPlaying\":\"Next\"},"
              "{\"id\":\"live:m3u:0\",\"name\":\"Bare\",\"streamId\":0,\"url\":\"http://s/0\",\"candidates\":[]}]");
    auto loaded = load_live_channels(42);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, (std::vector<LiveChannelDto>{full_channel(), bare}));
    // The JSON-value form carries the same members.
    std::string text;
    // The serializer appends to the string it is given; the next test relies on that by starting
    // from "[".
    serialize_live_channel(bare, text);
    EXPECT_EQ(live_channel_json(bare).dump(), text);
    // Playlist 43 was never saved, so there is nothing to load.
    EXPECT_FALSE(load_live_channels(43));
}

// The shared channel list is read once while its file stays the newest: a save, a file
// replaced from outside, another playlist's list and a removed or torn file all read anew.
TEST(PlaylistCache, NewestLiveChannelsFollowTheFile) {
    testing::TempHome home;
    EXPECT_FALSE(newest_live_channels(42));
    LiveChannelDto one = full_channel();
    ASSERT_TRUE(save_live_channels(42, {one}));
    auto first = newest_live_channels(42);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, std::vector<LiveChannelDto>{one});
    EXPECT_EQ(newest_live_channels(42), first) << "an unchanged file is parsed again";

    one.name = "Saved";
    ASSERT_TRUE(save_live_channels(42, {one}));
    auto saved = newest_live_channels(42);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->at(0).name, "Saved");

    one.name = "Outside";
    // The list is built by hand and written without save_live_channels, so a change made outside
    // the save path has to be noticed from the file. The closing bracket is added only to the
    // temporary passed to the write; text itself stays unclosed and serves as the torn file
    // further down.
    std::string text = "[";
    serialize_live_channel(one, text);
    ASSERT_TRUE(write_cache_file(*live_cache_path(42), text + "]"));
    auto outside = newest_live_channels(42);
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->at(0).name, "Outside");

    // Reading another playlist's list in between must not leak into this one: 43 gives its two
    // channels, and 42 then gives its own "Outside" again.
    ASSERT_TRUE(save_live_channels(43, {full_channel(), full_channel()}));
    EXPECT_EQ(newest_live_channels(43)->size(), 2u);
    EXPECT_EQ(newest_live_channels(42)->at(0).name, "Outside");

    // The previous read of this playlist succeeded, so this also shows that the older good list is
    // not handed out once the file can no longer be parsed.
    ASSERT_TRUE(write_cache_file(*live_cache_path(42), text));
    EXPECT_FALSE(newest_live_channels(42)) << "a torn file";
    fs::remove(*live_cache_path(43));
    EXPECT_FALSE(newest_live_channels(43)) << "a removed file";
}

TEST(PlaylistCache, LiveChannelReadingRules) {
    // The smallest channel the reader accepts here: id, name, streamId and url. The cases below
    // vary one thing at a time from it or from the list around it.
    const std::string ok = R"({"id":"a","name":"n","streamId":1,"url":"u"})";
    // One bad element makes the whole text unreadable; there is no partial list. A null is fine
    // for logo or group but not for candidates, and a repeated key is refused when it is a known
    // member but ignored when it is unknown. The stream id must be a plain integer within signed
    // 64 bits: 9223372036854775808 is one above the largest value, and its negative is exactly the
    // smallest.
    struct Case {
        std::string text;
        bool present;
        const char* why;
    } cases[] = {
        {"", false, "empty"},
        {" \n\t", false, "white space only"},
        {"[]", true, "empty list"},
        {"[" + ok + "] \r\n", true, "white space after"},
        {"\xEF\xBB\xBF[" + ok + "]", false, "byte-order mark"},
        {"[" + ok + "]x", false, "text after the value"},
        {"[" + ok + "][]", false, "two values"},
        {R"([{"id":"a","name":"n","streamId":1,"url":"u","candidates":null}])", false, "candidates null"},
        {R"([{"id":"a","name":"n","streamId":1.0,"url":"u"}])", false, "fraction"},
        {R"([{"id":"a","name":"n","streamId":1e2,"url":"u"}])", false, "exponent"},
        {R"([{"id":"a","name":"n","streamId":"1","url":"u"}])", false, "string id"},
        {R"([{"id":"a","name":"n","streamId":9223372036854775808,"url":"u"}])", false, "beyond 64 bits"},
        {R"([{"id":"a","name":"n","streamId":-9223372036854775808,"url":"u"}])", true, "smallest"},
        {R"([{"id":"a","name":"n","streamId":1,"url":"u","logo":null,"group":null}])", true, "null optionals"},
        {R"([{"id":"a","name":"n","streamId":1,"url":"u","logo":5}])", false, "logo a number"},
        {R"([{"id":"a","id":"b","name":"n","streamId":1,"url":"u"}])", false, "duplicate key"},
        {R"([{"id":"a","name":"n","streamId":1,"url":"u","extra":{"x":[1]},"extra":2}])", true, "unknown keys"},
        {R"([{"id":"a","name":"n","url":"u"}])", false, "missing streamId"},
        {R"([{"id":"a","name":"n","streamId":1,"url":"u","candidates":["x",1]}])", false, "candidate a number"},
        {"[{\"id\":\"\xFF\",\"name\":\"n\",\"streamId\":1,\"url\":\"u\"}]", false, "invalid UTF-8"},
        {R"({"id":"a"})", false, "not a list"},
        {"[1]", false, "element not an object"},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_live_channels(c.text).has_value(), c.present) << c.why;

    // Members may come in any order. A null logo reads as no logo, and a missing candidate list
    // reads as an empty one.
    auto read = parse_live_channels(R"([{"url":"u","streamId":1,"name":"n","id":"a","logo":null}])");
    ASSERT_TRUE(read);
    EXPECT_FALSE((*read)[0].logo);
    EXPECT_TRUE((*read)[0].candidates.empty());
}

TEST(PlaylistCache, GuideFileRulesAndWrites) {
    testing::TempHome home;
    // The time is an unsigned 64-bit number, so 18446744073709551615, which is 2^64 - 1, passes
    // and -1 does not. Programme times are strings, so a bare number in start is refused.
    struct Case {
        const char* text;
        bool present;
        const char* why;
    } cases[] = {
        {R"({"fetched_at":1,"channels":{}})", true, "empty map"},
        {R"({"fetched_at":-1,"channels":{}})", false, "negative time"},
        {R"({"fetched_at":18446744073709551615,"channels":{}})", true, "largest time"},
        {R"({"fetched_at":1})", false, "no channels"},
        {R"({"fetched_at":1,"channels":null})", false, "channels null"},
        {R"({"fetched_at":1,"channels":{"c":[{"start":"1"}]}})", false, "programme without title"},
        {R"({"fetched_at":1,"channels":{"c":[{"title":"t","start":1}]}})", false, "start a number"},
        {R"({"fetched_at":1,"channels":{"c":[{"title":"t","title":"u"}]}})", false, "duplicate programme key"},
        {R"({"fetched_at":1,"fetched_at":2,"channels":{}})", false, "duplicate file key"},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_epg_cache(c.text).has_value(), c.present) << c.why;

    // A repeated channel id is not an error, unlike a repeated programme or file key: the last
    // list replaces the earlier one, and the two are not joined. The time may also follow the
    // channels.
    auto twice = parse_epg_cache(R"({"channels":{"c":[{"title":"first"}],"c":[{"title":"last"}]},"fetched_at":5})");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->fetched_at, 5u);
    EXPECT_EQ(twice->channels.at("c"), (std::vector<LiveEpgProgramDto>{{"last", {}, {}, {}}}));

    std::unordered_map<std::string, std::vector<LiveEpgProgramDto>> channels{
        {"live:1:2", {{"News", "1709317800", "1709321400", "Daily"}, {"Late", std::nullopt, std::nullopt, std::nullopt}}},
        {"live:1:3", {}},
    };
    ASSERT_TRUE(save_epg_cache(1, channels));
    auto saved = load_epg_cache(1);
    ASSERT_TRUE(saved);
    // The caller passes no time to save_epg_cache; the save fills it in itself.
    EXPECT_GT(saved->fetched_at, 0u);
    EXPECT_EQ(saved->channels.size(), 1u);  // a channel without programmes is left out
    EXPECT_EQ(saved->channels.at("live:1:2"), channels.at("live:1:2"));
    std::string text = file_text(epg_cache_path(1));
    // Only this fragment is searched for, because the fetch time elsewhere in the text differs
    // from run to run. The second programme shows that absent members are left out.
    EXPECT_NE(text.find(R"("live:1:2":[{"title":"News","start":"1709317800","end":"1709321400","description":"Daily"},{"title":"Late"}])"),
              std::string::npos);
    // No programme at all: the earlier guide stays.
    ASSERT_TRUE(save_epg_cache(1, {{"live:1:3", {}}}));
    EXPECT_EQ(file_text(epg_cache_path(1)), text);
}

// The selective guide reader answers exactly what the full parse answers with the other
// channels dropped.
void expect_same_as_full(std::string_view text, const std::vector<std::string>& wanted, const std::string& why) {
    auto full = parse_epg_cache(text);
    auto picked = parse_epg_channels(text, wanted);
    // Both must agree on refusal too: a fault in a channel nobody asked for still has to make the
    // selective read fail. A failed assertion here leaves only this helper, and the calling loop
    // goes on with the next case.
    ASSERT_EQ(picked.has_value(), full.has_value()) << why;
    if (!full) return;
    EXPECT_EQ(picked->fetched_at, full->fetched_at) << why;
    // Built from the wanted ids, so an id the guide lacks gets no entry, not an empty list, and an
    // id asked for twice still gives one entry.
    std::unordered_map<std::string, std::vector<LiveEpgProgramDto>> expected;
    for (const auto& id : wanted)
        if (auto it = full->channels.find(id); it != full->channels.end()) expected[id] = it->second;
    EXPECT_EQ(picked->channels, expected) << why;
}

TEST(PlaylistCache, SelectiveGuideReadMatchesFullParse) {
    testing::TempHome home;
    // The strings hold quotes, backslashes and brackets that look like structure, such as a title
    // reading }]},{"x":[. A reader that finds the end of a skipped channel by counting brackets
    // without tracking strings would stop in the wrong place.
    ASSERT_TRUE(save_epg_cache(
        1, {{"live:1:2", {{"Say \"hi\" \\ {[}]", "1", "2", "caf\xC3\xA9 \xF0\x9F\x93\xBA\n\x01\t"}, {"\\u0041 \\\"", {}, "3", {}}}},
            {"live:1:3", {{"}]},{\"x\":[", {}, {}, "\\"}}},
            {"live:1:4", {{"plain", "5", {}, {}}}}}));
    const std::string saved = file_text(epg_cache_path(1));
    // Covers no ids, one id, several with one absent, and a repeated id. Only the last set asks
    // for "c", the channel used in the handwritten texts, so the same text is read once with "c"
    // wanted and otherwise with it skipped.
    const std::vector<std::vector<std::string>> wanted_sets = {
        {}, {"live:1:2"}, {"live:1:3", "live:1:4", "absent"}, {"c", "live:1:2", "live:1:2"}};

    const char* texts[] = {
        R"({"fetched_at":7,"channels":{}})",
        R"({"fetched_at":0,"channels":{"c":[]}})",
        R"({"fetched_at":18446744073709551615,"channels":{"c":[{"title":"t"}]}})",
        R"({"fetched_at":01,"channels":{"c":[{"title":"t"}]}})",
        R"({"fetched_at":1.0,"channels":{"c":[{"title":"t"}]}})",
        R"({"fetched_at":-1,"channels":{}})",
        R"( { "fetched_at" : 1 , "channels" : { "c" : [ { "title" : "t" } ] } } )",
        "{\"fetched_at\":1,\n\"channels\":{\"c\":[{\"title\":\"t\"}]}}\n",
        R"({"channels":{"c":[{"title":"t"}]},"fetched_at":2})",
        R"({"fetched_at":1,"channels":{"c":[{"title":"t"}]},"extra":[1,{"a":"}"}]})",
        R"({"fetched_at":1,"channels":{"c":[{"title":"first"}],"live:1:2":[{"title":"x"}],"c":[{"title":"last"}]}})",
        R"({"fetched_at":1,"channels":{"c":[{"title":"t","title":"u"}]}})",
        R"({"fetched_at":1,"fetched_at":2,"channels":{}})",
        R"({"fetched_at":1,"channels":{"\u0063":[{"title":"escaped key"}],"c\"":[{"title":"q"}]}})",
        R"({"fetched_at":1,"channels":{"c":[{"start":"1","title":"t","extra":{"n":[1,2]}}]}})",
        R"({"fetched_at":1,"channels":{"c":[{"title":"t","start":null}],"d":[{"title":"\ud83d\udcfa"}]}})",
        R"({"fetched_at":1,"channels":{"c":[{"title":"\ud83d"}]}})",
        R"({"fetched_at":1,"channels":{"c":[{"title":"t"}],"d":[{"start":"1"}]}})",
        R"({"fetched_at":1,"channels":{"c":[{"title":"t"}],"d":[{"title":1}]}})",
        R"({"fetched_at":1,"channels":{"c":[{"title":"t"}],"d":[[{"title":"nested"}]]}})",
        R"({"fetched_at":1,"channels":{"c":[{"title":"t"}],"d":{"title":"t"}}})",
        R"({"fetched_at":1,"channels":{"c":[{"title":"t"}],"d":[{"title":"\x"}]}})",
        "{\"fetched_at\":1,\"channels\":{\"c\":[{\"title\":\"t\"}],\"d\":[{\"title\":\"\xFF\"}]}}",
        "{\"fetched_at\":1,\"channels\":{\"c\":[{\"title\":\"t\"}],\"d\":[{\"title\":\"a\x01\"}]}}",
        "\xEF\xBB\xBF{\"fetched_at\":1,\"channels\":{}}",
        R"({"fetched_at":1,"channels":{"c":[{"title":"t"}]}} x)",
        R"({"fetched_at":1,"channels":{"c":[{"title":"t"},]}})",
        R"({"fetched_at":1,"channels":{"c":[{"title":"t"}]})",
        "",
    };
    std::vector<std::string> cases(std::begin(texts), std::end(texts));
    cases.push_back(saved);
    // Every cut of the written file, and every byte of it replaced by a character that
    // changes the grammar or the encoding.
    for (size_t n = 0; n < saved.size(); ++n) cases.push_back(saved.substr(0, n));
    // Each case differs from the saved text in one byte. Some of these stay valid with a changed
    // value, for instance a space in place of a letter in a title, so the full parse supplies the
    // expected answer instead of a fixed one. Where the new byte equals the old one, the case is
    // simply the unchanged text.
    for (size_t i = 0; i < saved.size(); ++i)
        for (char c : {'"', '\\', '}', ']', ',', ' ', '\x01', '\xFF', 'u'}) {
            std::string bent = saved;
            bent[i] = c;
            cases.push_back(std::move(bent));
        }
    // The text is passed as the reason as well, so a failure message shows the exact input that
    // caused it.
    for (const auto& text : cases)
        for (const auto& wanted : wanted_sets) expect_same_as_full(text, wanted, text);

    auto loaded = load_epg_channels(1, {"live:1:4", "absent"});
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->channels, (std::unordered_map<std::string, std::vector<LiveEpgProgramDto>>{
                                    {"live:1:4", {{"plain", "5", {}, {}}}}}));
    EXPECT_FALSE(load_epg_channels(2, {"live:1:4"}));
}

TEST(PlaylistCache, LinkMarkAndGuideUrl) {
    testing::TempHome home;
    ASSERT_TRUE(save_link_mark(5, 99999));
    EXPECT_EQ(file_text(links_mark_path(5)), R"({"complete":true,"count":99999})");
    auto mark = load_link_mark(5);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->count, 99999u);
    // Both members are required, and complete must be a real boolean: the number 1 is not taken as
    // true.
    EXPECT_FALSE(parse_link_mark(R"({"complete":true})"));
    EXPECT_FALSE(parse_link_mark(R"({"complete":1,"count":1})"));

    EXPECT_FALSE(load_epg_url(5));
    ASSERT_TRUE(save_epg_url(5, "http://g/guide.xml\n"));
    EXPECT_EQ(load_epg_url(5), "http://g/guide.xml\n");  // kept exactly, line break and all
    ASSERT_TRUE(save_epg_url(5, ""));
    EXPECT_FALSE(load_epg_url(5));
}

TEST(PlaylistCatalogue, TextRoundTripAndReadiness) {
    testing::TempHome home;
    // Catalogue entries write absent values as null, unlike live channels, which leave them out.
    CatalogEntry bare{1, "Bare", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, false};
    // The season and episode are signed 32-bit numbers: -1 is kept as it is, and 2147483647 is the
    // largest value that fits.
    CatalogEntry show{2, "Show", "mkv", "1399", "Drama", std::nullopt, {{1, 2, "http://s/e"}, {-1, 2147483647, "x"}}, true};
    CatalogFile file{77, "series", {bare, show}, false};
    EXPECT_EQ(catalog_to_json(file),
              R"({"fetched_at":77,"kind":"series","entries":[)"
              R"({"id":1,"name":"Bare","ext":null,"tmdb":null,"category":null,"url":null,"episodes":[],"links_ready":false},)"
              R"({"id":2,"name":"Show","ext":"mkv","tmdb":"1399","category":"Drama","url":null,"episodes":[)"
              R"({"season":1,"episode":2,"url":"http://s/e"},{"season":-1,"episode":2147483647,"url":"x"}],"links_ready":true}],)"
              R"("complete":false})");
    ASSERT_TRUE(write_catalog(8, file));
    auto loaded = load_catalog(8, "series");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->entries, file.entries);
    // write_catalog stores the time held in the given file, so 77 comes back unchanged.
    EXPECT_EQ(loaded->fetched_at, 77u);
    EXPECT_FALSE(load_catalog(8, "movie"));

    // A "series" request for a file whose kind is "movie" finds nothing.
    ASSERT_TRUE(write_cache_file(*catalog_cache_path(8, "series"), R"({"fetched_at":1,"kind":"movie","entries":[]})"));
    EXPECT_FALSE(load_catalog(8, "series"));

    // An entry can be read with just id and name. Leaving out episodes or complete is allowed, but
    // an explicit null for either is refused. The season 2147483648 is one above the signed 32-bit
    // limit, and one such episode makes the whole catalogue unreadable.
    struct Case {
        const char* text;
        bool present;
        const char* why;
    } cases[] = {
        {R"({"fetched_at":1,"kind":"movie","entries":[]})", true, "no complete"},
        {R"({"fetched_at":1,"kind":"movie","entries":[{"id":1,"name":"n"}]})", true, "entry defaults"},
        {R"({"fetched_at":1,"kind":"movie","entries":[{"id":1,"name":"n","episodes":null}]})", false, "episodes null"},
        {R"({"fetched_at":1,"kind":"movie","entries":[{"id":"1","name":"n"}]})", false, "id a string"},
        {R"({"fetched_at":1,"kind":"movie","entries":[{"id":1,"name":"n","episodes":[{"season":2147483648,"episode":1,"url":"u"}]}]})",
         false, "season beyond 32 bits"},
        {R"({"fetched_at":1,"kind":"movie","entries":[{"id":1,"name":"n","episodes":[{"season":1,"url":"u"}]}]})",
         false, "episode missing"},
        {R"({"fetched_at":1,"kind":"movie"})", false, "no entries"},
        {R"({"fetched_at":1,"kind":"movie","entries":[],"complete":null})", false, "complete null"},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_catalog(c.text).has_value(), c.present) << c.why;
    // A file without complete counts as not complete, and an entry without links_ready as not
    // ready.
    auto defaults = parse_catalog(R"({"fetched_at":1,"kind":"movie","entries":[{"id":1,"name":"n"}]})");
    EXPECT_FALSE(defaults->complete);
    EXPECT_FALSE(defaults->entries[0].links_ready);
    EXPECT_TRUE(defaults->entries[0].episodes.empty());
}

TEST(PlaylistCatalogue, LinksReady) {
    testing::TempHome home;
    EXPECT_FALSE(catalog_links_ready(3));
    // An empty catalogue has no entry that could be unready, so what holds the answer back here is
    // the missing series file.
    ASSERT_TRUE(save_catalog(3, "movie", {}));
    EXPECT_FALSE(catalog_links_ready(3));  // no series catalogue yet
    ASSERT_TRUE(save_catalog(3, "series", {}));
    EXPECT_TRUE(catalog_links_ready(3));
    auto saved = load_catalog(3, "series");
    // save_catalog is given only the entries and marks the file complete itself.
    EXPECT_TRUE(saved->complete);
    EXPECT_TRUE(saved->entries.empty());

    CatalogEntry not_ready{1, "n", std::nullopt, std::nullopt, std::nullopt, "", {}, false};
    CatalogEntry by_url{2, "u", std::nullopt, std::nullopt, std::nullopt, "http://s/2", {}, false};
    // This entry has links_ready false and no episodes, so its url alone is what makes it count as
    // ready.
    ASSERT_TRUE(save_catalog(3, "movie", {by_url}));
    EXPECT_TRUE(catalog_links_ready(3));
    // One unready entry is enough to make the whole playlist unready, even next to a ready one.
    ASSERT_TRUE(save_catalog(3, "movie", {by_url, not_ready}));
    EXPECT_FALSE(catalog_links_ready(3));  // "complete" is not consulted
}

TEST(PlaylistCache, TornFilesReadAsAbsent) {
    testing::TempHome home;
    ASSERT_TRUE(save_live_channels(4, {full_channel(), full_channel()}));
    ASSERT_TRUE(save_catalog(4, "movie", {{1, "A", "mp4", "1", "C", "http://s/1", {{1, 1, "e"}}, true}}));
    ASSERT_TRUE(save_epg_cache(4, {{"live:4:1", {{"T", "1", "2", "D"}}}}));
    ASSERT_TRUE(save_link_mark(4, 3));
    // Pairs each file with the parser for its format. The wrappers reduce the differing result
    // types to a plain yes or no, so one loop can handle all four.
    struct File {
        fs::path path;
        std::function<bool(std::string_view)> reads;
    } files[] = {
        {*live_cache_path(4), [](std::string_view t) { return parse_live_channels(t).has_value(); }},
        {*catalog_cache_path(4, "movie"), [](std::string_view t) { return parse_catalog(t).has_value(); }},
        {*epg_cache_path(4), [](std::string_view t) { return parse_epg_cache(t).has_value(); }},
        {*links_mark_path(4), [](std::string_view t) { return parse_link_mark(t).has_value(); }},
    };
    for (const auto& f : files) {
        std::string whole = *read_file(f.path);
        // The full text has to parse first; otherwise a parser that refused everything would pass
        // the cuts below.
        ASSERT_TRUE(f.reads(whole)) << f.path;
        // Runs from the empty text to the text short of its last byte. This holds only because the
        // closing bracket is the final byte of the file: with a line break written after it, the
        // cut that drops just that break would still parse.
        for (size_t n = 0; n < whole.size(); ++n)
            ASSERT_FALSE(f.reads(std::string_view(whole).substr(0, n))) << f.path << " cut at " << n;
    }
    // A cut file on disk reads as absent, and the next write replaces it whole.
    std::string whole = *read_file(*live_cache_path(4));
    // Half of the text is put on disk to check the load path as well, not just the parser. The
    // save that follows must work without needing the old content to be readable.
    ASSERT_TRUE(write_file_atomic(*live_cache_path(4), whole.substr(0, whole.size() / 2), 0600));
    EXPECT_FALSE(load_live_channels(4));
    ASSERT_TRUE(save_live_channels(4, {full_channel()}));
    EXPECT_EQ(load_live_channels(4)->size(), 1u);
}

}  // namespace
}  // namespace brivanta::iptv
