/*
 * Covers how the home feed is put together: personal rows from the cloud account first, then the
 * TMDB rails, then rows from add-ons. home_fetch answers as long as one row has something to show
 * and uses flags to tell the page what it got, while home_fetch_hero loads just one rail. The
 * fixture's helpers fill the fakes with working replies, and a test then overrides single paths
 * before it fetches.
 */
#include "catalog/home.h"

#include <gtest/gtest.h>

#include "catalog_fixture.h"
#include "fakes/fake_addons.h"

namespace brivanta::catalog {
namespace {

using testing::FakeAddonServer;
using testing::FakeReply;
using testing::tmdb_page;
using testing::tmdb_result;

// The order matches the row ids expected below. The first entry has to stay the trending movies,
// because one test fails every rail from index 1 on.
const char* kRailPaths[] = {"trending/movie/day", "trending/tv/day", "movie/now_playing",
                            "tv/airing_today",    "movie/top_rated", "tv/top_rated"};

class Home : public testing::CatalogTest {
protected:
    void all_rails(int cards) {
        json results = json::array();
        // Genre 16 is kid-safe for movies and TV, so the same cards also survive the filter of a
        // kids profile.
        for (int i = 1; i <= cards; ++i) results.push_back(tmdb_result(i, "R", {{"genre_ids", {16}}}));
        for (const char* p : kRailPaths) tmdb.reply(p, tmdb_page(results));
        tmdb.reply("discover/movie", tmdb_page(results));
        tmdb.reply("discover/tv", tmdb_page(results));
    }
    std::vector<std::string> row_ids(const HomeFeed& f) {
        std::vector<std::string> ids;
        for (auto& r : f.rows) ids.push_back(r.id);
        return ids;
    }
    // Each source gets one title with its own id and its own record shape, so each of the three
    // personal rows has exactly one card to show.
    void personal_sources() {
        account([](testing::CloudAccount& a) {
            a.histories = json::array({{{"item", {{"id", 11}, {"poster", "https://p"}}}, {"progress", 30}}});
            a.watched = json::array({{{"ids", {{"tmdb", 12}}}, {"poster", "https://w"}}});
        });
        catalog.set_watchlist(json::array({{{"item", {{"id", 13}, {"poster", "https://l"}}}}}));
    }
};

TEST_F(Home, SignedOutGetsTheTmdbRailsOnly) {
    all_rails(25);
    auto feed = home_fetch(*client);
    ASSERT_TRUE(feed.ok()) << feed.error();
    EXPECT_EQ(row_ids(*feed), (std::vector<std::string>{"provider:trending_movie", "provider:trending_tv",
                                                        "provider:now_playing", "provider:airing_today",
                                                        "provider:top_rated_movie", "provider:top_rated_tv"}));
    // Each rail offers 25 titles, and a row holds at most 20.
    EXPECT_EQ(feed->rows[0].items.size(), 20u);
    EXPECT_FALSE(feed->partial);
    EXPECT_TRUE(feed->has_tmdb);
    EXPECT_FALSE(feed->has_continue_watching);
    EXPECT_EQ(cloud.requests().size(), 0u);
    ordered_json j = to_json(*feed);
    EXPECT_TRUE(j["fetchedAt"].is_string());
    // Joining the keys in the order they are written checks the order of members as well as their
    // names.
    std::string keys;
    for (auto& [k, v] : j.items()) keys += k + ",";
    EXPECT_EQ(keys, "fetchedAt,rows,partial,hasContinueWatching,hasTmdb,");
}

TEST_F(Home, PersonalTmdbAndAddonRowsInOrderWithFlags) {
    sign_in();
    personal_sources();
    all_rails(3);
    // Starting at 1 leaves only the trending movies working. One good rail is enough: the failed
    // ones lose their rows but do not mark the feed partial.
    for (int i = 1; i < 6; ++i) tmdb.reply(kRailPaths[i], json::object(), 500);  // five rails fail
    FakeAddonServer hub;
    hub.set_manifest({{"name", "Hub"}, {"catalogs", {{{"type", "movie"}, {"id", "top"}}}}});
    hub.set("/catalog/movie/top.json", FakeAddonServer::metas(2));
    account([&](testing::CloudAccount& a) { a.thirdparties = json::array({{{"manifest", hub.manifest_url()}}}); });

    auto feed = home_fetch(*client);
    ASSERT_TRUE(feed.ok()) << feed.error();
    EXPECT_EQ(row_ids(*feed), (std::vector<std::string>{"system:continue_watching", "system:watchlist", "system:watched",
                                                        "provider:trending_movie", "addon:hub-hub-movie-top"}));
    EXPECT_FALSE(feed->partial);
    EXPECT_TRUE(feed->has_continue_watching);
    EXPECT_TRUE(feed->has_tmdb);

    // No key and a failing watchlist: still an answer, now partial; add-on failures never are.
    client->tmdb_key.reset();
    cloud.script("GET", "/api/v2/sync/watchlists", FakeReply::refused(500, "down"));
    hub.set("/catalog/movie/top.json", json::object(), 500);
    auto partial = home_fetch(*client);
    ASSERT_TRUE(partial.ok());
    EXPECT_EQ(row_ids(*partial), (std::vector<std::string>{"system:continue_watching", "system:watched"}));
    EXPECT_TRUE(partial->partial);
    EXPECT_FALSE(partial->has_tmdb);
}

TEST_F(Home, AnExpiredTokenIsRenewedOnceForAllPersonalReads) {
    auto t = sign_in();
    personal_sources();
    client->tmdb_key.reset();
    // Three personal reads meet the expired token, yet one renewal has to serve them all; a
    // renewal for each read would raise the count below.
    cloud.revoke_access(t.access_token);
    auto feed = home_fetch(*client);
    ASSERT_TRUE(feed.ok()) << feed.error();
    EXPECT_EQ(feed->rows.size(), 3u);
    EXPECT_EQ(cloud.count("POST", "/api/v2/refresh"), 1u);
}

TEST_F(Home, KidsProfilesGetDiscoverRailsUnderTheSameIds) {
    // A kids profile saved without signing in still switches the filter on, and no cloud request
    // is made for it.
    store::StoredSession guest_kid;
    guest_kid.profile_id = "guest_kid";
    guest_kid.is_kid_profile = true;
    save_session(guest_kid);
    all_rails(2);
    // This has to follow all_rails, whose reply for the same path it replaces. The second title
    // has the blocked genre 27 next to the kid-safe 16, so one card is left.
    tmdb.reply("discover/movie", tmdb_page({tmdb_result(1, "Kid", {{"genre_ids", {16}}}),
                                            tmdb_result(2, "Scary", {{"genre_ids", {27, 16}}})}));
    auto feed = home_fetch(*client);
    ASSERT_TRUE(feed.ok()) << feed.error();
    EXPECT_EQ(feed->rows.size(), 6u);
    EXPECT_EQ(feed->rows[0].id, "provider:trending_movie");
    EXPECT_EQ(feed->rows[0].title, "Trending Movies");
    EXPECT_EQ(feed->rows[0].items.size(), 1u);
    EXPECT_TRUE(tmdb.requests_for("trending/movie/day").empty());
    // Several TV rails may use the discover path, so a match in any one of the requests is enough.
    bool without_horror = false;
    for (auto& r : tmdb.requests_for("discover/tv"))
        without_horror |= r.target.find("&with_genres=16|10751|10762&without_genres=27") != std::string::npos;
    EXPECT_TRUE(without_horror);
    EXPECT_EQ(cloud.requests().size(), 0u);
}

TEST_F(Home, NoRowsAtAll) {
    client->tmdb_key.reset();
    EXPECT_EQ(home_fetch(*client).error(),
              "Home has no rows — sign in + select profile for personal rows, or set TMDB key");
    client->tmdb_key = testing::kTmdbKey;
    // With the key back, the rails do answer, but only with adult titles. The default filter
    // removes them, empty rails make no rows, and the same error results.
    for (const char* p : kRailPaths) tmdb.reply(p, tmdb_page({tmdb_result(1, "A", {{"adult", true}})}));
    EXPECT_EQ(home_fetch(*client).error(),
              "Home has no rows — sign in + select profile for personal rows, or set TMDB key");
}

TEST_F(Home, HeroIsTheTrendingRailAlone) {
    json results = json::array();
    for (int i = 1; i <= 25; ++i) results.push_back(tmdb_result(i));
    tmdb.reply("trending/movie/day", tmdb_page(results));
    auto hero = home_fetch_hero(*client);
    ASSERT_TRUE(hero.ok()) << hero.error();
    EXPECT_EQ(hero->rows.size(), 1u);
    EXPECT_EQ(hero->rows[0].items.size(), 20u);
    // The hero feed is marked partial even though nothing failed, since it holds one row of a
    // larger page.
    EXPECT_TRUE(hero->partial);
    EXPECT_TRUE(hero->has_tmdb);
    EXPECT_FALSE(hero->has_continue_watching);
    EXPECT_EQ(tmdb.requests()[0].target, "trending/movie/day?api_key=KEY123secret&language=en-US&page=1");

    sign_in_kids();
    // A results member that is no list counts as no cards, which for the hero is an error and not
    // an empty feed.
    tmdb.reply("discover/movie", {{"results", "not a list"}});
    EXPECT_EQ(home_fetch_hero(*client).error(), "TMDB hero rail is empty");
    // The last request is read because the earlier trending request is still recorded. The kids
    // rules appear twice in it: as kid-safe genres to include and as blocked genres 27 and 53 to
    // leave out.
    EXPECT_EQ(tmdb.requests().back().target,
              "discover/movie?api_key=KEY123secret&language=en-US&page=1&sort_by=popularity.desc&include_adult=false"
              "&certification_country=US&certification.lte=PG&with_genres=16|10751&without_genres=27,53");
    client->tmdb_key.reset();
    EXPECT_EQ(home_fetch_hero(*client).error(), "TMDB key missing");
}

}  // namespace
}  // namespace brivanta::catalog
