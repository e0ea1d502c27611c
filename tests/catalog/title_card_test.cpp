/*
 * Checks the path from raw remote text to the records sent to the page. The parser's limits and
 * the strict number and year readers come first, then the rules that turn a TMDB result into a
 * card or refuse it, and last the exact JSON written from cards, items and rows. The tests need no
 * fixture or network, and many are tables whose cases differ in a single field.
 */
#include "catalog/title_card.h"

#include <gtest/gtest.h>

#include "core/remote_json.h"

namespace brivanta::catalog {
namespace {

const std::string kImages = "https://image.tmdb.org";

// The limit is exact: 128 nested arrays parse and 129 do not, and objects count like arrays. The
// 100000 open brackets must come back as an error rather than exhaust the stack.
TEST(RemoteJson, RefusesDeepNestingAndRepairsUtf8) {
    std::string ok = std::string(128, '[') + std::string(128, ']');
    EXPECT_TRUE(parse_remote_json(ok).ok());
    std::string deep = std::string(129, '[') + std::string(129, ']');
    auto r = parse_remote_json(deep);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "JSON nested deeper than 128 levels");
    std::string hostile = std::string(100000, '[');
    EXPECT_FALSE(parse_remote_json(hostile).ok());
    std::string objects;
    for (int i = 0; i < 200; ++i) objects += "{\"a\":";
    objects += "1" + std::string(200, '}');
    EXPECT_FALSE(parse_remote_json(objects).ok());

    // The byte FF can't occur in UTF-8 and is replaced by U+FFFD, the bytes EF BF BD. The literals
    // are split before "b" because a hex escape would otherwise take the b as another digit.
    auto fixed = parse_remote_json("{\"t\":\"a\xFF" "b\"}");
    ASSERT_TRUE(fixed.ok()) << fixed.error();
    EXPECT_EQ((*fixed)["t"], "a\xEF\xBF\xBD" "b");
    auto bad = parse_remote_json("{\"a\":");
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error().find("line 1"), std::string::npos) << bad.error();
}

TEST(RemoteJson, IntegerKindsAndYears) {
    // Just the first two values are integers that fit. 2.0 and 1e3 are stored as floating point
    // even though they are whole, 18446744073709551615 is above the signed 64-bit range, and "7"
    // is text.
    json v = json::parse(R"([5, -5, 2.0, 18446744073709551615, "7", 1e3])");
    EXPECT_EQ(as_int64(&v[0]), 5);
    EXPECT_EQ(as_int64(&v[1]), -5);
    EXPECT_EQ(as_int64(&v[2]), std::nullopt);
    EXPECT_EQ(as_int64(&v[3]), std::nullopt);
    EXPECT_EQ(as_int64(&v[4]), std::nullopt);
    EXPECT_EQ(as_int64(&v[5]), std::nullopt);
    // 4294967297 is 2^32 + 1: the fitting conversion refuses it, while low_32 keeps the lower 32
    // bits, which are 1.
    EXPECT_EQ(fit_int32(4294967297), std::nullopt);
    EXPECT_EQ(low_32(4294967297), 1);
    // The year is read from the first four characters, and a sign takes up one of them, so "+123"
    // gives 123. Fewer than four, or a character that is no digit, gives nothing.
    EXPECT_EQ(leading_year("2011-04-17"), 2011);
    EXPECT_EQ(leading_year("+123"), 123);
    EXPECT_EQ(leading_year("-123"), -123);
    EXPECT_EQ(leading_year("201"), std::nullopt);
    EXPECT_EQ(leading_year("20x1"), std::nullopt);
    EXPECT_EQ(leading_year("201\xC3\xA9"), std::nullopt);
}

TEST(TitleCard, TmdbResultsBecomeCards) {
    json tv = {{"id", 1399}, {"name", "Thrones"}, {"poster_path", "/p.jpg"}, {"first_air_date", "2011-04-17"},
               {"vote_average", 8.4}};
    // With neither a hint nor a media_type, the result counts as a series because it has a name
    // and no title.
    auto card = tmdb_result_to_item(tv, std::nullopt);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->id, "tmdb:tv:1399");
    EXPECT_EQ(card->type, "series");
    EXPECT_EQ(card->year, 2011);
    EXPECT_EQ(card->rating_tmdb, 8.4);
    EXPECT_EQ(card->poster, kImages + "/t/p/w500/p.jpg");
    EXPECT_EQ(card->tmdb, "1399");

    // A hint of nullopt means that none was given, which is not the same as an empty one.
    struct Case {
        const char* name;
        json result;
        std::optional<std::string> hint;
        const char* id;  // nullptr: no card
    };
    // The kind is taken from the hint first, then media_type, then the keys present. An empty hint
    // still counts as a hint and means movie, even for a result with a name. A null poster or an
    // id that is no signed 64-bit integer gives no card.
    std::vector<Case> cases = {
        {"hint wins over media_type", {{"id", 5}, {"media_type", "tv"}, {"poster_path", "/x"}}, "movie", "tmdb:movie:5"},
        {"empty hint means movie", {{"id", 5}, {"name", "n"}, {"poster_path", "/x"}}, "", "tmdb:movie:5"},
        {"series hint", {{"id", 5}, {"poster_path", "/x"}}, "series", "tmdb:tv:5"},
        {"title key means movie", {{"id", 5}, {"title", "t"}, {"poster_path", "/x"}}, std::nullopt, "tmdb:movie:5"},
        {"null poster", {{"id", 5}, {"poster_path", nullptr}}, std::nullopt, nullptr},
        {"fractional id", {{"id", 5.5}, {"poster_path", "/x"}}, std::nullopt, nullptr},
        {"text id", {{"id", "5"}, {"poster_path", "/x"}}, std::nullopt, nullptr},
        {"huge id", json::parse(R"({"id": 18446744073709551615, "poster_path": "/x"})"), std::nullopt, nullptr},
        {"not an object", json::array(), std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        auto got = tmdb_result_to_item(c.result, c.hint);
        if (!c.id) {
            EXPECT_FALSE(got) << c.name;
        } else {
            ASSERT_TRUE(got) << c.name;
            EXPECT_EQ(got->id, c.id) << c.name;
        }
    }
}

TEST(TitleCard, FieldRules) {
    // Adds a valid id and poster to every case, so a card always results and the dereference
    // holds; the case itself needs just the field under test.
    auto card = [](json r) {
        r.update({{"id", 1}, {"poster_path", "/p"}});
        return *tmdb_result_to_item(r, std::nullopt);
    };
    auto r = [](json j) { return j; };
    // A key that is present but null hides its alternative: the title is "Untitled" despite the
    // name. The dates below follow the same rule, where an empty or null release_date leaves the
    // year unset despite first_air_date.
    EXPECT_EQ(card(r({{"title", nullptr}, {"name", "N"}})).title, "Untitled");
    EXPECT_EQ(card(r({{"name", ""}})).title, "");
    // A rating of 0 counts as no rating; 10 is the highest one kept.
    EXPECT_EQ(card(r({{"vote_average", 0}})).rating_tmdb, std::nullopt);
    EXPECT_EQ(card(r({{"vote_average", 10.5}})).rating_tmdb, std::nullopt);
    EXPECT_EQ(card(r({{"vote_average", 10}})).rating_tmdb, 10.0);
    EXPECT_EQ(card(r({{"release_date", ""}, {"first_air_date", "2001-01-01"}})).year, std::nullopt);
    EXPECT_EQ(card(r({{"release_date", nullptr}, {"first_air_date", "2001-01-01"}})).year, std::nullopt);
    EXPECT_EQ(card(r({{"first_air_date", "2001-01-01"}})).year, 2001);
    auto plain = card(r({{"title", "T"}}));
    EXPECT_EQ(plain.backdrop, std::nullopt);
    EXPECT_EQ(plain.overview, "");
    // An empty poster path is not a missing one: the card is made, and its poster ends at the size
    // part.
    auto empty_poster = *tmdb_result_to_item(json{{"id", 1}, {"poster_path", ""}}, std::nullopt);
    EXPECT_EQ(empty_poster.poster, kImages + "/t/p/w500");
}

// Result 1 has no poster and does not use up the limit, so the 20 cards are 2 to 21, not 2 to 20.
TEST(TitleCard, ListsStopAtTheLimitCountingOnlyCards) {
    json results = json::array();
    results.push_back({{"id", 1}, {"poster_path", nullptr}});
    for (int i = 2; i <= 30; ++i) results.push_back({{"id", i}, {"title", "t"}, {"poster_path", "/p"}});
    auto cards = tmdb_results_to_items(results, std::nullopt, 20);
    ASSERT_EQ(cards.size(), 20u);
    EXPECT_EQ(cards.front().id, "tmdb:movie:2");
    EXPECT_EQ(cards.back().id, "tmdb:movie:21");
    EXPECT_TRUE(tmdb_results_to_items(json::object(), std::nullopt, 20).empty());
}

// The page reads these records by key order; the order is part of the contract.
TEST(TitleCard, GoldenJsonFieldOrder) {
    // Filled by position, so a field inserted in the middle of TitleCard would shift the values
    // after it.
    TitleCard full{"tmdb:tv:1", "T", "P", "B", 2001, "series", "O", "1", "tt1", 40, 2, 3, {{1, 2, 50}, {2, 1, 40}}, 7.5};
    EXPECT_EQ(to_json(full).dump(),
              R"({"id":"tmdb:tv:1","title":"T","poster":"P","backdrop":"B","year":2001,"type":"series",)"
              R"("overview":"O","tmdb":"1","imdb":"tt1","progress":40,"season":2,"episode":3,)"
              R"("episodeProgress":[{"season":1,"episode":2,"progress":50},{"season":2,"episode":1,"progress":40}],)"
              R"("ratingTmdb":7.5})");
    // Unset optional fields are left out of the JSON, but title, poster and overview are written
    // even when empty.
    TitleCard bare;
    bare.id = "x";
    bare.type = "movie";
    EXPECT_EQ(to_json(bare).dump(), R"({"id":"x","title":"","poster":"","type":"movie","overview":""})");
    CatalogItem item{bare, {28, 12}, {"Action"}};
    EXPECT_EQ(to_json(item).dump(),
              R"({"id":"x","title":"","poster":"","type":"movie","overview":"","genreIds":[28,12],"genres":["Action"]})");
    // Empty genre lists add no keys, so such an item reads exactly like its card.
    EXPECT_EQ(to_json(CatalogItem{bare, {}, {}}).dump(), to_json(bare).dump());
    EXPECT_EQ(to_json(CatalogRow{"r", "Row", {bare}}).dump(),
              R"({"id":"r","title":"Row","items":[{"id":"x","title":"","poster":"","type":"movie","overview":""}]})");
}

TEST(TitleCard, MetaItemYears) {
    struct Case {
        json item;
        std::optional<int32_t> year;
    };
    // A year of 1850 is refused, and the date is tried next, giving 2001. The number under
    // "released" hides the valid release_date after it, so that item has no year. The text "2019"
    // is accepted like the number.
    std::vector<Case> cases = {
        {{{"year", 2019}}, 2019},
        {{{"year", 1850}, {"released", "2001-05-04"}}, 2001},
        {{{"released", "May 4, 2001"}}, std::nullopt},
        {{{"released", 2001}, {"release_date", "2001-01-01"}}, std::nullopt},
        {{{"year", "2019"}}, 2019},
        {{{"year", 1850}}, std::nullopt},
        {{{"first_air_date", "x"}}, std::nullopt},
        {json::array(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(title_year(c.item), c.year) << c.item.dump();
}

}  // namespace
}  // namespace brivanta::catalog
