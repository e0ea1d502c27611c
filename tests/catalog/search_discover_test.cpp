/*
 * Runs search, discover and the genre lists against a fake TMDB and checks both ends: the exact
 * request target and the exact JSON answered. Targets are compared as whole text in most tests, so
 * the order of the parameters counts as well as their values. Each test scripts its replies before
 * the call, and the profile or session it saves first decides which filters apply.
 */
#include <gtest/gtest.h>

#include "catalog_fixture.h"
#include "catalog/discover.h"
#include "catalog/search.h"

namespace brivanta::catalog {
namespace {

using testing::tmdb_page;
using testing::tmdb_result;

class SearchDiscover : public testing::CatalogTest {};

// Search and discover must both report a missing key with this same text.
const char* kKeyText = "TMDB key missing — set secrets/tmdb.key or BRIVANTA_TMDB_API_KEY";

// The person and the title flagged adult are dropped, which leaves A and D of the four results.
TEST_F(SearchDiscover, SearchSendsTheEncodedQueryAndAnswersTmdbTotals) {
    json results = json::array({tmdb_result(1, "A", {{"media_type", "movie"}}),
                                tmdb_result(2, "B", {{"media_type", "person"}}),
                                tmdb_result(3, "C", {{"media_type", "tv"}, {"adult", true}}),
                                tmdb_result(4, "D", {{"media_type", "tv"}})});
    // Both totals are out of range on purpose: 0 pages is answered as 1, and 5000000000 is capped
    // at 4294967295, the largest unsigned 32-bit number.
    tmdb.reply("search/multi", tmdb_page(results, {{"total_pages", 0}, {"total_results", 5000000000LL}}));
    auto r = search_query(*client, "  R&D é Star Wars ", 3, std::nullopt);
    ASSERT_TRUE(r.ok()) << r.error();
    auto req = tmdb.requests_for("search/multi");
    ASSERT_EQ(req.size(), 1u);
    // The query is trimmed before it is encoded. The & must become %26 or it would start a new
    // parameter; é is sent as its two UTF-8 bytes and a space as %20.
    EXPECT_EQ(req[0].target, "search/multi?api_key=KEY123secret&language=en-US&include_adult=false&page=3"
                             "&query=R%26D%20%C3%A9%20Star%20Wars");
    EXPECT_EQ(to_json(*r).dump(),
              R"({"query":"R&D é Star Wars","mediaFilter":"all","page":3,"totalPages":1,"totalResults":4294967295,)"
              R"("suggestions":false,"items":[{"id":"tmdb:movie:1","title":"A","poster":")" +
                  img("/t/p/w500/p1.jpg") + R"(","type":"movie","overview":"","tmdb":"1"},{"id":"tmdb:tv:4",)"
                  R"("title":"D","poster":")" + img("/t/p/w500/p4.jpg") +
                  R"(","type":"series","overview":"","tmdb":"4"}]})");
}

// The filter word is trimmed and matched without regard to case, and text it does not know, such
// as "TV Shows", means "all".
TEST_F(SearchDiscover, SearchShortCutsAndSuggestions) {
    EXPECT_EQ(search_media_filter(" Series "), "tv");
    EXPECT_EQ(search_media_filter("TV Shows"), "all");
    EXPECT_EQ(search_media_filter("Movies"), "movie");

    // The é is two bytes but one character, and a query of one character is answered empty without
    // asking TMDB. The requested page 4 comes back as 1.
    auto one = search_query(*client, " \xC3\xA9 ", 4, "movie");
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(to_json(*one).dump(),
              R"({"query":"é","mediaFilter":"movie","page":1,"totalPages":1,"totalResults":0,"suggestions":false,"items":[]})");
    EXPECT_TRUE(tmdb.requests().empty());

    tmdb.reply("trending/all/day",
               tmdb_page({tmdb_result(1), {{"id", 2}, {"media_type", "person"}, {"name", "P"}, {"poster_path", "/x"}},
                          {{"id", 3}, {"poster_path", "/y"}}, tmdb_result(4, "Q", {{"media_type", "tv"}})}));
    // A blank query becomes suggestions from the trending list. Page 7 is ignored in the request
    // and in the answer, and the total is the number of cards kept, 2.
    auto s = search_query(*client, "   ", 7, std::nullopt);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(tmdb.requests()[0].target, "trending/all/day?api_key=KEY123secret&language=en-US&page=1");
    EXPECT_TRUE(s->suggestions);
    EXPECT_EQ(s->page, 1u);
    ASSERT_EQ(s->items.size(), 2u);
    EXPECT_EQ(s->items[1].id, "tmdb:tv:4");
    EXPECT_EQ(s->total_results, 2u);

    client->tmdb_key.reset();
    // Suggestions need the key as well, so even an empty query fails without it.
    EXPECT_EQ(search_query(*client, "", std::nullopt, std::nullopt).error(), kKeyText);
}

// The results are filtered after TMDB has answered. Genre 16 passes, but not together with 27, and
// 35 alone is refused. An empty genre list passes. Title 5 has the same genre as title 1, so its
// name is what removes it.
TEST_F(SearchDiscover, KidsProfileFiltersSearchResults) {
    sign_in_kids();
    tmdb.reply("search/movie",
               tmdb_page({tmdb_result(1, "Cartoon", {{"genre_ids", {16}}}),
                          tmdb_result(2, "Scary toon", {{"genre_ids", {16, 27}}}),
                          tmdb_result(3, "Comedy", {{"genre_ids", {35}}}),
                          tmdb_result(4, "Unknown", {{"genre_ids", json::array()}}),
                          tmdb_result(5, "XXX Night", {{"genre_ids", {16}}})}));
    auto r = search_query(*client, "toon", std::nullopt, "movie");
    ASSERT_TRUE(r.ok());
    EXPECT_NE(tmdb.requests()[0].target.find("&include_adult=false&page=1&query=toon"), std::string::npos);
    std::vector<std::string> ids;
    for (auto& c : r->items) ids.push_back(c.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"tmdb:movie:1", "tmdb:movie:4"}));
}

TEST_F(SearchDiscover, DiscoverBuildsTheKidsQueryAndEchoesArguments) {
    sign_in_kids();
    // Although hideAdult is false here, the request still says include_adult=false. The blocked
    // genres end up in without_genres.
    save_content("p1", {{"v", 1}, {"hideAdult", false}, {"blockedMovieGenreIds", {27, 53}}});
    tmdb.reply("discover/movie", tmdb_page({tmdb_result(1, "Kid", {{"genre_ids", {16}}})}, {{"total_pages", -3}}));
    // The fields are positional: media type, page, sort order, genre, first year, last year,
    // lowest rating. Genre 28 is echoed in the answer, but the kids' genres 16|10751 take its
    // place in the query.
    DiscoverRequest req{" Movies ", 2, std::nullopt, 28, std::nullopt, std::nullopt, std::nullopt};
    auto r = discover_fetch(*client, req);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(tmdb.requests()[0].target,
              "discover/movie?api_key=KEY123secret&language=en-US&include_adult=false&page=2&sort_by=popularity.desc"
              "&certification_country=US&certification.lte=PG&with_genres=16|10751&without_genres=27,53");
    EXPECT_EQ(to_json(*r).dump(),
              R"({"mediaType":"movie","page":2,"totalPages":1,"totalResults":0,"sortBy":"popularity.desc",)"
              R"("genreId":28,"items":[{"id":"tmdb:movie:1","title":"Kid","poster":")" + img("/t/p/w500/p1.jpg") +
                  R"(","type":"movie","overview":"","tmdb":"1"}]})");
}

TEST_F(SearchDiscover, DiscoverParametersForAdults) {
    save_session(store::StoredSession{});
    struct Case {
        DiscoverRequest req;
        std::string tail;  // what follows "&sort_by="
    };
    // In the first case page 0 becomes 1, genre 0 is left out, and equal years shrink to one year
    // parameter. The second keeps its reversed years as given, 2000 to 1990. In the last two an
    // unaccepted sort order falls back to popularity.desc, and a single 1850 or a lone last year
    // adds no date filter. A rating above 0 also brings a minimum of 50 votes.
    std::vector<Case> cases = {
        {{"SHOW", 0, " vote_average.asc ", 0, 2020, 2020, 7.0}, "vote_average.asc&first_air_date_year=2020"
                                                                "&vote_average.gte=7&vote_count.gte=50"},
        {{"movie", std::nullopt, "release_date.asc", 28, 2000, 1990, 6.5},
         "primary_release_date.asc&with_genres=28&primary_release_date.gte=2000-01-01"
         "&primary_release_date.lte=1990-12-31&vote_average.gte=6.5&vote_count.gte=50"},
        {{"tv", std::nullopt, "revenue.desc", std::nullopt, 1850, std::nullopt, 0.0}, "popularity.desc"},
        {{"movie", std::nullopt, "Popularity.desc", std::nullopt, std::nullopt, 2001, std::nullopt}, "popularity.desc"},
    };
    tmdb.reply("discover/tv", tmdb_page(json::array()));
    tmdb.reply("discover/movie", tmdb_page(json::array()));
    for (const auto& c : cases) {
        tmdb.clear_requests();
        auto r = discover_fetch(*client, c.req);
        ASSERT_TRUE(r.ok()) << r.error();
        std::string target = tmdb.requests().at(0).target;
        auto at = target.find("&sort_by=");
        // The 9 is the length of "&sort_by=", so the comparison starts at the sort value.
        EXPECT_EQ(target.substr(at + 9), c.tail) << target;
        EXPECT_NE(target.find("&include_adult=false&page=1&"), std::string::npos) << target;
    }
    // The answer echoes the year and rating as asked, even though neither reached the query, while
    // sortBy shows the order really used.
    auto echoed = discover_fetch(*client, cases[2].req);
    EXPECT_EQ(to_json(*echoed).dump(),
              R"({"mediaType":"series","page":1,"totalPages":1,"totalResults":0,"sortBy":"popularity.desc",)"
              R"("yearFrom":1850,"voteAverageMin":0.0,"items":[]})");

    EXPECT_EQ(discover_fetch(*client, {"anime"}).error(), "Unsupported discover media_type: anime");
    client->tmdb_key.reset();
    EXPECT_EQ(discover_fetch(*client, {"movie"}).error(), kKeyText);
}

// The entry with id 28.0 is dropped because the id is not an integer, and the next one because it
// has no name.
TEST_F(SearchDiscover, GenreLists) {
    tmdb.reply("genre/tv/list", {{"genres", {{{"id", 16}, {"name", "Animation"}}, {{"id", 28.0}, {"name", "Action"}},
                                             {{"id", 28}}, {{"id", 35}, {"name", "Comedy"}}}}});
    auto g = discover_genres(*client, "series");
    ASSERT_TRUE(g.ok()) << g.error();
    EXPECT_EQ(tmdb.requests()[0].target, "genre/tv/list?api_key=KEY123secret&language=en-US");
    EXPECT_EQ(to_json(*g).dump(),
              R"({"mediaType":"series","genres":[{"id":16,"name":"Animation"},{"id":35,"name":"Comedy"}]})");
    // With both bases failing, the error names the second base and carries its body, "b", not that
    // of the first.
    tmdb.fail_base(testing::FakeTmdb::Base::Api, 500, "a");
    tmdb.fail_base(testing::FakeTmdb::Base::Alt, 500, "b");
    EXPECT_EQ(discover_genres(*client, "movie").error(), "TMDB HTTP 500 Internal Server Error (" + tmdb.alt_base() + "): b");
}

}  // namespace
}  // namespace brivanta::catalog
