// Readers of the account's and the trackers' lists, and the IMDb-to-TMDB mapping pass.
#include "trackers/readers.h"

#include <gtest/gtest.h>

#include "fakes/fake_cloud.h"

namespace brivanta::trackers {
namespace {

using testing::CloudRequest;
using testing::FakeCloud;
using testing::FakeReply;

// "movie:603" / "tv:1399:2:3", with "/tt…" when an IMDb id is kept.
std::string name(const TrackerItem& i) {
    std::string s = i.kind + ":" + i.tmdb;
    // A movie prints its season and episode only when one is not 0, so a number wrongly kept on a
    // movie shows up as a mismatch.
    if (i.kind != "movie" || i.season || i.episode) s += ":" + std::to_string(i.season) + ":" + std::to_string(i.episode);
    if (i.imdb) s += "/" + *i.imdb;
    return s;
}
std::string name(const std::optional<TrackerItem>& i) { return i ? name(*i) : "none"; }
std::vector<std::string> names(const std::vector<TrackerItem>& list) {
    std::vector<std::string> out;
    for (const auto& i : list) out.push_back(name(i));
    return out;
}
// The form is item=progress@time, as in "movie:5=100@0", where time 0 means that none was read.
std::string name(const ProgressItem& p) {
    return name(p.item) + "=" + std::to_string(p.progress) + "@" + std::to_string(p.updated_at);
}
std::vector<std::string> names(const std::vector<ProgressItem>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(name(p));
    return out;
}
// The Trakt readers take a list of elements, while the Simkl readers take the whole document, so
// only the Trakt cases go through here.
std::vector<json> elements(const char* text) {
    json v = json::parse(text);
    return std::vector<json>(v.begin(), v.end());
}

TEST(CloudReaders, WatchlistEntriesAndHistoryRows) {
    // The outer ids win over those in metaObject: tmdb 603 comes with tt0133093, not tt1. An outer
    // type that is not a string (5) is not replaced by the inner "tv" and ends as movie. The id
    // "0" counts as no id, but an entry with only an IMDb id is kept with an empty tmdb, which the
    // mapping pass can fill.
    const std::pair<const char*, std::string> watchlist[] = {
        {R"({"metaObject":{"type":"series","ids":{"tmdb":1399}}})", "tv:1399:0:0"},
        {R"({"metaObject":{"ids":{"imdb":"tt1"}},"ids":{"tmdb":603,"imdb":"tt0133093"}})", "movie:603/tt0133093"},
        {R"({"type":5,"metaObject":{"type":"tv","ids":{"tmdb":1}}})", "movie:1"},
        {R"({"item":{"type":"show"},"ids":{"tmdb":77}})", "tv:77:0:0"},
        {R"({"meta_object":{"tmdb":"77"}})", "none"},
        {R"({"item":null,"tmdb":"5","type":"movie"})", "movie:5"},
        {R"({"ids":{"imdb":"tt42"}})", "movie:/tt42"},
        {R"({"ids":{"tmdb":"0"}})", "none"},
    };
    for (const auto& [element, expected] : watchlist)
        EXPECT_EQ(name(read_cloud_watchlist_entry(json::parse(element))), expected) << element;

    // Progress 42.5 becomes 43, and 1700000000 seconds become 1700000000000 milliseconds; a date
    // text is turned into milliseconds too. A movie loses its season, 150 is cut to 100, and the
    // text "50" counts as 0. Unlike the watchlist, a row with only an IMDb id is dropped.
    const std::pair<const char*, std::string> rows[] = {
        {R"({"item":{"ids":{"tmdb":"1399"}},"media_type":"tv","season":2,"episode":3,"progress":42.5,"last_updated":1700000000})",
         "tv:1399:2:3=43@1700000000000"},
        {R"({"ids":{"tmdb":5},"type":"movie","season":4,"progress":150})", "movie:5=100@0"},
        {R"({"ids":{"tmdb":5},"progress":-3})", "movie:5=0@0"},
        {R"({"ids":{"tmdb":5},"progress":0.4,"item":{"updated_at":"2024-01-02T03:04:05Z"}})",
         "movie:5=0@1704164645000"},
        {R"({"ids":{"tmdb":5},"progress":"50"})", "movie:5=0@0"},
        {R"({"ids":{"imdb":"tt0133093"},"progress":50})", "none"},
    };
    for (const auto& [row, expected] : rows) {
        auto got = read_cloud_history_row(json::parse(row));
        EXPECT_EQ(got ? name(*got) : "none", expected) << row;
    }

    library::WatchedItem episode;
    episode.type = "series";
    episode.tmdb = "1399";
    episode.season = 1;
    episode.episode = 2;
    EXPECT_EQ(name(read_cloud_watched_item(episode)), "tv:1399:1:2");
    // Season 1 and episode 2 are still set here, so the result shows that the reader clears them
    // for a movie.
    episode.type = "movie";
    EXPECT_EQ(name(read_cloud_watched_item(episode)), "movie:1399");
}

// Halves round up, not to the nearest even number: 0.5 gives 1 and 42.5 gives 43. What is not a
// number gives 0, and the result stays within 0 to 100.
TEST(ProgressReading, RoundsAndClamps) {
    const std::pair<json, int32_t> cases[] = {{0.4, 0}, {0.5, 1},  {99.5, 100}, {250, 100},
                                              {-3, 0},  {"50", 0}, {42.5, 43},  {nullptr, 0}};
    for (const auto& [value, expected] : cases) EXPECT_EQ(read_progress(&value), expected) << value.dump();
    // A null pointer stands for a field that is absent, and reads the same as a JSON null.
    EXPECT_EQ(read_progress(nullptr), 0);
}

TEST(TraktReaders, ListsShowsAndPlayback) {
    // An episode listed with its show counts as the whole show, hence 0:0. A season without a show
    // gives nothing, and a show known only by its IMDb id is kept with an empty tmdb.
    EXPECT_EQ(names(read_trakt_watchlist(elements(
                  R"([{"movie":{"ids":{"tmdb":603}}},{"episode":{"season":1},"show":{"ids":{"tmdb":1399}}},)"
                  R"({"season":{"ids":{"tmdb":9}}},{"show":{"ids":{"imdb":"tt5"}}}])"))),
              (std::vector<std::string>{"movie:603", "tv:1399:0:0", "tv::0:0/tt5"}));
    EXPECT_EQ(names(read_trakt_watched_movies(elements(R"([{"movie":{"ids":{"tmdb":1}}},{"ids":{"tmdb":"2"}}])"))),
              (std::vector<std::string>{"movie:1", "movie:2"}));
    // One entry comes out per episode. The stray 3 among the seasons is skipped, but the stray 7
    // among the episodes still yields an entry with episode 0. Season 4, whose episodes are not a
    // list, and show 5, which has no seasons, yield nothing.
    EXPECT_EQ(names(read_trakt_watched_shows(elements(
                  R"([{"show":{"ids":{"tmdb":1399}},"seasons":[{"number":1,"episodes":[{"number":1},{"number":2}]},)"
                  R"(3,{"number":2,"episodes":[{"number":1},7]},{"number":4,"episodes":{}}]},{"show":{"ids":{"tmdb":5}}}])"))),
              (std::vector<std::string>{"tv:1399:1:1", "tv:1399:1:2", "tv:1399:2:1", "tv:1399:2:0"}));

    // When an element has both a movie and a show, the movie wins. A show needs the episode key:
    // show 3 lacks it and is dropped, while show 4 has it as null and is kept as 0:0. The id "0"
    // and the bare 7 are dropped.
    EXPECT_EQ(names(read_trakt_playback(elements(
                  R"([{"movie":{"ids":{"tmdb":1}},"show":{"ids":{"tmdb":2}},"progress":55.5,"paused_at":"2024-01-02T03:04:05.000Z"},)"
                  R"({"show":{"ids":{"tmdb":3}},"progress":10},)"
                  R"({"show":{"ids":{"tmdb":4}},"episode":null,"progress":10},)"
                  R"({"show":{"ids":{"tmdb":5}},"episode":{"season":2,"number":6},"progress":20},)"
                  R"({"movie":{"ids":{"tmdb":"0"}}},7])"))),
              (std::vector<std::string>{"movie:1=56@1704164645000", "tv:4:0:0=10@0", "tv:5:2:6=20@0"}));
}

TEST(SimklReaders, ListsCompletedWatchingAndPlayback) {
    // A list that is null is passed over for the next one that is an array. A bare array is taken
    // as it is, and anything else gives an empty list.
    EXPECT_EQ(simkl_item_list(json::parse(R"({"movies":null,"shows":[1,2]})")).size(), 2u);
    EXPECT_EQ(simkl_item_list(json::parse(R"([1,2,3])")).size(), 3u);
    EXPECT_TRUE(simkl_item_list(json::parse(R"({"movies":{}})")).empty());
    EXPECT_TRUE(simkl_item_list(json::parse(R"("x")")).empty());

    // An entry that carries seasons is left out here, even when they are empty, so only show 1399
    // remains. Its kind comes from the second argument.
    EXPECT_EQ(names(read_simkl_list(json::parse(R"({"shows":[{"ids":{"tmdb":1399}},{"ids":{"tmdb":2},"seasons":[]}]})"),
                                    "tv")),
              (std::vector<std::string>{"tv:1399:0:0"}));
    // Anime entries come out as tv. The entry's own ids (9) go before those of the nested show
    // (1).
    EXPECT_EQ(names(read_simkl_completed_shows(json::parse(
                  R"({"anime":[{"ids":{"tmdb":9},"show":{"ids":{"tmdb":1}},"seasons":[{"number":1,"episodes":[{"number":3}]}]}]})"))),
              (std::vector<std::string>{"tv:9:1:3"}));
    EXPECT_EQ(names(read_simkl_watching(json::parse(R"([{"ids":{"tmdb":"44"}}])"))),
              (std::vector<std::string>{"tv:44:0:0"}));

    // Movies come first in the result although the document names the episodes first. The ids may
    // sit in the nested movie or on the entry itself.
    EXPECT_EQ(names(read_simkl_playback(json::parse(
                  R"({"episodes":[{"show":{"ids":{"tmdb":7}},"episode":{"season":2,"episode":5},"progress":30}],)"
                  R"("movies":[{"movie":{"ids":{"tmdb":8}},"progress":40},{"ids":{"tmdb":9},"progress":41}]})"))),
              (std::vector<std::string>{"movie:8=40@0", "movie:9=41@0", "tv:7:2:5=30@0"}));
    // In a flat list the episode's "number" (4) goes before its "episode" (9), and a missing
    // season or progress reads as 0. A show without an episode has no place to resume and is
    // dropped.
    EXPECT_EQ(names(read_simkl_playback(json::parse(
                  R"([{"type":"movie","ids":{"tmdb":3},"progress":12},{"episode":{"number":4,"episode":9},"ids":{"tmdb":6}},)"
                  R"({"type":"show","ids":{"tmdb":5}}])"))),
              (std::vector<std::string>{"movie:3=12@0", "tv:6:0:4=0@0"}));
}

class Mapping : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so the fake is already there when
    // make_cloud_client runs; keep it first.
    FakeCloud fake;
    std::shared_ptr<cloud::CloudClient> client = cloud::make_cloud_client().value();
    void SetUp() override {
        client->tmdb_key = "key";
        // tt0944947 answers with a movie and a show, so the kind of the asking entry has to choose
        // between them. Ids starting with tt9 all find movie 900, and other ids get an answer with
        // no results.
        fake.on("GET", "/3/find/{}", [](const CloudRequest& r) {
            const std::string& id = r.segments.back();
            json empty = json::array();
            if (id == "tt0133093") return FakeReply::raw(200, R"({"movie_results":[{"id":603}],"tv_results":[]})");
            if (id == "tt0944947") return FakeReply::raw(200, R"({"movie_results":[{"id":1}],"tv_results":[{"id":1399}]})");
            if (id.rfind("tt9", 0) == 0) return FakeReply::raw(200, json{{"movie_results", {{{"id", 900}}}}}.dump());
            return FakeReply::raw(200, R"({"movie_results":[],"tv_results":[]})");
        });
    }
    // The empty tmdb marks the entry as one that still needs mapping.
    TrackerItem imdb_only(std::string imdb, std::string kind = "movie") { return {"", kind, imdb, 0, 0}; }
};

TEST_F(Mapping, FindsMissingIdsAndDropsTheRest) {
    // Eight entries go in and five come out, in their old order and with the repeated 603 kept.
    // Movie 5 already has its id and passes through without a request.
    std::vector<TrackerItem> list = {{"5", "movie", std::nullopt, 0, 0}, imdb_only("tt0133093"),
                                     imdb_only("tt0944947", "tv"),      imdb_only("tt0944947"),
                                     imdb_only("nm0000206"),            imdb_only("tt12a"),
                                     imdb_only("tt"),                   imdb_only("tt0133093")};
    auto got = map_missing_tmdb_ids(*client, list);
    EXPECT_EQ(names(got), (std::vector<std::string>{"movie:5", "movie:603/tt0133093", "tv:1399:0:0/tt0944947",
                                                    "movie:1399/tt0944947", "movie:603/tt0133093"}));
    // One request per distinct id that mapped (tt0944947 once, cached with the tv answer), one
    // for "tt" (no answer); the malformed ids ask nothing. The cache keeps the first answer.
    auto finds = fake.requests("GET", "/3/find/{}");
    ASSERT_EQ(finds.size(), 3u);
    EXPECT_EQ(finds[0].target, "/3/find/tt0133093?api_key=key&external_source=imdb_id");

    // A failed lookup is not cached: asked again for the next entry.
    fake.clear_requests();
    map_missing_tmdb_ids(*client, std::vector<TrackerItem>{imdb_only("tt1"), imdb_only("tt1")});
    EXPECT_EQ(fake.count("GET", "/3/find/{}"), 2u);

    // Progress entries keep their time and progress.
    auto progress = map_missing_tmdb_ids(*client, std::vector<ProgressItem>{{imdb_only("tt0133093"), 77, 30}});
    ASSERT_EQ(progress.size(), 1u);
    // The entry was built with the time first (77) and then the progress (30); the name prints
    // them the other way round.
    EXPECT_EQ(name(progress[0]), "movie:603/tt0133093=30@77");
}

// The 41 ids are all different, because a repeated one would be answered from the cache and would
// not count toward the limit. Each of them would be found, so the one missing result is due to the
// limit alone.
TEST_F(Mapping, OnePassAsksAtMostFortyTimes) {
    std::vector<TrackerItem> list;
    for (int i = 0; i < 41; ++i) list.push_back(imdb_only("tt9" + std::to_string(i)));
    EXPECT_EQ(map_missing_tmdb_ids(*client, list).size(), 40u);
    EXPECT_EQ(fake.count("GET", "/3/find/{}"), 40u);

    fake.clear_requests();
    // Without a key nothing can be asked, and the entry is dropped instead of being returned
    // without a TMDB id.
    client->tmdb_key.reset();
    EXPECT_TRUE(map_missing_tmdb_ids(*client, std::vector<TrackerItem>{imdb_only("tt0133093")}).empty());
    EXPECT_EQ(fake.count("GET", "/3/find/{}"), 0u);
}

}  // namespace
}  // namespace brivanta::trackers
