// Watched marks, playback histories and the time reader of history items.
#include "library/watched.h"

#include <gtest/gtest.h>

#include "fakes/fake_cloud.h"
#include "support/test_support.h"

namespace brivanta::library {
namespace {

using testing::FakeCloud;
using testing::FakeReply;

// Calls the request functions directly with a token, without a stored session or a command.
// Members are built in the order declared, so fake must stay above token, whose initializer adds
// the account to it.
class WatchedRequests : public ::testing::Test {
protected:
    testing::TempHome home;
    FakeCloud fake;
    std::shared_ptr<cloud::CloudClient> client = cloud::make_cloud_client().value();
    std::string token = fake.add_account("ann@example.com", "pw", "Ann").access_token;
};

TEST_F(WatchedRequests, MarkBodiesAreSortedAndOmitWhatIsNotGiven) {
    // An empty imdb id is treated like an absent one: the body expected for this mark has no imdb
    // key.
    ASSERT_TRUE(post_meta_watched(*client, token, kMarkWatchedPath, "tv", "1399", "", 1, 3).ok());
    ASSERT_TRUE(post_meta_watched(*client, token, kMarkWatchedPath, "movie", "550", "tt0137523", std::nullopt,
                                  std::nullopt).ok());
    ASSERT_TRUE(post_meta_watched(*client, token, kUnmarkWatchedPath, "movie", "550", std::nullopt, std::nullopt,
                                  std::nullopt).ok());
    auto marks = fake.requests("POST", "/api/v1/meta/watched");
    ASSERT_EQ(marks.size(), 2u);
    // The bodies are compared as text, which fixes the sorted keys and the tmdb id being sent as a
    // string.
    EXPECT_EQ(marks[0].body, R"({"episode":3,"ids":{"tmdb":"1399"},"season":1,"type":"tv"})");
    EXPECT_EQ(marks[1].body, R"({"ids":{"imdb":"tt0137523","tmdb":"550"},"type":"movie"})");
    EXPECT_FALSE(marks[0].has_header("Version"));
    EXPECT_EQ(fake.count("POST", "/api/v1/meta/watched/remove"), 1u);

    // The mark's reply needs a real boolean in success. The string "true" makes the envelope
    // unreadable even though the status is 200.
    fake.script("POST", "/api/v1/meta/watched", FakeReply::raw(200, R"({"success":"true"})"));
    auto bad = post_meta_watched(*client, token, kMarkWatchedPath, "tv", "1", std::nullopt, std::nullopt, std::nullopt);
    EXPECT_NE(bad.error().find("Bad envelope: invalid type: string, expected a boolean"), std::string::npos);
}

TEST_F(WatchedRequests, WatchedListReplyTable) {
    struct Case {
        std::string body;
        std::string result;  // the value's dump, or the error (contained)
    };
    // A bare array is passed through, and with success true the data is answered whatever its
    // type: null stays null, while absent data becomes an empty list. Otherwise the request fails
    // with the reply's message, or with the stock text when that is absent or empty. The string
    // "true" is no envelope error here, unlike in the mark's reply; it just does not count as
    // success.
    const Case cases[] = {
        {R"([{"tmdb":1}])", R"([{"tmdb":1}])"},
        {R"({"success":true})", "[]"},
        {R"({"success":true,"data":null})", "null"},
        {R"({"success":true,"data":{"x":1}})", R"({"x":1})"},
        {R"({"success":false})", "Cloud request failed"},
        {R"({"success":false,"message":"Gone"})", "Gone"},
        {R"({"success":"true","message":""})", "Cloud request failed"},
        {R"({})", "Cloud request failed"},
        {R"("text")", "Cloud request failed"},
        {R"(not json)", "Bad envelope: invalid literal at line 1 column 2; body=not json"},
    };
    for (const auto& c : cases) {
        fake.script("GET", "/api/v1/meta/watched", FakeReply::raw(200, c.body));
        auto r = fetch_meta_watched(*client, token);
        // Either outcome is folded into one string, so a row needs a single expected text.
        // Matching by containment lets a row leave out the tail of an error, such as the column.
        std::string got = r.ok() ? r->dump() : r.error();
        EXPECT_NE(got.find(c.result), std::string::npos) << c.body << " -> " << got;
    }
}

TEST_F(WatchedRequests, HistoriesReplyTable) {
    struct Case {
        std::string body;
        std::string result;
    };
    // Stricter than the watched list: data that is not an array becomes an empty list, and a
    // number in success is an envelope error. The elements of the array are not checked, so the 2
    // is kept.
    const Case cases[] = {
        {R"({"success":true,"data":[{"a":1},2]})", R"([{"a":1},2])"},
        {R"({"success":true,"data":{"a":1}})", "[]"},
        {R"({"success":true})", "[]"},
        {R"({"success":false})", "Histories request failed"},
        {R"({"success":false,"message":"Later"})", "Later"},
        {R"({"success":1})", "Bad envelope: invalid type: integer, expected a boolean at line 1 column"},
    };
    for (const auto& c : cases) {
        fake.script("GET", "/api/v2/account/playback/histories", FakeReply::raw(200, c.body));
        auto r = fetch_playback_histories(*client, token);
        std::string got = r.ok() ? json(*r).dump() : r.error();
        EXPECT_NE(got.find(c.result), std::string::npos) << c.body << " -> " << got;
        // Errors of this route must not quote the reply, whereas those of the watched list end
        // with its body.
        EXPECT_EQ(got.find("body="), std::string::npos);
    }
}

TEST(HistoryTimestamp, TimeReadingTable) {
    constexpr int64_t kMarch1 = 1709294400000;  // 2024-03-01T12:00:00Z
    constexpr int64_t kHour = 3600000;
    struct Case {
        std::string item;
        std::optional<int64_t> millis;
    };
    // Numbers below 1000000000000 are seconds and larger ones milliseconds: 999999999999 is
    // multiplied by 1000, while 1000000000000 stays. An unreadable field yields to the next, so
    // 1.5 gives way to updated_at 10, making 10000. Offsets are subtracted: 12:00 at +01:00 is
    // 11:00 UTC. Fractions are cut to milliseconds, .123456 adding 123. Field names match by case.
    // The last row's number does not fit in int64, so lastUpdate "1" is used.
    const Case cases[] = {
        {R"({"last_update":-5})", -5000},
        {R"({"last_update":999999999999})", 999999999999000},
        {R"({"last_update":1000000000000})", 1000000000000},
        {R"({"last_update":1.5,"updated_at":10})", 10000},
        {R"({"updated_at":" 1700000000 "})", 1700000000000},
        {R"({"updated_at":"1700000000123"})", 1700000000123},
        {R"({"updated_at":"+1700000000"})", std::nullopt},
        {R"({"updated_at":"99999999999999999999"})", std::nullopt},
        {R"({"paused_at":"2024-03-01T12:00:00Z"})", kMarch1},
        {R"({"paused_at":"2024-03-01 12:00:00"})", kMarch1},
        {R"({"paused_at":"2024-03-01T12:00:00+01:00"})", kMarch1 - kHour},
        {R"({"paused_at":"2024-03-01T12:00:00+0100"})", kMarch1 - kHour},
        {R"({"paused_at":"2024-03-01T12:00:00+01"})", kMarch1 - kHour},
        {R"({"paused_at":"2024-03-01T12:00:00-02:30"})", kMarch1 + 2 * kHour + kHour / 2},
        {R"({"paused_at":"2024-03-01T12:00:00.5Z"})", kMarch1 + 500},
        {R"({"paused_at":"2024-03-01T12:00:00.123456z"})", kMarch1 + 123},
        {R"({"paused_at":"2024-03-01T12:00:00.Z","last_watched_at":7})", 7000},
        {R"({"paused_at":"2024-03-01T12:00:00 UTC"})", std::nullopt},
        {R"({"paused_at":"2024-02-30T00:00:00Z"})", 1709251200000},  // runs on to 1 March
        {R"({"paused_at":"2024-03-01"})", std::nullopt},
        {R"({"paused_at":"2024-13-01T00:00:00Z"})", std::nullopt},
        {R"({"paused_at":"2024-03-01t12:00:00Z"})", std::nullopt},
        {R"({"paused_at":"2024-03-01T12:00:00+24:00"})", std::nullopt},
        {R"({"lastUpdate":true,"last_updated":null,"updated_at":[1]})", std::nullopt},
        {R"({"LAST_UPDATE":5})", std::nullopt},
        {R"({})", std::nullopt},
        {R"([{"last_update":5}])", std::nullopt},
        {R"({"last_update":18446744073709551615,"lastUpdate":"1"})", 1000},
    };
    // Comparing optionals checks both whether a time was found and its value, so an unreadable
    // time cannot pass as 0.
    for (const auto& c : cases) EXPECT_EQ(history_item_timestamp(json::parse(c.item)), c.millis) << c.item;
}

}  // namespace
}  // namespace brivanta::library
