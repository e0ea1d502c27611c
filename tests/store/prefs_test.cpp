/*
 * Pins down the behaviour of the preference store: how a key is sorted into a kind and profile id,
 * how a record of that kind is normalised, and how records reach the disk and come back. The value
 * tests feed JSON text to normalize_prefs_value, where the lenient mode repairs a record and the
 * strict mode refuses one that exceeds certain limits. Tables of single members go through check,
 * which uses the lenient mode. The file tests get new prefs and cache folders per test; there
 * prefs_read looks in the prefs folder first and turns to older copies in the cache folder when no
 * stored file exists.
 */
#include "store/prefs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/files.h"
#include "support/test_support.h"

namespace brivanta::store {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;
using K = PrefsKind;

// Malformed text makes json::parse throw, so a typo in a table shows up as an exception and not as
// a mismatch.
json J(const char* text) { return json::parse(text); }

// The suffix is judged before the id: "abc.CONTENT.v1" is an unknown key, while "a b" before a
// known suffix is an invalid profile id. Ids may hold single dots, as in "p-1_x.y", so an id
// cannot be cut off at the first dot.
TEST(PrefsKeys, Classification) {
    struct Case {
        std::string key;
        // Empty means that the key must be refused.
        std::optional<K> kind;
        // The profile id if kind is set, which is empty for device keys; otherwise the full error
        // text. Errors for profile keys quote the part after the prefix, those for device keys the
        // whole key.
        std::string id_or_error;
    };
    // The longest id accepted; the case with one more "a" must fail.
    const std::string id128(128, 'a');
    // The key with "playlistLive.http_host_80.live.v1" also ends in ".live.v1". The playlistLive
    // form has to win, or the key would become a Live key with the id
    // "guest_main.playlistLive.http_host_80".
    const Case cases[] = {
        {"settings.profile.abc.content.v1", K::Content, "abc"},
        {"settings.profile.p-1_x.y.catalog.v1", K::Catalog, "p-1_x.y"},
        {"settings.profile.p1.live.v1", K::Live, "p1"},
        {"settings.profile.guest_main.playlistLive.http_host_80.live.v1", K::PlaylistLive, "guest_main"},
        {"settings.profile.p1.playlistLive.a/b:c\\d.v1", K::PlaylistLive, "p1"},
        {"settings.profileDevice.p1.playback.v1", K::Playback, "p1"},
        {"settings.profileDevice.p1.subtitle.v1", K::Subtitle, "p1"},
        {"settings.device.av.v1", K::Av, ""},
        {"settings.device.ui.v1", K::Ui, ""},
        {"settings.device.browseSort.v1", K::BrowseSort, ""},
        {"settings.device.liveSort.v1", K::LiveSort, ""},
        {"settings.device.liveRecent.v1", K::LiveRecent, ""},
        {"settings.device.playlistVod.v1", K::PlaylistVod, ""},
        {"settings.profile." + id128 + ".live.v1", K::Live, id128},
        {"settings.profile.abc.CONTENT.v1", {}, "Unknown prefs key: settings profile suffix abc.CONTENT.v1"},
        {"settings.profile.p1.playlistLive..v1", {}, "Unknown prefs key: settings profile suffix p1.playlistLive..v1"},
        {"settings.profileDevice.p1.catalog.v1", {}, "Unknown prefs key: settings profile suffix p1.catalog.v1"},
        {"settings.profile..content.v1", {}, "Invalid profile id in prefs key"},
        {"settings.profile.a..b.content.v1", {}, "Invalid profile id in prefs key"},
        {"settings.profile.a b.content.v1", {}, "Invalid profile id in prefs key"},
        {"settings.profile." + id128 + "a.live.v1", {}, "Invalid profile id in prefs key"},
        {"settings.profile.a/b.live.v1", {}, "Invalid profile id in prefs key"},
        {"settings.device.AV.v1", {}, "Unknown prefs key: settings.device.AV.v1"},
        {"settings.device.other.v1", {}, "Unknown prefs key: settings.device.other.v1"},
        {"settings.profile", {}, "Unknown prefs key: settings.profile"},
    };
    for (const auto& c : cases) {
        auto k = classify_prefs_key(c.key);
        if (c.kind) {
            // The ASSERT leaves the test at the first wrong case, so k-> below is reached only
            // with a classified key.
            ASSERT_TRUE(k.ok()) << c.key << ": " << k.error();
            EXPECT_EQ(k->kind, *c.kind) << c.key;
            EXPECT_EQ(k->profile_id, c.id_or_error) << c.key;
        } else {
            ASSERT_FALSE(k.ok()) << c.key;
            EXPECT_EQ(k.error(), c.id_or_error) << c.key;
        }
    }
}

TEST(PrefsKeys, FileNamesStayInsideTheFolder) {
    // Separators and colons become "_" while dots stay. ".." therefore gives "...json", an
    // ordinary name, and "../../etc/x" has no slash left to climb with.
    const std::pair<const char*, const char*> cases[] = {
        {"home.v4:guest", "home.v4_guest.json"}, {"a/b", "a_b.json"},   {"a\\b", "a_b.json"},
        {"a:b", "a_b.json"},                     {"..", "...json"},     {"../../etc/x", ".._.._etc_x.json"},
        {"", ".json"},                           {".", "..json"},
    };
    for (auto [key, name] : cases) EXPECT_EQ(key_file_name(key), name) << key;
    // The explicit length of 5 keeps the NUL inside the key; a plain literal would end at it. NUL
    // and slash each become "_", which gives ".." followed by "__x.json".
    EXPECT_EQ(key_file_name(std::string("..\0/x", 5)), std::string(".._").append("_x.json"));
}

// An empty object comes out as the complete default record of its kind, the same in both modes.
// These defaults are also what a wrongly typed member falls back to, as the rule tables further
// down show.
TEST(PrefsValues, DefaultsOfEveryKind) {
    // PlaylistLive and LiveRecent have nothing but "v" here because their other members are kept
    // as given, with no defaults added.
    const std::pair<K, const char*> cases[] = {
        {K::Catalog, R"({"v":1,"order":[],"hidden":[]})"},
        {K::Content, R"({"v":1,"hideAdult":true,"blockedMovieGenreIds":[],"blockedTvGenreIds":[]})"},
        {K::Live, R"({"v":1,"favoriteCategories":[],"hiddenCategories":[],"favoriteChannelIds":[],"hiddenChannelIds":[]})"},
        {K::PlaylistLive, R"({"v":1})"},
        {K::Playback, R"({"v":1,"autoPlay":true,"selectionMode":"best","filters":[],"removeUnmatched":false,
                          "gateOrder":["playlist","addon"]})"},
        {K::Subtitle, R"({"v":1,"preferredLang":null,"secondaryLang":null,"alwaysOff":false,"loadOnlyPreferred":false,
                          "style":{},"preferredAudioLang":null,"secondaryAudioLang":null,"audioLangMigrated":false,
                          "seriesChoices":[]})"},
        {K::Av, R"({"v":1,"hwdec":"auto","demoteHdr":false,"preferredAudioLang":null,"downmixStereo":false,
                    "amplificationDb":0,"secondaryAudioLang":null,"audioDelays":[],"matchFrameRate":false})"},
        {K::Ui, R"({"v":1,"language":"en","appearance":"dark"})"},
        {K::BrowseSort, R"({"v":1,"sortBy":"popularity.desc"})"},
        {K::LiveSort, R"({"v":1,"categories":"source","channels":"source"})"},
        {K::LiveRecent, R"({"v":1})"},
        {K::PlaylistVod, R"({"v":1,"byPlaylist":{}})"},
    };
    for (auto [kind, expected] : cases) {
        for (bool strict : {false, true}) {
            auto r = normalize_prefs_value(kind, json::object(), strict);
            ASSERT_TRUE(r.ok()) << expected;
            EXPECT_EQ(*r, J(expected));
            // Normalising has to be idempotent: a record that was normalised before a write is
            // normalised again when it is read, and must not drift.
            EXPECT_EQ(*normalize_prefs_value(kind, *r, strict), *r) << "normalising twice changes " << expected;
        }
        // Even null is refused and not taken for an empty record.
        for (const char* not_object : {"[]", "\"x\"", "null", "3"})
            EXPECT_EQ(normalize_prefs_value(kind, J(not_object), true).error(), "Prefs value must be a JSON object");
    }
}

// One member of the normalised record: its expected JSON, or nullptr when it must be absent.
struct MemberCase {
    K kind;
    // Borrowed text: rows built from c_str() need their std::string to live as long as the table.
    const char* input;
    // An empty pointer selects the whole record, so such a row compares all members at once and
    // also catches extra ones.
    const char* path;  // JSON pointer into the result
    // nullptr and "null" differ: the first wants the member missing, the second wants it present
    // with the JSON value null, as for an over-long secondaryLang.
    const char* expected;
};

// Runs one row in lenient mode. An ASSERT here returns from check alone, so the caller's loop goes
// on with the remaining rows.
void check(const MemberCase& c) {
    auto r = normalize_prefs_value(c.kind, J(c.input), false);
    ASSERT_TRUE(r.ok()) << c.input << ": " << r.error();
    json::json_pointer ptr(c.path);
    if (!c.expected) {
        EXPECT_FALSE(r->contains(ptr)) << c.input << " -> " << r->dump();
    } else {
        // at() throws for a missing member, so its presence is settled first. The comparison below
        // treats 5 and 5.0 as equal, and so cannot tell an integer from a float.
        ASSERT_TRUE(r->contains(ptr)) << c.input << " -> " << r->dump();
        EXPECT_EQ(r->at(ptr), J(c.expected)) << c.input << " at " << c.path;
    }
}

// Blocked genres share one limit of three distinct ids across both lists, with movies counted
// first. From movies 28, 12, 16, 35 and TV 16, 99, the first three movies fill the limit and 35 is
// dropped; TV keeps 16, which is already counted, and loses 99. Zero, negative, fractional-typed,
// string and too large ids are skipped without using up a place.
TEST(PrefsValues, ProfileKindRules) {
    // 200 characters of two bytes, 400 bytes in all, to show that shortening text does not split a
    // character.
    std::string two_byte_200;
    for (int i = 0; i < 200; ++i) two_byte_200 += "\xC3\xA9";
    // Builds ["f0",...,"f29"], more filters than are kept: the first 24 stay, so index 23 holds
    // "f23" and index 24 is absent.
    std::string thirty = "[";
    for (int i = 0; i < 30; ++i) thirty += (i ? ",\"f" : "\"f") + std::to_string(i) + "\"";
    thirty += "]";
    const std::string long_list = R"({"order":[")" + two_byte_200 + R"("]})";
    const std::string filters = R"({"filters":)" + thirty + "}";
    // The first 320 bytes are 160 whole characters. An over-long list entry is shortened to that,
    // whereas other over-long texts, such as preferredQuality, are dropped.
    const std::string cut = "[\"" + two_byte_200.substr(0, 320) + "\"]";
    // Unknown members survive at the top level ("note") but not inside style ("other").
    // maxFileSizeMb is tested against its upper bound before rounding: 199999.5 passes and becomes
    // 200000, yet 200000 itself is dropped. Style numbers are rounded and then held in range:
    // sizePercent goes in steps of five, 72 to 70 and 73 to 75, and verticalOffset -25 stops at
    // -20. In seriesChoices a later entry with the same key replaces the earlier one whole and
    // takes the later place, so "a" follows "b" and its "lang" is gone.
    const MemberCase cases[] = {
        {K::Playback, R"({"v":7,"note":{"a":[1]}})", "/v", "1"},
        {K::Playback, R"({"v":7,"note":{"a":[1]}})", "/note", R"({"a":[1]})"},
        {K::Catalog, R"({"order":["  Action\u00a0","", "  ",3,null,"Action","Drama"]})", "/order", R"(["Action","Drama"])"},
        {K::Catalog, long_list.c_str(), "/order", cut.c_str()},
        {K::Catalog, R"({"hidden":"x"})", "/hidden", "[]"},
        {K::Playback, filters.c_str(), "/filters/23", "\"f23\""},
        {K::Playback, filters.c_str(), "/filters/24", nullptr},
        {K::Content, R"({"blockedMovieGenreIds":[28,28,12],"blockedTvGenreIds":[12,16]})", "/blockedMovieGenreIds", "[28,12]"},
        {K::Content, R"({"blockedMovieGenreIds":[28,28,12],"blockedTvGenreIds":[12,16]})", "/blockedTvGenreIds", "[12,16]"},
        {K::Content, R"({"blockedMovieGenreIds":[0,-5,28.0,"28",9223372036854775808,7]})", "/blockedMovieGenreIds", "[7]"},
        {K::Content, R"({"blockedMovieGenreIds":[28,12,16,35],"blockedTvGenreIds":[16,99]})", "/blockedMovieGenreIds", "[28,12,16]"},
        {K::Content, R"({"blockedMovieGenreIds":[28,12,16,35],"blockedTvGenreIds":[16,99]})", "/blockedTvGenreIds", "[16]"},
        {K::Content, R"({"hideAdult":"false"})", "/hideAdult", "true"},
        {K::Content, R"({"hideAdult":false})", "/hideAdult", "false"},
        {K::Playback, R"({"selectionMode":"Manual"})", "/selectionMode", "\"best\""},
        {K::Playback, R"({"selectionMode":"custom"})", "/selectionMode", "\"custom\""},
        {K::Playback, R"({"autoPlay":0})", "/autoPlay", "true"},
        {K::Playback, R"({"removeUnmatched":true})", "/removeUnmatched", "true"},
        {K::Playback, R"({"maxFileSizeMb":0.5})", "/maxFileSizeMb", nullptr},
        {K::Playback, R"({"maxFileSizeMb":1.5})", "/maxFileSizeMb", "2"},
        {K::Playback, R"({"maxFileSizeMb":"100"})", "/maxFileSizeMb", nullptr},
        {K::Playback, R"({"maxFileSizeMb":199999.5})", "/maxFileSizeMb", "200000"},
        {K::Playback, R"({"maxFileSizeMb":200000})", "/maxFileSizeMb", nullptr},
        {K::Playback, R"({"gateOrder":["addon"]})", "/gateOrder", R"(["addon","playlist"])"},
        {K::Playback, R"({"gateOrder":["x","playlist","playlist"]})", "/gateOrder", R"(["playlist","addon"])"},
        {K::Playback, R"({"gateOrder":"addon"})", "/gateOrder", R"(["playlist","addon"])"},
        {K::Playback, R"({"preferredQuality":"  1080p "})", "/preferredQuality", "\"1080p\""},
        {K::Playback, R"({"preferredQuality":"123456789012345678901234567890123"})", "/preferredQuality", nullptr},
        {K::Subtitle, R"({"preferredLang":" fr "})", "/preferredLang", "\"fr\""},
        {K::Subtitle, R"({"secondaryLang":"12345678901234567"})", "/secondaryLang", "null"},
        {K::Subtitle, R"({"preferredAudioLang":5})", "/preferredAudioLang", "null"},
        {K::Subtitle, R"({"alwaysOff":"yes","audioLangMigrated":true})", "/audioLangMigrated", "true"},
        {K::Subtitle, R"({"style":{"size":11.4}})", "/style/size", "12"},
        {K::Subtitle, R"({"style":{"size":100}})", "/style/size", "96"},
        {K::Subtitle, R"({"style":{"size":"20"}})", "/style/size", nullptr},
        {K::Subtitle, R"({"style":{"sizePercent":72}})", "/style/sizePercent", "70"},
        {K::Subtitle, R"({"style":{"sizePercent":73}})", "/style/sizePercent", "75"},
        {K::Subtitle, R"({"style":{"sizePercent":12.5}})", "/style/sizePercent", "50"},
        {K::Subtitle, R"({"style":{"verticalOffset":-25}})", "/style/verticalOffset", "-20"},
        {K::Subtitle, R"({"style":{"font":"123456789012345678901234567890123456789012345678901234567890123456789012345678901"}})",
         "/style/font", nullptr},
        {K::Subtitle, R"({"style":{"bold":true,"italic":"no","color":" #fff ","other":1}})", "/style",
         R"({"bold":true,"color":"#fff"})"},
        {K::Subtitle, R"({"style":[1]})", "/style", "{}"},
        {K::Subtitle, R"({"seriesChoices":[{"key":"a","lang":"fr"},{"key":"b"},{"key":"a","off":true,"x":1},
                                            {"key":"c..d"},{"key":" "},"e"]})",
         "/seriesChoices", R"([{"key":"b","off":false},{"key":"a","off":true}])"},
        {K::PlaylistLive, R"({"anything":[1,{"x":null}],"v":"old"})", "", R"({"anything":[1,{"x":null}],"v":1})"},
        {K::Live, R"({"favoriteChannelIds":[" c1","c1","c2"]})", "/favoriteChannelIds", R"(["c1","c2"])"},
    };
    for (const auto& c : cases) check(c);

    // 85 choices, k0 to k84, against a limit of 80. The oldest five go, so the list starts at k5;
    // filters, in contrast, lose their tail.
    std::string many = R"({"seriesChoices":[)";
    for (int i = 0; i < 85; ++i) many += (i ? ",{\"key\":\"k" : "{\"key\":\"k") + std::to_string(i) + "\"}";
    many += "]}";
    auto r = normalize_prefs_value(K::Subtitle, J(many.c_str()), false);
    ASSERT_EQ(r->at("seriesChoices").size(), 80u);
    EXPECT_EQ(r->at("seriesChoices")[0]["key"], "k5");
}

TEST(PrefsValues, ValuesNestedDeeperThanTheLimitAreRefused) {
    // Wraps 0 in the given number of arrays and hangs the result under a member the Ui kind does
    // not know. Such members are kept, so they count towards the depth as well.
    auto nested = [](int depth) {
        json v = 0;
        for (int i = 0; i < depth; ++i) {
            // Moving the inner value outwards avoids copying the whole nest at each step, which
            // matters at 20000 levels.
            json outer = json::array();
            outer.push_back(std::move(v));
            v = std::move(outer);
        }
        json value = json::object();
        value["extra"] = std::move(v);
        return value;
    };
    // With the enclosing object the two values are 101 and 20001 levels deep, on either side of
    // the 128 named in the message. The deep one must come back as an error result.
    EXPECT_TRUE(normalize_prefs_value(PrefsKind::Ui, nested(100), false).ok());
    EXPECT_EQ(normalize_prefs_value(PrefsKind::Ui, nested(20000), false).error(), "JSON nested deeper than 128 levels");
}

TEST(PrefsValues, StrictModeRefusesMoreThanThreeGenres) {
    // The lists hold five entries but four distinct ids, 1 to 4, which is one too many.
    json four = J(R"({"blockedMovieGenreIds":[1,2],"blockedTvGenreIds":[2,3,4]})");
    EXPECT_EQ(normalize_prefs_value(K::Content, four, true).error(), "At most 3 blocked genres");
    // Lenient mode counts 1 and 2 from the movies; in the TV list 2 is already counted, 3 takes
    // the last place and 4 is dropped.
    auto lenient = normalize_prefs_value(K::Content, four, false);
    ASSERT_TRUE(lenient.ok());
    EXPECT_EQ(lenient->at("blockedTvGenreIds"), J("[2,3]"));
    // Four entries but three distinct ids: the shared 2 counts once, so strict mode accepts.
    json three = J(R"({"blockedMovieGenreIds":[1,2],"blockedTvGenreIds":[2,3]})");
    EXPECT_TRUE(normalize_prefs_value(K::Content, three, true).ok());
}

TEST(PrefsValues, StrictModeRefusesPlaylistEntriesTheStoreCannotKeep) {
    // Names that are no playlist name, or values that are no object, do not count.
    auto record_of = [](int playlists) {
        // Holds two entries that must not count plus the asked number of real ones, named "1", "2"
        // and so on.
        json v = json::object();
        v["byPlaylist"]["a.b"] = json::object();
        v["byPlaylist"]["a0"] = json::array();
        for (int i = 1; i <= playlists; ++i) v["byPlaylist"][std::to_string(i)]["favoriteMovieIds"] = json::array({"m"});
        return v;
    };
    // Ten members go in, eight of them real playlists, so strict mode accepts and the other two
    // vanish.
    auto eight = normalize_prefs_value(K::PlaylistVod, record_of(8), true);
    ASSERT_TRUE(eight.ok()) << eight.error();
    EXPECT_EQ(eight->at("byPlaylist").size(), 8u);
    // A ninth playlist: "9" sorts last and would not be kept, "10" sorts second and would put
    // out "8"; either way the write is refused rather than stored without a word.
    EXPECT_EQ(normalize_prefs_value(K::PlaylistVod, record_of(9), true).error(),
              "On-demand favourites are kept for at most 8 playlists");
    EXPECT_EQ(normalize_prefs_value(K::PlaylistVod, record_of(10), true).error(),
              "On-demand favourites are kept for at most 8 playlists");
    // Reading keeps the first eight names in text order: 1, 10, 2, 3, 4, 5, 6, 7. So "10" stays
    // while "8" and "9" are dropped.
    auto read = normalize_prefs_value(K::PlaylistVod, record_of(10), false);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->at("byPlaylist").size(), 8u);
    EXPECT_TRUE(read->at("byPlaylist").contains("10"));
    EXPECT_FALSE(read->at("byPlaylist").contains("9"));
}

TEST(PrefsValues, DeviceKindRules) {
    // 25 routes, r0 to r24, with room for 20. The latest are kept, so r5 comes first and index 20
    // is absent.
    std::string routes = R"({"audioDelays":[)";
    for (int i = 0; i < 25; ++i) routes += (i ? ",{\"route\":\"r" : "{\"route\":\"r") + std::to_string(i) + "\",\"seconds\":1}";
    routes += "]}";
    std::string playlists = R"({"byPlaylist":{)";
    // Names are written from p9 down to p0, yet p0 to p7 are kept: name order decides, not input
    // order. The trailing comma is needed because more members follow.
    for (int i = 9; i >= 0; --i) playlists += "\"p" + std::to_string(i) + "\":{},";
    // "a.b" and "a0" sort before p0 but are invalid; if they took places, p7 would fall out.
    playlists += R"("a.b":{},"a0":[],"zz":{"movieCategories":[" A","A","B "],"extra":1}}})";
    // Exactly at and one over the length limit. An over-long channel id is dropped, not shortened,
    // since a cut id would no longer match its channel.
    const std::string lid160(160, 'c'), lid161(161, 'c');
    const std::string lid_ok = R"({"lastChannelId":")" + lid160 + "\"}";
    const std::string lid_long = R"({"lastChannelId":")" + lid161 + "\"}";
    const std::string lid_expected = "\"" + lid160 + "\"";
    // hwdec "no" is read as "off", and unknown spellings, "NO" included, become "auto". Delays are
    // rounded to tenths, so -0.25 becomes -0.3, and held within -5 to 5. Routes are trimmed before
    // they are compared: " hdmi " and the later "hdmi" are one route, and the later entry wins and
    // stands last. Entries without a numeric "seconds" are dropped.
    const MemberCase cases[] = {
        {K::Av, R"({"hwdec":"no"})", "/hwdec", "\"off\""},
        {K::Av, R"({"hwdec":"off"})", "/hwdec", "\"off\""},
        {K::Av, R"({"hwdec":"auto-safe"})", "/hwdec", "\"auto\""},
        {K::Av, R"({"hwdec":"NO"})", "/hwdec", "\"auto\""},
        {K::Av, R"({"hwdec":1})", "/hwdec", "\"auto\""},
        {K::Av, R"({"amplificationDb":2.5})", "/amplificationDb", "3"},
        {K::Av, R"({"amplificationDb":-1})", "/amplificationDb", "0"},
        {K::Av, R"({"amplificationDb":7})", "/amplificationDb", "5"},
        {K::Av, R"({"amplificationDb":"3"})", "/amplificationDb", "0"},
        {K::Av, R"({"audioDelays":[{"route":" hdmi ","seconds":0.25},{"route":"b","seconds":-0.25},
                                    {"route":"c","seconds":12},{"route":"d","seconds":-9},{"route":"e"},
                                    {"route":"f","seconds":"1"},{"route":"hdmi","seconds":2}]})",
         "/audioDelays",
         R"([{"route":"b","seconds":-0.3},{"route":"c","seconds":5.0},{"route":"d","seconds":-5.0},
             {"route":"hdmi","seconds":2.0}])"},
        {K::Av, routes.c_str(), "/audioDelays/0/route", "\"r5\""},
        {K::Av, routes.c_str(), "/audioDelays/20", nullptr},
        {K::Ui, R"({"language":" de "})", "/language", "\"de\""},
        {K::Ui, R"({"language":"12345678901234567890"})", "/language", "\"en\""},
        {K::Ui, R"({"appearance":"light"})", "/appearance", "\"dark\""},
        {K::BrowseSort, R"({"sortBy":"vote_average.desc"})", "/sortBy", "\"vote_average.desc\""},
        {K::BrowseSort, R"({"sortBy":"title.asc"})", "/sortBy", "\"popularity.desc\""},
        {K::LiveSort, R"({"categories":"AZ","channels":"az"})", "/categories", "\"source\""},
        {K::LiveSort, R"({"categories":"AZ","channels":"az"})", "/channels", "\"az\""},
        {K::LiveSort, lid_ok.c_str(), "/lastChannelId", lid_expected.c_str()},
        {K::LiveSort, lid_long.c_str(), "/lastChannelId", nullptr},
        {K::LiveSort, R"({"lastChannelId":"   "})", "/lastChannelId", nullptr},
        {K::LiveRecent, R"({"recent":["x"]})", "", R"({"recent":["x"],"v":1})"},
        {K::PlaylistVod, playlists.c_str(), "/byPlaylist/p7", R"({"movieCategories":[],"seriesCategories":[],
                                                                "favoriteMovieIds":[],"favoriteSeriesIds":[]})"},
        {K::PlaylistVod, playlists.c_str(), "/byPlaylist/p8", nullptr},
        {K::PlaylistVod, R"({"byPlaylist":{"a.b":{},"a0":[],"zz":{"movieCategories":[" A","A","B "],"extra":1}}})",
         "/byPlaylist", R"({"zz":{"movieCategories":["A","B"],"seriesCategories":[],"favoriteMovieIds":[],
                              "favoriteSeriesIds":[]}})"},
    };
    for (const auto& c : cases) check(c);
    auto av = normalize_prefs_value(K::Av, J(R"({"audioDelays":[{"route":"x","seconds":2}]})"), false);
    // The integer 2 has to become a float. This needs its own check because JSON equality holds
    // between 2 and 2.0.
    EXPECT_TRUE(av->at("/audioDelays/0/seconds"_json_pointer).is_number_float());
}

// Gives file tests an empty prefs folder and an empty cache folder below a temporary home.
class PrefsFiles : public ::testing::Test {
protected:
    // Must be declared before the two paths, whose initialisers call home.root().
    TempHome home;
    fs::path prefs = home.root() / "data" / "prefs";
    fs::path cache = home.root() / "data" / "cache";
    // A fatal failure in SetUp keeps the test body from running, so no test starts without its
    // folders.
    void SetUp() override {
        ASSERT_TRUE(ensure_dir(prefs).ok());
        ASSERT_TRUE(ensure_dir(cache).ok());
    }
    // Writes raw text past prefs_write, so that tests can plant broken JSON and non-objects. The
    // key goes into the file name unchanged, which suits the keys used here as they have no
    // separators.
    void put(const fs::path& dir, const std::string& key, const std::string& text) {
        ASSERT_TRUE(write_file_atomic(dir / (key + ".json"), text).ok());
    }
};

TEST_F(PrefsFiles, WritesTheFileFormatAndReadsItBack) {
    const std::string key = "settings.profileDevice.p1.playback.v1";
    auto record = normalize_prefs_value(K::Playback, json::object(), true);
    ASSERT_TRUE(prefs_write(prefs, key, *record).ok());
    // The exact bytes matter: members sorted by name, two spaces of indent and no newline at the
    // end.
    EXPECT_EQ(*read_file(prefs / (key + ".json")),
              "{\n  \"autoPlay\": true,\n  \"filters\": [],\n  \"gateOrder\": [\n    \"playlist\",\n    \"addon\"\n  ],\n"
              "  \"removeUnmatched\": false,\n  \"selectionMode\": \"best\",\n  \"v\": 1\n}");
    auto back = prefs_read(prefs, cache, key);
    ASSERT_TRUE(back.ok() && back->has_value());
    EXPECT_EQ(**back, *record);

    // The escapes sit in a raw string, so the JSON parser resolves them: the unknown member is
    // named é and its value holds é, a quote and a newline.
    auto av = normalize_prefs_value(K::Av, J(R"({"audioDelays":[{"route":"r","seconds":0.3}],"\u00e9":"\u00e9\"\n"})"), true);
    ASSERT_TRUE(prefs_write(prefs, "settings.device.av.v1", *av).ok());
    std::string text = *read_file(prefs / "settings.device.av.v1.json");
    // The delay must be printed in its short form, without digits from binary rounding.
    EXPECT_NE(text.find("\"seconds\": 0.3\n"), std::string::npos) << text;
    // é is written as plain UTF-8, while quote and newline are escaped. The name sorts after the
    // ASCII names, so the closing brace follows it directly.
    EXPECT_NE(text.find("\"\xC3\xA9\": \"\xC3\xA9\\\"\\n\"\n}"), std::string::npos) << text;
}

TEST_F(PrefsFiles, ReadsOlderCopiesFromTheCacheFolder) {
    const std::string playback = "settings.profileDevice.p1.playback.v1";
    // "settings.autoPlay" holding a boolean becomes {"autoPlay": b} and moves into the store.
    put(cache, "settings.autoPlay", "false");
    auto r = prefs_read(prefs, cache, playback);
    ASSERT_TRUE(r.ok() && r->has_value()) << r.error();
    EXPECT_EQ((**r)["autoPlay"], false);
    // The read itself writes the converted record to the prefs folder and leaves the old file
    // where it was.
    EXPECT_TRUE(fs::exists(prefs / (playback + ".json")));
    EXPECT_TRUE(fs::exists(cache / "settings.autoPlay.json"));

    // A copy under the same key wins over "settings.autoPlay".
    const std::string p2 = "settings.profileDevice.p2.playback.v1";
    put(cache, p2, R"({"autoPlay":true,"selectionMode":"manual"})");
    // "settings.autoPlay" still holds false at this point, so both sources exist and the order
    // between them is really tested.
    EXPECT_EQ((**prefs_read(prefs, cache, p2))["selectionMode"], "manual");

    // A string in "settings.autoPlay" is no copy: nothing answered, nothing written.
    put(cache, "settings.autoPlay", "\"off\"");
    const std::string p3 = "settings.profileDevice.p3.playback.v1";
    auto none = prefs_read(prefs, cache, p3);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());
    EXPECT_FALSE(fs::exists(prefs / (p3 + ".json")));

    // A catalog reads the profile's "homeCatalog" copy; a live key has no older copy.
    put(cache, "settings.profileDevice.p1.homeCatalog.v1", R"({"order":["a"]})");
    // The older copy lies under the profileDevice prefix, although the catalog key itself uses
    // profile.
    EXPECT_EQ((**prefs_read(prefs, cache, "settings.profile.p1.catalog.v1"))["order"], J(R"(["a"])"));
    put(cache, "settings.profile.p1.live.v1", R"({"hiddenCategories":["x"]})");
    EXPECT_FALSE(prefs_read(prefs, cache, "settings.profile.p1.live.v1")->has_value());

    put(cache, "settings.device.ui.v1", "{broken");
    // rfind with position 0 tests for a prefix; the rest of the message is the parser's own text.
    // Unlike the string in "settings.autoPlay", a broken copy is an error and not an absent
    // record.
    EXPECT_EQ(prefs_read(prefs, cache, "settings.device.ui.v1").error().rfind("Legacy prefs are not valid JSON: ", 0), 0u);
    put(cache, "settings.device.av.v1", "[1]");
    EXPECT_EQ(prefs_read(prefs, cache, "settings.device.av.v1").error(), "Prefs value must be a JSON object");
}

TEST_F(PrefsFiles, StoredFileErrorsDoNotFallBackToCopies) {
    const std::string key = "settings.device.ui.v1";
    // A good copy is planted on purpose: if a bad stored file led to the cache, the reads below
    // would succeed with "de" and hide the damage.
    put(cache, key, R"({"language":"de"})");
    put(prefs, key, "[1,2]");
    EXPECT_EQ(prefs_read(prefs, cache, key).error(), "Prefs value must be a JSON object");
    put(prefs, key, "{\"language\":");
    auto broken = prefs_read(prefs, cache, key);
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().rfind("Prefs file is not valid JSON: ", 0), 0u);
    EXPECT_NE(broken.error().find("line 1"), std::string::npos) << broken.error();
    // A known key with no file in either folder is a success without a value; an unknown key is an
    // error.
    EXPECT_FALSE(prefs_read(prefs, cache, "settings.device.av.v1")->has_value());
    EXPECT_EQ(prefs_read(prefs, cache, "settings.device.x.v1").error(), "Unknown prefs key: settings.device.x.v1");
}

TEST_F(PrefsFiles, ConcurrentWritesOfOneKeyNeverTearTheFile) {
    const std::string key = "settings.device.playlistVod.v1";
    // Fills the record with a letter of its own per writer, 'a' to 'd', so a mixture of two writes
    // equals none of the four. It is returned normalised to be comparable with what prefs_read
    // gives. Eight playlists are the most that strict mode accepts, so the result can be
    // dereferenced.
    auto record_of = [](int w) {
        json v = json::object();
        for (int i = 0; i < 8; ++i)
            v["byPlaylist"]["p" + std::to_string(i)]["movieCategories"] =
                json::array({std::string(100 + w * 50, static_cast<char>('a' + w))});
        return *normalize_prefs_value(K::PlaylistVod, v, true);
    };
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    // Written before the reader starts, because the reader counts a missing record as bad.
    ASSERT_TRUE(prefs_write(prefs, key, record_of(0)).ok());
    std::thread reader([&] {
        while (!stop) {
            auto r = prefs_read(prefs, cache, key);
            // Stays false for a failed read, an absent record and a mixed one alike.
            bool whole = false;
            if (r.ok() && r->has_value())
                for (int w = 0; w < 4; ++w) whole = whole || **r == record_of(w);
            if (!whole) ++bad;
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < 40; ++i)
                if (!prefs_write(prefs, key, record_of(w)).ok()) ++bad;
        });
    for (auto& t : writers) t.join();
    // The reader runs until stop is set, so this has to come after the writers are joined, to
    // cover all their writes, and before the reader's join, which would otherwise never return.
    stop = true;
    reader.join();
    EXPECT_EQ(bad, 0);
    // Any file a write used on the way must be gone by now; one left behind under another
    // extension fails here.
    for (const auto& e : fs::directory_iterator(prefs)) EXPECT_EQ(e.path().extension(), ".json") << e.path();
}

}  // namespace
}  // namespace brivanta::store
