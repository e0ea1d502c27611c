// playback_insert: the history entry posted, the scrobble queued, the watchlist removal, and
// the post's failures.
#include <gtest/gtest.h>

#include "library/fixture.h"
#include "library/history.h"

namespace brivanta::library {
namespace {

using testing::FakeReply;
using testing::pending;

class History : public testing::WatchState {
protected:
    // Hands back the unopened result, so a test can read the answer or the error. The request may
    // be an object or an array in field order.
    Result<ordered_json> report(json request) {
        return testing::run_command("playback_insert", {{"request", std::move(request)}});
    }
};

TEST_F(History, EntriesAndScrobbles) {
    struct Case {
        json request;
        json entry;  // without "ids" and "last_update"
        std::optional<PendingAction> action;
    };
    // The fields in extra are merged over the base ones, so a row can add a season, episode,
    // action or imdb id, or set one to null.
    auto req = [](const char* media, const char* tmdb, int progress, json extra = json::object()) {
        json r = {{"mediaType", media}, {"tmdb", tmdb}, {"progress", progress}};
        r.update(extra);
        return r;
    };
    // Season and episode default to 1 because the posted entry falls back to 1 when the report
    // gives none. Season 0 is raised too: row 804 posts season 1, while its scrobble keeps 0.
    auto entry = [](const char* media, int progress, int season = 1, int episode = 1) {
        return json{{"episode", episode}, {"media_type", media}, {"progress", progress}, {"season", season}};
    };
    // Progress is clamped to 0 through 100: 150 is posted as 100, and -5 as 0 with no scrobble.
    // The entry and the scrobble read the media type separately: "Series" and "episode" are posted
    // as movie but scrobbled as tv. Actions match by case, so "Stop" falls back to scrobble-pause.
    // A movie's scrobble carries season and episode 0 even where its entry has season 4, as in row
    // 809.
    const Case cases[] = {
        {req("movie", "801", 150), entry("movie", 100), pending("scrobble-pause", "801", "movie", 0, 0, 100)},
        {req("movie", "802", -5), entry("movie", 0), std::nullopt},
        {req("movie", "803", 0), entry("movie", 0), std::nullopt},
        {req("tv", "804", 10, {{"season", 0}, {"episode", 3}}), entry("tv", 10, 1, 3),
         pending("scrobble-pause", "804", "tv", 0, 3, 10)},
        {req("tv", "805", 10, {{"season", 3}, {"episode", 2}, {"action", "start"}}), entry("tv", 10, 3, 2),
         pending("scrobble-start", "805", "tv", 3, 2, 10)},
        {req("series", "806", 20, {{"season", 1}, {"episode", 1}, {"action", "stop"}}), entry("tv", 20),
         pending("scrobble-stop", "806", "tv", 1, 1, 20)},
        {req("Series", "807", 20, {{"season", 1}, {"episode", 1}, {"action", "Stop"}}), entry("movie", 20),
         pending("scrobble-pause", "807", "tv", 1, 1, 20)},
        {req("episode", " 808 ", 20, {{"season", 1}, {"episode", 4}, {"imdb", ""}}), entry("movie", 20, 1, 4),
         pending("scrobble-pause", "808", "tv", 1, 4, 20)},
        {req("movie", "809", 30, {{"imdb", "tt9"}, {"season", 4}, {"action", "pause"}}), entry("movie", 30, 4, 1),
         pending("scrobble-pause", "809", "movie", 0, 0, 30, "tt9")},
        // An episode without a season is scrobbled as season 0.
        {req("tv", "817", 10, {{"episode", 5}}), entry("tv", 10, 1, 5), pending("scrobble-pause", "817", "tv", 0, 5, 10)},
        {req("tv", "818", 10, {{"season", nullptr}, {"episode", 6}, {"action", "stop"}}), entry("tv", 10, 1, 6),
         pending("scrobble-stop", "818", "tv", 0, 6, 10)},
        // A show without an episode is posted but cannot be scrobbled.
        {req("tv", "810", 40), entry("tv", 40), std::nullopt},
        {req("show", "811", 40, {{"season", 2}}), entry("movie", 40, 2, 1), std::nullopt},
    };
    for (const auto& c : cases) {
        // The rows share one fake cloud and one sink; without emptying both, the counts would
        // include the rows before.
        fake.clear_requests();
        clear_actions();
        auto r = report(c.request);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->dump(), R"({"ok":true})");
        auto posted = bodies("POST", "/api/v2/account/playback/insert");
        ASSERT_EQ(posted.size(), 1u) << c.request;
        // The ids are compared apart from the entry because they vary by row: imdb is present only
        // when it is nonempty. Row 808 posts its tmdb id as sent, spaces included, while its
        // scrobble carries the trimmed one.
        json ids = posted[0]["ids"];
        EXPECT_EQ(ids["tmdb"], c.request["tmdb"]);
        EXPECT_EQ(ids.contains("imdb"), c.request.value("imdb", "") != "") << c.request;
        EXPECT_TRUE(ids["playlist"].is_null() && ids["trakt"].is_null());
        posted[0].erase("ids");
        // The time comes from the clock, so it cannot be part of the expected entry.
        posted[0].erase("last_update");
        EXPECT_EQ(posted[0], c.entry) << c.request;
        EXPECT_EQ(actions(), c.action ? std::vector<PendingAction>{*c.action} : std::vector<PendingAction>{})
            << c.request;
        // Only a report of real progress asks for the watchlist.
        EXPECT_EQ(fake.count("GET", "/api/v2/sync/watchlists"), c.request["progress"] >= 1 ? 1u : 0u) << c.request;
    }
}

TEST_F(History, TheTimeIsTheReportsOrNow) {
    PlaybackInsertRequest r{"movie", "1", std::nullopt, std::nullopt, std::nullopt, 5, std::nullopt, std::nullopt};
    // An absent time and an empty one both fall back to the second argument, written as decimal
    // seconds. A negative clock is raised to 0, and a time that is given passes through unparsed.
    EXPECT_EQ(playback_history_entry(r, 1700000000)["last_update"], "1700000000");
    r.last_update = "";
    EXPECT_EQ(playback_history_entry(r, -3)["last_update"], "0");
    r.last_update = "2026-12-26T10:00:00Z";
    EXPECT_EQ(playback_history_entry(r, 1)["last_update"], "2026-12-26T10:00:00Z");
    ASSERT_TRUE(report({{"mediaType", "movie"}, {"tmdb", "812"}, {"progress", 0}, {"lastUpdate", nullptr}}).ok());
    std::string sent = bodies("POST", "/api/v2/account/playback/insert").back()["last_update"];
    // The command reads the clock itself, so the test can check just that a null lastUpdate
    // produced a number in digits.
    EXPECT_FALSE(sent.empty());
    EXPECT_EQ(sent.find_first_not_of("0123456789"), std::string::npos);
}

TEST_F(History, FailedPostsAndTheirTexts) {
    EXPECT_EQ(report({{"mediaType", "movie"}, {"tmdb", " "}, {"progress", 5}}).error(), "tmdb id required for history");
    EXPECT_TRUE(fake.requests().empty());

    // The reply body is quoted up to 200 bytes, followed by an ellipsis, so a long error page
    // cannot flood the message.
    fake.script("POST", "/api/v2/account/playback/insert", FakeReply::raw(500, std::string(1000, 'x'), "text/plain"));
    EXPECT_EQ(report({{"mediaType", "movie"}, {"tmdb", "813"}, {"progress", 5}}).error(),
              "playback insert HTTP 500 Internal Server Error: " + std::string(200, 'x') + "…");
    // The accented letter takes two bytes in UTF-8, at positions 200 and 201, so a plain cut at
    // 200 would split it. The text is cut back to the character boundary, leaving 199 bytes.
    fake.script("POST", "/api/v2/account/playback/insert",
                FakeReply::raw(502, std::string(199, 'x') + "é" + std::string(10, 'y'), "text/plain"));
    EXPECT_EQ(report({{"mediaType", "movie"}, {"tmdb", "813"}, {"progress", 5}}).error(),
              "playback insert HTTP 502 Bad Gateway: " + std::string(199, 'x') + "…");
    EXPECT_TRUE(actions().empty());

    // A success status is enough; the body need not be JSON.
    fake.script("POST", "/api/v2/account/playback/insert", FakeReply::raw(200, "not json"));
    EXPECT_TRUE(report({{"mediaType", "movie"}, {"tmdb", "814"}, {"progress", 0}}).ok());
    // Progress is the sixth element, so five are too few. Six are enough, as the last call shows,
    // because the two after it are optional.
    EXPECT_NE(report(json::array({"movie", "1", nullptr, nullptr, nullptr})).error().find(
                  "invalid length 5, expected struct PlaybackInsertRequest with 8 elements"),
              std::string::npos);
    EXPECT_NE(report({{"mediaType", "movie"}, {"tmdb", "1"}}).error().find("missing field `progress`"), std::string::npos);
    EXPECT_TRUE(report(json::array({"movie", "815", nullptr, nullptr, nullptr, 0})).ok());
}

TEST_F(History, AnExpiredTokenIsRenewedBeforeTheRemovalAndTheScrobble) {
    // The watchlist holds the id as a number and the report sends it as text; the removal has to
    // match the two.
    trackers.add_watchlist_entry({{"item", {{"ids", {{"tmdb", 816}}}}}, {"type", "movie"}, {"id", 3}});
    fake.revoke_access(tokens.access_token);
    ASSERT_TRUE(report({{"mediaType", "movie"}, {"tmdb", "816"}, {"progress", 50}}).ok());
    EXPECT_EQ(fake.count("POST", "/api/v2/refresh"), 1u);
    // The first post is refused, the token is refreshed once and the post is repeated, which makes
    // two.
    EXPECT_EQ(fake.count("POST", "/api/v2/account/playback/insert"), 2u);
    // The removal is queued before the scrobble. The extra parentheses keep the macro from
    // splitting its arguments at the commas inside the braces.
    EXPECT_EQ(actions(), (std::vector<PendingAction>{pending("wl-remove", "816"),
                                                     pending("scrobble-pause", "816", "movie", 0, 0, 50)}));
}

// Progress reported for one profile while the user chooses another: the watchlist is left alone,
// and the scrobble goes into the reporting profile's own queue, not the new profile's.
TEST_F(History, AProfileChosenWhileTheProgressWasPostedKeepsItsScrobble) {
    // With the title on the watchlist a removal would be possible, so its absence from the actions
    // below means something.
    trackers.add_watchlist_entry({{"item", {{"ids", {{"tmdb", 817}}}}}, {"type", "movie"}, {"id", 4}});
    // The handler runs while the command waits for the reply, so the profile changes after the
    // report has begun and before its side effects.
    fake.on("POST", "/api/v2/account/playback/insert", [](const testing::CloudRequest&) {
        store::StoredSession s = *store::load_session();
        s.profile_id = "someone-else";
        EXPECT_TRUE(store::save_session(s).ok());
        return FakeReply::raw(200, "{}");
    });
    ASSERT_TRUE(report({{"mediaType", "movie"}, {"tmdb", "817"}, {"progress", 95}, {"action", "stop"}}).ok());
    EXPECT_EQ(actions(), std::vector<PendingAction>{pending("scrobble-stop", "817", "movie", 0, 0, 95)});
    // The action names the reporting profile outright; none would stand for whichever profile is
    // signed in.
    EXPECT_EQ(action_profiles(), std::vector<std::optional<std::string>>{profile});
    EXPECT_TRUE(fake.requests("GET", "/api/v2/sync/watchlist").empty());
}

}  // namespace
}  // namespace brivanta::library
