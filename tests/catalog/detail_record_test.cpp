/*
 * Covers how a TMDB reply or a cloud reply becomes a DetailDto, and how cloud data then fills what
 * a TMDB record lacks. The two converters return a result that can fail, while merge_cloud_detail
 * changes an existing record in place. season_from_reply handles the separate season reply and has
 * no failure result. Several tests compare the whole serialised text, so the order of members and
 * the leaving out of absent ones are part of the expected behaviour.
 */
#include "catalog/detail_record.h"

#include <gtest/gtest.h>

namespace brivanta::catalog {
namespace {

const std::string kW500 = "https://image.tmdb.org/t/p/w500";

// No name is set, which is why the expected trailers carry their type as their name. The site
// defaults to the accepted one, so a case spells it out only to vary it.
json video(const char* type, bool official, const char* key, const char* site = "YouTube") {
    return {{"site", site}, {"type", type}, {"official", official}, {"key", key}};
}

TEST(DetailRecord, SeriesReplyBecomesTheRecordInFieldOrder) {
    // Each list mixes usable and unusable entries. A genre without a name is dropped but an empty
    // name stays, giving ["Drama",""]. The blank cast name is dropped, Bob's null profile_path
    // leaves him without a picture although profile is set, and Dee's empty job is replaced by the
    // department. For a series the running time comes from episode_run_time, so 55 is used and 99
    // ignored.
    json reply = {
        {"id", 1400},
        {"name", "Show"},
        {"poster_path", "/p.jpg"},
        {"backdrop_path", "/b.jpg"},
        {"first_air_date", "2011-04-17"},
        {"overview", "O"},
        {"genres", {{{"name", "Drama"}}, {{"id", 1}}, {{"name", ""}}}},
        {"vote_average", 0},
        {"episode_run_time", {55}},
        {"runtime", 99},
        {"status", "Ended"},
        {"external_ids", {{"imdb_id", "tt0944947"}}},
        {"credits",
         {{"cast", {{{"id", 7}, {"name", " Ann "}, {"character", " Queen "}, {"profile_path", "/a.jpg"}},
                    {{"name", "  "}},
                    {{"name", "Bob"}, {"profile_path", nullptr}, {"profile", "https://x/b.jpg"}}}},
          {"crew", {{{"name", "Dee"}, {"job", ""}, {"department", "Directing"}, {"profile", "d.jpg"}}}}}},
        {"seasons",
         {{{"season_number", 0}, {"name", "Specials"}},
          {{"season_number", 2}, {"name", nullptr}, {"episode_count", 10}},
          {{"season_number", 1.5}},
          {{"season_number", 1}, {"name", ""}, {"poster_path", "/s1.jpg"}}}},
        {"videos",
         {{"results",
           {video("Trailer", false, "AAAAAA"), video("Teaser", true, "BBBBBB", "YOUTUBE"), video("Trailer", true, "CCCCCC"),
            video("Featurette", true, "DDDDDD"), video("Trailer", true, "EEEEEE", "Vimeo"),
            video("Trailer", true, "short"), video("Trailer", true, "dot.key1")}}}},
        {"images",
         {{"logos",
           {{{"file_path", "/nolang.png"}, {"vote_count", 10}, {"width", 2000}},
            {{"file_path", "/en.png"}, {"vote_count", 0}, {"width", 500}, {"iso_639_1", "en"}},
            {{"file_path", ""}, {"vote_count", 99999}}}}}},
    };
    // Seasons come out sorted, with 1.5 dropped and season 0 left out because numbered seasons
    // exist. Among videos the type ranks before the official flag: the official trailer CCCCCC,
    // the unofficial trailer AAAAAA, then the official teaser BBBBBB. The site name is matched
    // without regard to case, and the five-letter key and the key with a dot are rejected. The
    // English logo wins with 0 votes over a wider one with 10 votes and no language.
    auto record = tmdb_detail_to_record(reply, "tv");
    ASSERT_TRUE(record.ok()) << record.error();
    // Comparing dumped text checks member order too. A vote of 0 is written as 0.0 rather than
    // left out, while the null season name disappears and the empty one stays.
    EXPECT_EQ(to_json(*record).dump(),
              R"({"id":"tmdb:tv:1400","title":"Show","poster":")" + kW500 + R"(/p.jpg","logo":")" + kW500 +
                  R"(/en.png","backdrop":"https://image.tmdb.org/t/p/w1280/b.jpg","year":2011,"type":"series",)"
                  R"("overview":"O","tmdb":"1400","imdb":"tt0944947","genres":["Drama",""],"ratingTmdb":0.0,)"
                  R"("runtimeMinutes":55,"status":"Ended","casts":[{"id":7,"name":"Ann","character":"Queen",)"
                  R"("profile":")" + kW500 + R"(/a.jpg"},{"id":0,"name":"Bob"},{"id":0,"name":"Dee",)"
                  R"("job":"Directing","profile":"d.jpg"}],"seasons":[{"seasonNumber":1,"name":"","poster":")" +
                  kW500 + R"(/s1.jpg","episodes":[]},{"seasonNumber":2,"episodeCount":10,"episodes":[]}],)"
                  R"("trailers":[{"id":"CCCCCC","name":"Trailer","kind":"Trailer"},{"id":"AAAAAA","name":"Trailer",)"
                  R"("kind":"Trailer"},{"id":"BBBBBB","name":"Teaser","kind":"Teaser"}],"source":"tmdb","partial":false})");
}

TEST(DetailRecord, FilmRulesAndFailures) {
    // The id has to be a number: the text "5" fails just like a reply that is no object.
    EXPECT_EQ(tmdb_detail_to_record(json::array(), "movie").error(), "TMDB detail missing id");
    EXPECT_EQ(tmdb_detail_to_record(json{{"id", "5"}}, "movie").error(), "TMDB detail missing id");
    // A film reads only its own members: the null title gives "Untitled" instead of falling back
    // to name, the empty release_date gives no year despite first_air_date, and seasons are
    // ignored. A runtime of 0 is kept, but a vote given as text is not a rating.
    json film = {{"id", 603}, {"title", nullptr}, {"name", "N"}, {"release_date", ""}, {"first_air_date", "2001"},
                 {"runtime", 0}, {"seasons", {{{"season_number", 1}}}}, {"vote_average", "7"}};
    auto r = *tmdb_detail_to_record(film, "movie");
    EXPECT_EQ(r.title, "Untitled");
    EXPECT_EQ(r.year, std::nullopt);
    EXPECT_EQ(r.runtime_minutes, 0);
    EXPECT_TRUE(r.seasons.empty());
    EXPECT_EQ(r.rating_tmdb, std::nullopt);
    EXPECT_EQ(r.poster, "");
    // Season 0 is kept when there is no other season to show.
    auto only_specials = *tmdb_detail_to_record(json{{"id", 1}, {"seasons", {{{"season_number", 0}}}}}, "tv");
    ASSERT_EQ(only_specials.seasons.size(), 1u);
    // An empty episode_run_time means no running time for a series; the 40 in runtime is not used
    // instead.
    auto no_runtime = *tmdb_detail_to_record(json{{"id", 1}, {"episode_run_time", json::array()}, {"runtime", 40}}, "tv");
    EXPECT_EQ(no_runtime.runtime_minutes, std::nullopt);
}

TEST(DetailRecord, LogoTieKeepsTheEarlierAndWidthIsCapped) {
    // Neither logo is tagged en and neither has votes, so only width and position can tell them
    // apart, and the first is kept.
    json reply = {{"id", 1},
                  {"images",
                   {{"logos",
                     {{{"file_path", "/first.png"}, {"width", 4000}, {"iso_639_1", "de"}},
                      {{"file_path", "/second.png"}, {"width", 2000}, {"iso_639_1", "fr"}}}}}}};
    EXPECT_EQ(tmdb_detail_to_record(reply, "movie")->logo, kW500 + "/first.png");
}

TEST(DetailRecord, CloudDataAsTheOnlySource) {
    json data = {{"name", "Matrix"},
                 {"poster", "https://c/p.jpg"},
                 {"background", ""},
                 {"ids", {{"tmdb", 603}, {"imdb", "tt0133093"}}},
                 {"genre", {"Action", 5, ""}},
                 {"rating", {{"tmdb", "7.9"}, {"imdb", "8.7"}}},
                 {"status", "Released"},
                 {"casts", {{{"name", "Keanu"}, {"character", "Neo"}}}},
                 {"crew", {{{"name", "Lana"}, {"job", "Director"}}}}};
    // The id in the data, 603, takes precedence over the "999" passed in, which serves only when
    // the data has none. The rating text "7.9" becomes a number for TMDB but stays text for IMDb,
    // and crew entries follow the cast in one list.
    auto r = cloud_detail_to_record(data, "movie", "999");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(to_json(*r).dump(),
              R"({"id":"tmdb:movie:603","title":"Matrix","poster":"https://c/p.jpg","type":"movie","overview":"",)"
              R"("tmdb":"603","imdb":"tt0133093","genres":["Action",""],"ratingTmdb":7.9,"ratingImdb":"8.7",)"
              R"("status":"Released","casts":[{"id":0,"name":"Keanu","character":"Neo"},{"id":0,"name":"Lana",)"
              R"("job":"Director"}],"seasons":[],"trailers":[],"source":"cloud","partial":false})");
    // Without ids the passed "1399" is used. An unreadable TMDB rating and an IMDb rating of "0"
    // both count as no rating.
    auto tv = *cloud_detail_to_record(json{{"poster", "p"}, {"rating", {{"tmdb", "n/a"}, {"imdb", "0"}}}}, "tv", "1399");
    EXPECT_EQ(tv.id, "tmdb:tv:1399");
    EXPECT_EQ(tv.type, "series");
    EXPECT_EQ(tv.rating_tmdb, std::nullopt);
    EXPECT_EQ(tv.rating_imdb, std::nullopt);
    EXPECT_EQ(tv.title, "Untitled");
    // The poster is the one member a cloud record cannot do without; a missing name merely becomes
    // "Untitled".
    EXPECT_EQ(cloud_detail_to_record(json{{"poster", ""}, {"name", "x"}}, "movie", "1").error(),
              "Cloud detail missing poster");
    // The TMDB rating is read only from text here, so the number 7.9 gives none.
    EXPECT_EQ(cloud_detail_to_record(json{{"rating", {{"tmdb", 7.9}}}, {"poster", "p"}}, "movie", "1")->rating_tmdb,
              std::nullopt);
}

TEST(DetailRecord, MergeFillsOnlyGaps) {
    DetailDto r = *tmdb_detail_to_record(
        json{{"id", 1}, {"overview", "mine"}, {"external_ids", {{"imdb_id", "tt1"}}}, {"poster_path", "/p"}}, "movie");
    json data = {{"description", "theirs"}, {"ids", {{"imdb", "tt2"}}}, {"rating", {{"imdb", "6.1"}}},
                 {"genre", {"G"}}, {"poster", "cloud"}, {"background", "https://bg"}};
    // Overview, IMDb id and poster are already set and survive; the IMDb rating, genres and
    // backdrop were empty and are taken from the cloud.
    merge_cloud_detail(r, data);
    EXPECT_EQ(r.overview, "mine");
    EXPECT_EQ(r.imdb, "tt1");
    EXPECT_EQ(r.rating_imdb, "6.1");
    EXPECT_EQ(r.genres, std::vector<std::string>{"G"});
    EXPECT_EQ(r.poster, kW500 + "/p");
    EXPECT_EQ(r.backdrop, "https://bg");
    EXPECT_EQ(r.source, "merged");

    DetailDto empty = *tmdb_detail_to_record(json{{"id", 1}}, "movie");
    merge_cloud_detail(empty, json{{"description", ""}});
    EXPECT_EQ(empty.overview, "");
    DetailDto untouched = *tmdb_detail_to_record(json{{"id", 1}}, "movie");
    // Data that is no object fills nothing, yet the source still changes to merged.
    merge_cloud_detail(untouched, json::array());
    EXPECT_EQ(untouched.source, "merged");
    EXPECT_EQ(untouched.poster, "");
    // A record that came from the cloud keeps its source, since no second origin was mixed in.
    DetailDto cloud = *cloud_detail_to_record(json{{"poster", "p"}}, "movie", "1");
    merge_cloud_detail(cloud, json::object());
    EXPECT_EQ(cloud.source, "cloud");
}

TEST(DetailRecord, SeasonReplyWithEpisodes) {
    json reply = {{"name", "Season 1"},
                  {"poster_path", ""},
                  {"episodes",
                   {{{"episode_number", 1}, {"name", nullptr}, {"runtime", 0}, {"air_date", ""}, {"overview", ""},
                     {"still_path", "/s.jpg"}},
                    {{"name", "no number"}},
                    {{"episode_number", 2.5}},
                    {{"episode_number", 3}, {"name", ""}, {"runtime", nullptr}}}}};
    // The 4 is used because the reply has no season_number. Of four entries, the one without a
    // number and the one with 2.5 are dropped, and the count of 2 is taken from what remains. A
    // null name becomes "Episode", while an empty one is kept.
    SeasonDto s = season_from_reply(reply, 4);
    EXPECT_EQ(to_json(s).dump(),
              R"({"seasonNumber":4,"name":"Season 1","episodeCount":2,"episodes":[{"episodeNumber":1,)"
              R"("name":"Episode","still":")" + kW500 + R"(/s.jpg","runtimeMinutes":0,"airDate":""},)"
              R"({"episodeNumber":3,"name":""}]})");
    // A reply that is no object gives an empty season under the requested number instead of an
    // error.
    EXPECT_EQ(to_json(season_from_reply("x", 2)).dump(), R"({"seasonNumber":2,"episodeCount":0,"episodes":[]})");
    EXPECT_EQ(season_from_reply(json{{"season_number", 7}}, 2).season_number, 7);
}

}  // namespace
}  // namespace brivanta::catalog
