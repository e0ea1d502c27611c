// Tracker items and the request bodies built from them.
#include "trackers/items.h"

#include <gtest/gtest.h>

namespace brivanta::trackers {
namespace {

// Builds tracker items and compares the JSON made from them as exact text. The helper fills in a
// plain movie unless told otherwise, so each test states only the fields it is about. Expected
// keys stand in alphabetical order because the JSON library sorts object keys, so "imdb" comes
// before "tmdb" whatever order they were set in.
TrackerItem item(std::string tmdb, std::string kind = "movie", int32_t season = 0, int32_t episode = 0,
                 std::optional<std::string> imdb = std::nullopt) {
    return {std::move(tmdb), std::move(kind), std::move(imdb), season, episode};
}

TEST(TrackerItems, MakingAndReadingItems) {
    // The id is trimmed before it is judged, so " 0 " is refused as "0" and two spaces as empty.
    EXPECT_FALSE(make_tracker_item(" 0 ", std::nullopt, "movie", 0, 0));
    EXPECT_FALSE(make_tracker_item("  ", std::nullopt, "movie", 0, 0));
    // Only the exact text "0" is refused; "00" is kept. The empty imdb id becomes none, and
    // "Anime" is stored as "tv".
    auto made = make_tracker_item(" 00 ", std::string(""), "Anime", 2, 3);
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, item("00", "tv", 2, 3));

    struct Case {
        const char* value;
        const char* tmdb;
        std::optional<std::string> imdb;
    };
    // When "ids" is present it decides alone: with null there, the outer "550" is not used. 5.5 is
    // not a whole number and yields an empty id, as does a bare string in place of an object.
    const Case cases[] = {
        {R"({"ids":{"tmdb":550,"imdb":"tt0137523"}})", "550", "tt0137523"},
        {R"({"tmdb":"550"})", "550", std::nullopt},
        {R"({"ids":{"tmdb":5.5}})", "", std::nullopt},
        {R"({"ids":null,"tmdb":"550"})", "", std::nullopt},
        {R"({"ids":{"tmdb":"","imdb":""}})", "", std::nullopt},
        {R"("550")", "", std::nullopt},
    };
    for (const auto& c : cases) {
        auto [tmdb, imdb] = tracker_item_ids(json::parse(c.value));
        EXPECT_EQ(tmdb, c.tmdb) << c.value;
        EXPECT_EQ(imdb, c.imdb) << c.value;
    }
}

TEST(TrackerItems, IdsAreNumbersOnlyForWholeDecimalTexts) {
    struct Case {
        const char* tmdb;
        const char* written;
    };
    // "+603" turns into the number 603 without its sign. "12a" has a trailing letter and the
    // 25-digit id is too large for an integer, so both are sent as text.
    const Case cases[] = {{"603", R"({"tmdb":603})"},       {"+603", R"({"tmdb":603})"},
                          {"-5", R"({"tmdb":-5})"},         {"12a", R"({"tmdb":"12a"})"},
                          {"tt0133093", R"({"tmdb":"tt0133093"})"},
                          {"1234567890123456789012345", R"({"tmdb":"1234567890123456789012345"})"}};
    for (const auto& c : cases) EXPECT_EQ(ids_json(c.tmdb, std::nullopt).dump(), c.written) << c.tmdb;
    EXPECT_EQ(ids_json("603", std::string("tt1")).dump(), R"({"imdb":"tt1","tmdb":603})");
    // With the flag set, even a whole number stays text.
    EXPECT_EQ(scrobble_ids_json(item("603"), true).dump(), R"({"tmdb":"603"})");
}

TEST(TrackerItems, ListBodies) {
    std::vector<TrackerItem> items = {item("603", "movie", 0, 0, "tt1"), item("1399", "tv")};
    EXPECT_EQ(items_body(items).dump(), R"({"movies":[{"ids":{"imdb":"tt1","tmdb":603}}],"shows":[{"ids":{"tmdb":1399}}]})");
    // Both lists are written even when one is empty.
    EXPECT_EQ(single_item_body(item("1399", "tv")).dump(), R"({"movies":[],"shows":[{"ids":{"tmdb":1399}}]})");
    // The list name goes into every entry, not beside the lists.
    EXPECT_EQ(list_add_body({item("7")}, "plantowatch").dump(),
              R"({"movies":[{"ids":{"tmdb":7},"to":"plantowatch"}],"shows":[]})");
}

TEST(TrackerItems, HistoryBodiesGroupEpisodesAndSendWholeShowsAlone) {
    // Show 100 appears three times, with others in between, and still becomes one entry: episodes
    // 1 and 2 under season 1, episode 1 under season 2. The repeated episode 5 of show 20 is not
    // merged and is sent twice.
    json body = history_body({item("100", "tv", 1, 1), item("20", "tv", 2, 5), item("100", "tv", 2, 1),
                              item("100", "tv", 1, 2), item("603"), item("20", "tv", 2, 5)});
    EXPECT_EQ(body.dump(),
              R"({"movies":[{"ids":{"tmdb":603}}],"shows":[)"
              R"({"ids":{"tmdb":100},"seasons":[{"episodes":[{"number":1},{"number":2}],"number":1},)"
              R"({"episodes":[{"number":1}],"number":2}]},)"
              R"({"ids":{"tmdb":20},"seasons":[{"episodes":[{"number":5},{"number":5}],"number":2}]}]})");
    // A series marked as a whole: the show itself, never "season 0 episode 0".
    EXPECT_EQ(history_body({item("1399", "tv", 0, 0)}).dump(), R"({"movies":[],"shows":[{"ids":{"tmdb":1399}}]})");
    // Specials are season 0 and still episodes.
    EXPECT_EQ(history_body({item("1399", "tv", 0, 4)}).dump(),
              R"({"movies":[],"shows":[{"ids":{"tmdb":1399},"seasons":[{"episodes":[{"number":4}],"number":0}]}]})");
}

TEST(TrackerItems, ScrobbleBodies) {
    // Progress is held between 1 and 99: 0 goes out as 1, 100 as 99, and 50 unchanged.
    const std::pair<int32_t, int32_t> progress[] = {{0, 1}, {1, 1}, {50, 50}, {99, 99}, {100, 99}};
    for (auto [given, sent] : progress)
        EXPECT_EQ(scrobble_body(item("603"), given, false)["progress"], sent) << given;
    EXPECT_EQ(scrobble_body(item("603", "movie", 0, 0, "tt1"), 40, false).dump(),
              R"({"movie":{"ids":{"imdb":"tt1","tmdb":603}},"progress":40})");
    EXPECT_EQ(scrobble_body(item("1399", "tv", 2, 3), 40, false).dump(),
              R"({"episode":{"number":3,"season":2},"progress":40,"show":{"ids":{"tmdb":1399}}})");
    // The flag changes two things for the same item: the episode's key is "episode" instead of
    // "number", and the tmdb id is text.
    EXPECT_EQ(scrobble_body(item("1399", "tv", 2, 3), 40, true).dump(),
              R"({"episode":{"episode":3,"season":2},"progress":40,"show":{"ids":{"tmdb":"1399"}}})");
}

}  // namespace
}  // namespace brivanta::trackers
