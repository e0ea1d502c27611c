/*
 * Covers loading a title's detail page against a fake TMDB and a fake cloud service. An outside id
 * is parsed, or an IMDb id is first looked up through TMDB, and then the TMDB record is fetched
 * with the cloud detail as fallback. When signed in, the record is also completed from the cloud
 * and given its watchlist state, and a failure there only marks the answer partial. Many checks
 * read recorded requests by position, so the order of fetches inside a test matters.
 */
#include "catalog/detail.h"

#include <gtest/gtest.h>

#include "catalog_fixture.h"

namespace brivanta::catalog {
namespace {

using testing::tmdb_result;

class Detail : public testing::CatalogTest {
protected:
    // The IMDb id in this reply is what later cloud requests carry as their imdb parameter. There
    // is no overview, which leaves a gap for the cloud text to fill.
    void tmdb_movie_603() {
        tmdb.reply("movie/603", {{"id", 603}, {"title", "The Matrix"}, {"poster_path", "/m.jpg"},
                                 {"external_ids", {{"imdb_id", "tt0133093"}}}});
    }
    // Name and poster differ from the TMDB reply, so the title of an answer shows which source
    // won. There is no date, hence no year when this is the only source.
    json cloud_matrix() {
        return {{"name", "Matrix (cloud)"}, {"poster", "https://c/p.jpg"}, {"description", "cloud text"},
                {"ids", {{"tmdb", 603}, {"imdb", "tt0133093"}}}, {"rating", {{"imdb", "8.7"}}}};
    }
};

TEST(DetailIds, ParseAndFirstResult) {
    struct Case {
        const char* in;
        const char* media;  // nullptr: fails
        const char* id;
    };
    // Both series and show become tv, and an empty type or a bare number means movie. The prefix
    // is case-sensitive, and a missing id or a fourth part is refused.
    std::vector<Case> cases = {{"tmdb:series:1399", "tv", "1399"}, {"tmdb:show:1", "tv", "1"},
                               {" tmdb:movie:550 ", "movie", "550"}, {"tmdb::5", "movie", "5"},
                               {"550", "movie", "550"},            {"tt0137523", nullptr, nullptr},
                               {"tmdb:movie:", nullptr, nullptr},  {"tmdb:movie:550:1", nullptr, nullptr},
                               {"TMDB:movie:550", nullptr, nullptr}};
    for (const auto& c : cases) {
        auto r = parse_tmdb_id(c.in);
        if (!c.media) {
            EXPECT_FALSE(r.ok()) << c.in;
            continue;
        }
        ASSERT_TRUE(r.ok()) << c.in;
        EXPECT_EQ(r->media_type, c.media);
        EXPECT_EQ(r->id, c.id);
    }
    EXPECT_EQ(parse_tmdb_id("   ").error(), "Empty media id");
    EXPECT_EQ(parse_tmdb_id(" tt1 ").error(), "Unsupported id 'tt1' — expected tmdb:movie:ID or tmdb:tv:ID");
    EXPECT_EQ(first_result_id(json{{"r", {{{"id", 550}}}}}, "r"), "550");
    // Only the first entry counts: its empty id ends the search even though the second has one.
    EXPECT_EQ(first_result_id(json{{"r", {{{"id", ""}}, {{"id", 1}}}}}, "r"), std::nullopt);
    EXPECT_EQ(first_result_id(json{{"r", json::array()}}, "r"), std::nullopt);
}

TEST_F(Detail, SignedOutAnswersTheTmdbRecord) {
    // The reply's id differs from the requested 1399 on purpose; the record takes its id from the
    // reply.
    tmdb.reply("tv/1399", {{"id", 1400}, {"name", "GoT"}, {"poster_path", "/g.jpg"}});
    auto r = detail_fetch(*client, "tmdb:series:1399");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(tmdb.requests()[0].target,
              "tv/1399?api_key=KEY123secret&language=en-US&append_to_response=content_ratings,credits,videos,images,"
              "external_ids");
    EXPECT_EQ(r->id, "tmdb:tv:1400");
    EXPECT_EQ(r->source, "tmdb");
    EXPECT_FALSE(r->partial);
    // Signed out, the watchlist state is unknown, so the member is absent instead of false.
    EXPECT_EQ(to_json(*r).dump().find("inWatchlist"), std::string::npos);
    EXPECT_EQ(cloud.requests().size(), 0u);
}

TEST_F(Detail, SignedInIsCompletedAndGetsTheWatchlistState) {
    sign_in();
    tmdb_movie_603();
    catalog.set_detail("movie", "603", cloud_matrix());
    catalog.set_watchlist_status("movie", "603", {{"status", true}, {"id", "w-9"}});
    auto r = detail_fetch(*client, "603");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->source, "merged");
    EXPECT_EQ(r->title, "The Matrix");
    EXPECT_EQ(r->overview, "cloud text");
    EXPECT_EQ(r->rating_imdb, "8.7");
    EXPECT_EQ(r->in_watchlist, true);
    EXPECT_EQ(r->watchlist_id, "w-9");
    EXPECT_FALSE(r->partial);
    auto details = cloud.requests("GET", "/api/v1/detail/{}");
    ASSERT_EQ(details.size(), 1u);
    // The IMDb id comes from the TMDB reply, so this request can be built only after that reply
    // has arrived.
    EXPECT_EQ(details[0].target, "/api/v1/detail/movie?tmdb=603&imdb=tt0133093");
    EXPECT_FALSE(details[0].has_header("Version"));
    EXPECT_EQ(cloud.requests("GET", "/api/v2/sync/watchlist")[0].target,
              "/api/v2/sync/watchlist?tmdb=603&type=movie&imdb=tt0133093");
}

TEST_F(Detail, CompletionFailuresMarkTheAnswerPartialWithoutRenewing) {
    auto tokens = sign_in();
    tmdb_movie_603();
    cloud.revoke_access(tokens.access_token);  // an expired token
    auto r = detail_fetch(*client, "tmdb:movie:603");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->source, "tmdb");
    EXPECT_TRUE(r->partial);
    // The expired token costs the extra data but starts no renewal; the TMDB record is returned as
    // it is.
    EXPECT_EQ(cloud.count("POST", "/api/v2/refresh"), 0u);

    // A fresh sign-in gives a working token, so the scripted 500 affects only the detail read and
    // the watchlist state is still filled in, as false.
    sign_in();
    cloud.script("GET", "/api/v1/detail/{}", testing::FakeReply::refused(500, "down"));
    auto partial = detail_fetch(*client, "tmdb:movie:603");
    EXPECT_TRUE(partial->partial);
    EXPECT_EQ(partial->in_watchlist, false);
}

TEST_F(Detail, TmdbDownFallsBackToTheCloudDetail) {
    tmdb.fail_base(testing::FakeTmdb::Base::Api, 500, "nope KEY123secret");
    tmdb.fail_base(testing::FakeTmdb::Base::Alt, 503, "nope KEY123secret");
    // Both TMDB addresses fail, and the error names the second one. The API key echoed in the
    // reply body is replaced by dots before the text reaches the caller.
    std::string masked = "TMDB HTTP 503 Service Unavailable (" + tmdb.alt_base() + "): nope •••";
    EXPECT_EQ(detail_fetch(*client, "tmdb:movie:603").error(), masked);  // signed out: no cloud request
    EXPECT_EQ(cloud.requests().size(), 0u);

    sign_in();
    EXPECT_EQ(detail_fetch(*client, "tmdb:movie:603").error(), masked);  // the cloud has no detail either
    catalog.set_detail("movie", "603", cloud_matrix());
    auto r = detail_fetch(*client, "tmdb:movie:603");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->source, "cloud");
    EXPECT_EQ(r->title, "Matrix (cloud)");
    EXPECT_EQ(r->year, std::nullopt);
    EXPECT_TRUE(r->seasons.empty());
    auto asked = cloud.requests("GET", "/api/v1/detail/{}");
    ASSERT_EQ(asked.size(), 3u);  // one failed fallback above, then source and completion
    // As the source, the cloud is asked by TMDB id alone, since no record exists yet. The
    // completion that follows adds the IMDb id from that first cloud answer.
    EXPECT_EQ(asked[1].target, "/api/v1/detail/movie?tmdb=603");
    EXPECT_EQ(asked[2].target, "/api/v1/detail/movie?tmdb=603&imdb=tt0133093");

    // Once the cloud has answered, its own error replaces the TMDB one.
    catalog.set_detail("movie", "603", {{"name", "no poster"}});
    EXPECT_EQ(detail_fetch(*client, "tmdb:movie:603").error(), "Cloud detail missing poster");
}

TEST_F(Detail, ImdbIdsAreFoundFirst) {
    // Both lists have a hit, and the movie is preferred.
    tmdb.reply("find/tt0133093", {{"movie_results", {{{"id", 603}}}}, {"tv_results", {{{"id", 9}}}}});
    tmdb_movie_603();
    auto r = detail_fetch(*client, "  imdb:tt0133093 ");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(tmdb.requests()[0].target, "find/tt0133093?api_key=KEY123secret&external_source=imdb_id");
    EXPECT_EQ(r->id, "tmdb:movie:603");

    // The first movie entry has no id, so the movie list counts as empty and the series 77 is
    // used, although a second movie has id 1.
    tmdb.reply("find/tt12345", {{"movie_results", {{{"title", "no id"}}, {{"id", 1}}}}, {"tv_results", {{{"id", 77}}}}});
    tmdb.reply("tv/77", {{"id", 77}, {"name", "S"}});
    EXPECT_EQ(detail_fetch(*client, "tt12345")->id, "tmdb:tv:77");
    tmdb.reply("find/tt99999", {{"movie_results", json::array()}, {"tv_results", json::array()}});
    EXPECT_EQ(detail_fetch(*client, "imdb:tt99999").error(), "No TMDB title for tt99999");

    std::string suffix = " — expected tmdb:movie:ID, tmdb:tv:ID, or imdb:tt…";
    // The refused forms are too few digits, a space after the prefix, an upper-case prefix and a
    // missing id.
    for (const char* bad : {"imdb:tt12", "imdb: tt0133093", "IMDB:tt0133093", "tmdb:movie:"})
        EXPECT_EQ(detail_fetch(*client, bad).error(), std::string("Unsupported id '") + bad + "'" + suffix);
    client->tmdb_key.reset();
    // The missing key is reported before the id is even looked at.
    EXPECT_EQ(detail_fetch(*client, "bad id").error(), "TMDB key missing — cannot load Detail");
}

TEST_F(Detail, OutsideIdsStayInTheirPathSegment) {
    // This reply sits on the path that an unescaped slash would reach. The fetch must still fail,
    // because the id travels as the single segment a%2Fb%3Fx%3D1%23y.
    tmdb.reply("movie/a/b", {{"id", 1}});
    auto r = detail_fetch(*client, "tmdb:movie:a/b?x=1#y");
    EXPECT_FALSE(r.ok());
    ASSERT_FALSE(tmdb.requests().empty());
    EXPECT_EQ(tmdb.requests()[0].target.substr(0, tmdb.requests()[0].target.find('?')), "movie/a%2Fb%3Fx%3D1%23y");
    tmdb.clear_requests();
    // Escaping leaves dots unchanged, and ".." as a segment means the parent path, so this id is
    // refused before a request is sent.
    EXPECT_EQ(detail_fetch(*client, "tmdb:movie:..").error(), "Invalid id");
    EXPECT_TRUE(tmdb.requests().empty());
}

TEST_F(Detail, SeasonEpisodes) {
    tmdb.reply("tv/1399/season/0", {{"name", "Specials"}, {"episodes", {{{"episode_number", 1}, {"name", "E"}}}}});
    auto s = detail_season_fetch(*client, " 1399 ", 0);
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(tmdb.requests()[0].target, "tv/1399/season/0?api_key=KEY123secret&language=en-US");
    EXPECT_EQ(s->episode_count, 1);
    EXPECT_EQ(detail_season_fetch(*client, "1399", -1).error(), "Invalid season");
    client->tmdb_key.reset();
    // Here the season number is checked before the key, and 0 is valid because it holds the
    // specials.
    EXPECT_EQ(detail_season_fetch(*client, "1399", -1).error(), "Invalid season");
    EXPECT_EQ(detail_season_fetch(*client, "1399", 1).error(), "TMDB key missing");
}

TEST_F(Detail, RecommendationsLeaveOutTheTitleItself) {
    json results = json::array();
    results.push_back(tmdb_result(1399, "Self"));
    results.push_back({{"id", 5}, {"poster_path", nullptr}});
    // Ids 10 to 39 give thirty usable titles besides the title itself and an entry without a
    // poster. Getting 17 cards shows that the list is cut short, and the first is 10 because both
    // leading entries are gone.
    for (int i = 10; i < 40; ++i) results.push_back(tmdb_result(i));
    tmdb.reply("tv/1399/recommendations", {{"results", results}});
    auto cards = detail_recommendations_fetch(*client, "tmdb:series:1399");
    ASSERT_TRUE(cards.ok());
    EXPECT_EQ(tmdb.requests()[0].target, "tv/1399/recommendations?api_key=KEY123secret&language=en-US&page=1");
    ASSERT_EQ(cards->size(), 17u);
    EXPECT_EQ((*cards)[0].id, "tmdb:tv:10");
    EXPECT_EQ((*cards)[0].type, "series");

    tmdb.fail_base(testing::FakeTmdb::Base::Api, 500);
    tmdb.fail_base(testing::FakeTmdb::Base::Alt, 500);
    // Failing requests and a missing key both give an empty list. Only an id that cannot be parsed
    // is an error, and that includes IMDb ids, which detail_fetch would accept.
    EXPECT_TRUE(detail_recommendations_fetch(*client, "550")->empty());
    EXPECT_FALSE(detail_recommendations_fetch(*client, "tt0137523").ok());
    client->tmdb_key.reset();
    EXPECT_TRUE(detail_recommendations_fetch(*client, "550")->empty());
}

}  // namespace
}  // namespace brivanta::catalog
