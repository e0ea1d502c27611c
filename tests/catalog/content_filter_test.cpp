/*
 * Covers the filter that keeps adult, blocked-genre and kids-unsuitable titles out of results,
 * from the stored preference through to the query text. A JSON value and a kids flag become a
 * ContentFilter, and load_content_filter takes both from the saved session and that profile's
 * preference entry. passes_content_filter then judges single results with it, while
 * append_kids_filter and without_genres_param express similar limits as URL parameters. Most tests
 * drive pure functions; only the loading test needs a temporary home.
 */
#include "catalog/content_filter.h"

#include <gtest/gtest.h>

#include "app/setup.h"
#include "platform/folders.h"
#include "store/prefs.h"
#include "store/vault.h"
#include "support/test_support.h"

namespace brivanta::catalog {
namespace {

using testing::ScopedEnv;
using testing::TempHome;
using Ids = std::vector<int64_t>;

// The kids flag forces adult titles to stay hidden and blocks 27 and 53 for movies and 27 for TV.
// Added genres go after the stored ones without duplicates, so a stored {53} becomes {53, 27}.
TEST(ContentFilter, StoredValuesAndTheKidsRule) {
    struct Case {
        const char* name;
        json stored;
        bool kids;
        ContentFilter want;
    };
    // Unusable values fall back one by one: "no" for hideAdult leaves the default true, and 0, -5,
    // 2.5 and "27" drop out of a list that keeps 18 and 99.
    std::vector<Case> cases = {
        {"nothing stored", nullptr, false, {true, {}, {}, false}},
        {"as stored", {{"hideAdult", false}, {"blockedMovieGenreIds", {18, 36}}, {"blockedTvGenreIds", {10765}}},
         false, {false, {18, 36}, {10765}, false}},
        {"hideAdult not a boolean", {{"hideAdult", "no"}}, false, {true, {}, {}, false}},
        {"only positive integers", json::parse(R"({"blockedMovieGenreIds": [18, 0, -5, 2.5, "27", 99]})"), false,
         {true, {18, 99}, {}, false}},
        {"kids genres appended after stored ones", {{"hideAdult", false}, {"blockedMovieGenreIds", {53}}}, true,
         {true, {53, 27}, {27}, true}},
        {"kids without a record", nullptr, true, {true, {27, 53}, {27}, true}},
        {"an array is no record", json::array({1, 2}), true, {true, {27, 53}, {27}, true}},
    };
    for (const auto& c : cases) EXPECT_EQ(content_filter_from_value(c.stored, c.kids), c.want) << c.name;
}

TEST(ContentFilter, LoadsTheSignedInProfilesPreference) {
    TempHome home;
    ScopedEnv keyfile{"BRIVANTA_PROTECT_KEYFILE_ONLY", "1"};
    EXPECT_EQ(load_content_filter(), (ContentFilter{true, {}, {}, false}));

    store::StoredSession s;
    // The id is trimmed and its '/' and ':' become '_' before it forms the preference name, hence
    // a_b_c in the entry written below.
    s.profile_id = " a/b:c ";
    s.is_kid_profile = true;
    ASSERT_TRUE(store::save_session(s).ok());
    json stored = {{"v", 1}, {"hideAdult", false}, {"blockedMovieGenreIds", {18}}, {"blockedTvGenreIds", json::array()}};
    ASSERT_TRUE(store::prefs_write(*platform::prefs_dir(), "settings.profile.a_b_c.content.v1", stored).ok());
    EXPECT_EQ(load_content_filter(), (ContentFilter{true, {18, 27, 53}, {27}, true}));

    // The same entry now gives its own values again, so the kids additions exist only in the
    // loaded filter.
    s.is_kid_profile = false;
    ASSERT_TRUE(store::save_session(s).ok());
    EXPECT_EQ(load_content_filter(), (ContentFilter{false, {18}, {}, false}));

    // A blank id selects no entry, and the defaults return.
    s.profile_id = "   ";
    ASSERT_TRUE(store::save_session(s).ok());
    EXPECT_EQ(load_content_filter(), (ContentFilter{true, {}, {}, false}));
}

TEST(ContentFilter, PerResultRules) {
    ContentFilter adult{true, {18}, {10765}, false};
    ContentFilter open{false, {}, {}, false};
    ContentFilter kids = content_filter_from_value(nullptr, true);
    struct Case {
        const char* name;
        json result;
        std::string media;
        const ContentFilter* filter;
        bool pass;
    };
    // For kids, a blocked genre outweighs a kid-safe one, so {16, 27} fails. A list with genres
    // needs a kid-safe one, but an empty list passes, and so does {"16"}, whose text entry does
    // not count as a genre.
    std::vector<Case> cases = {
        {"adult flag hidden", {{"adult", true}}, "movie", &adult, false},
        {"adult flag shown when allowed", {{"adult", true}}, "movie", &open, true},
        {"kids: adult word in title", {{"title", "XXX Party"}, {"genre_ids", {16}}}, "movie", &kids, false},
        {"kids: name when no title", {{"name", "hentai"}}, "tv", &kids, false},
        {"kids: horror with animation", {{"genre_ids", {16, 27}}}, "movie", &kids, false},
        {"kids: no kid-safe genre", {{"genre_ids", {35}}}, "movie", &kids, false},
        {"kids: empty genres pass", {{"genre_ids", json::array()}}, "movie", &kids, true},
        {"kids: tv kids genre", {{"genre_ids", {10762}}}, "tv", &kids, true},
        {"kids: 10762 is not kid-safe for movies", {{"genre_ids", {10762}}}, "movie", &kids, false},
        {"kids: only non-integer genres", {{"genre_ids", {"16"}}}, "movie", &kids, true},
        {"blocked movie genre", {{"genre_ids", {18}}}, "movie", &adult, false},
        {"movie block does not touch tv", {{"genre_ids", {18}}}, "tv", &adult, true},
        {"other media word checks both", {{"genre_ids", {10765}}}, "person", &adult, false},
        {"not an object", json::array(), "movie", &kids, true},
    };
    for (const auto& c : cases) EXPECT_EQ(passes_content_filter(c.result, c.media, *c.filter), c.pass) << c.name;
}

TEST(ContentFilter, DiscoverQueryParts) {
    std::string q = "discover/movie?page=1";
    append_kids_filter(q, "movie");
    EXPECT_EQ(q, "discover/movie?page=1&include_adult=false&certification_country=US&certification.lte=PG"
                 "&with_genres=16|10751");
    // An include_adult already in the query is left as it is, even when true, and is not added
    // twice.
    q = "x?include_adult=true";
    append_kids_filter(q, "tv");
    EXPECT_EQ(q, "x?include_adult=true&certification_country=US&certification.lte=TV-G&with_genres=16|10751|10762");
    q = "x";
    append_kids_filter(q, "person");
    EXPECT_EQ(q, "x&include_adult=false");
    EXPECT_EQ(without_genres_param({}), "");
    EXPECT_EQ(without_genres_param({27, 53}), "&without_genres=27,53");
}

}  // namespace
}  // namespace brivanta::catalog
