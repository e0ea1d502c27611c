// watched_toggle and watched_list: the mark sent, the tracker action queued, the history entry
// of a marked movie or episode, the session rules and the list answered.
#include <gtest/gtest.h>

#include "library/fixture.h"

namespace brivanta::library {
namespace {

using testing::FakeReply;
using testing::pending;

class Watched : public testing::WatchState {};

TEST_F(Watched, MarksActionsAndHistoryEntries) {
    struct Case {
        json request;
        const char* path;  // the mark's route
        json mark;
        PendingAction action;
        // Empty when no playback entry may be posted, which is checked as strictly as the entries
        // themselves.
        std::optional<json> history;  // the entry without its time
    };
    // Type "Show" and id " 1399 " become tv and 1399 in the mark, the action and the entry alike.
    // A movie's season is dropped from the mark and the action, and its entry has season 1 and
    // episode 1 instead. Episode 0 is kept in the mark and the action but gets no entry. An empty
    // imdb id is left out of the mark, yet reaches the action as an empty string.
    const Case cases[] = {
        {{{"type", "Show"}, {"tmdb", " 1399 "}, {"season", 2}, {"episode", 3}, {"add", true}},
         "/api/v1/meta/watched",
         {{"episode", 3}, {"ids", {{"tmdb", "1399"}}}, {"season", 2}, {"type", "tv"}},
         pending("watched-add", "1399", "tv", 2, 3),
         json{{"episode", 3}, {"ids", {{"playlist", nullptr}, {"tmdb", "1399"}, {"trakt", nullptr}}},
              {"media_type", "tv"}, {"progress", 0}, {"season", 2}}},
        {{{"type", "movie"}, {"tmdb", "603"}, {"imdb", "tt1"}, {"season", 2}, {"add", true}},
         "/api/v1/meta/watched",
         {{"ids", {{"imdb", "tt1"}, {"tmdb", "603"}}}, {"type", "movie"}},
         pending("watched-add", "603", "movie", 0, 0, 0, "tt1"),
         json{{"episode", 1}, {"ids", {{"imdb", "tt1"}, {"playlist", nullptr}, {"tmdb", "603"}, {"trakt", nullptr}}},
              {"media_type", "movie"}, {"progress", 0}, {"season", 1}}},
        // A whole series: the mark and the action, no history entry.
        {{{"type", "series"}, {"tmdb", "1400"}, {"add", true}},
         "/api/v1/meta/watched",
         {{"ids", {{"tmdb", "1400"}}}, {"type", "tv"}},
         pending("watched-add", "1400", "tv"),
         std::nullopt},
        {{{"type", "tv"}, {"tmdb", "1401"}, {"season", 1}, {"episode", 0}, {"add", true}},
         "/api/v1/meta/watched",
         {{"episode", 0}, {"ids", {{"tmdb", "1401"}}}, {"season", 1}, {"type", "tv"}},
         pending("watched-add", "1401", "tv", 1, 0),
         std::nullopt},
        {{{"type", "movie"}, {"tmdb", "604"}, {"imdb", ""}, {"add", false}},
         "/api/v1/meta/watched/remove",
         {{"ids", {{"tmdb", "604"}}}, {"type", "movie"}},
         pending("watched-remove", "604", "movie", 0, 0, 0, ""),
         std::nullopt},
    };
    for (const auto& c : cases) {
        // The rows share the fake cloud and the sink, so what earlier rows sent and queued has to
        // go first.
        fake.clear_requests();
        clear_actions();
        auto answer = testing::run_command("watched_toggle", {{"request", c.request}});
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_TRUE(answer->is_array());
        // Comparing whole lists also proves that exactly one mark was posted and, below, that
        // exactly one action was queued.
        EXPECT_EQ(bodies("POST", c.path), std::vector<json>{c.mark}) << c.request;
        EXPECT_EQ(actions(), std::vector<PendingAction>{c.action}) << c.request;
        auto history = bodies("POST", "/api/v2/account/playback/insert");
        if (!c.history) {
            EXPECT_TRUE(history.empty()) << c.request;
            continue;
        }
        ASSERT_EQ(history.size(), 1u) << c.request;
        // The time comes from the clock, so just its type is checked before it is taken out for
        // the comparison.
        EXPECT_TRUE(history[0]["last_update"].is_string());
        history[0].erase("last_update");
        EXPECT_EQ(history[0], *c.history) << c.request;
    }
    // Removing a mark never touches the watchlist.
    EXPECT_EQ(fake.count("GET", "/api/v2/sync/watchlists"), 0u);
}

TEST_F(Watched, RequestsAreCheckedBeforeAnySessionOrNetwork) {
    // With no session stored, an error about the request itself shows that the request was judged
    // before the session was looked at.
    ASSERT_TRUE(store::clear_stored_session().ok());
    auto blank = testing::run_command("watched_toggle", {{"request", {{"type", "movie"}, {"tmdb", "  "}, {"add", true}}}});
    EXPECT_EQ(blank.error(), "tmdb id required");
    struct Case {
        json request;
        const char* error;
    };
    // The array form needs exactly six elements, because add comes last and is required: five are
    // too few and seven too many. Season 2147483648 is one above the int32 maximum.
    const Case cases[] = {
        {json::array({"movie", "1", nullptr, nullptr, nullptr}),
         "invalid args `request` for command `watched_toggle`: invalid length 5, expected struct WatchedToggleRequest "
         "with 6 elements"},
        {json::array({"movie", "1", nullptr, nullptr, nullptr, true, 1}),
         "invalid args `request` for command `watched_toggle`: invalid length 7, expected fewer elements in array"},
        {{{"type", "movie"}, {"tmdb", "1"}}, "invalid args `request` for command `watched_toggle`: missing field `add`"},
        {{{"type", "tv"}, {"tmdb", "1"}, {"season", 2147483648LL}, {"add", true}}, "invalid args `request`"},
        {"text", "invalid args `request` for command `watched_toggle`: invalid type: string \"text\", expected struct "
                 "WatchedToggleRequest"},
    };
    for (const auto& c : cases) {
        auto r = testing::run_command("watched_toggle", {{"request", c.request}});
        ASSERT_FALSE(r.ok()) << c.request;
        // Searching backwards from position 0 can match just at the start, so this is a prefix
        // test. It lets the season row name the argument without the rest of the message.
        EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << r.error();
    }
    EXPECT_TRUE(fake.requests().empty());
    // The array form reads like the object form.
    auto array = testing::run_command("watched_toggle", {{"request", json::array({"movie", " ", nullptr, nullptr, nullptr, true})}});
    // Getting as far as the tmdb check shows that all six elements were read.
    EXPECT_EQ(array.error(), "tmdb id required");
}

TEST_F(Watched, AFailedHistoryEntryStillAnswersTheList) {
    fake.script("POST", "/api/v2/account/playback/insert", FakeReply::raw(500, "down"));
    auto answer = testing::run_command("watched_toggle", {{"request", {{"type", "movie"}, {"tmdb", "605"}, {"add", true}}}});
    ASSERT_TRUE(answer.ok()) << answer.error();
    // The mark itself went through, so the movie is in the answered list and its tracker action is
    // queued, although the history post got a 500.
    ASSERT_EQ(answer->size(), 1u);
    EXPECT_EQ((*answer)[0]["id"], "tmdb:movie:605");
    EXPECT_EQ(actions().size(), 1u);
}

// The mark's side effects belong to the profile it was made for: when another profile is chosen
// while the mark is sent, no watchlist removal or history entry is sent for the new one, and the
// tracker action goes into the marking profile's own queue.
TEST_F(Watched, AProfileChosenWhileTheMarkWasSentKeepsItsTrackerActionAndGetsNoOtherSideEffects) {
    for (bool add : {true, false}) {
        // The handler of the previous pass left someone-else in the stored session. Without
        // signing in again, the second pass would start as that profile and its check of the
        // action's profile would fail.
        sign_in(tokens.refresh_token);
        clear_actions();
        // The profile is switched inside the reply to the mark: after the command has read its
        // session, but before it turns to the side effects.
        fake.on("POST", add ? "/api/v1/meta/watched" : "/api/v1/meta/watched/remove",
                [this](const testing::CloudRequest&) {
                    store::StoredSession s = *store::load_session();
                    s.profile_id = "someone-else";
                    EXPECT_TRUE(store::save_session(s).ok());
                    return FakeReply::ok_without_data();
                });
        auto answer = testing::run_command(
            "watched_toggle", {{"request", {{"type", "series"}, {"tmdb", "607"}, {"season", 1}, {"episode", 2}, {"add", add}}}});
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_EQ(actions(), std::vector<PendingAction>{pending(add ? "watched-add" : "watched-remove", "607", "tv", 1, 2)});
        EXPECT_EQ(action_profiles(), std::vector<std::optional<std::string>>{profile});
        // A tv mark with a season and an episode normally posts a history entry, so its absence on
        // the add pass is due to the changed profile. The remove pass posts none in any case.
        EXPECT_TRUE(fake.requests("POST", "/api/v2/account/playback/insert").empty());
        EXPECT_TRUE(fake.requests("GET", "/api/v2/sync/watchlist").empty());
    }
}

TEST_F(Watched, AnExpiredTokenIsRenewedOnceAndAMissingRefreshTokenSignsOut) {
    fake.revoke_access(tokens.access_token);
    auto answer = testing::run_command("watched_toggle", {{"request", {{"type", "movie"}, {"tmdb", "606"}, {"add", false}}}});
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(fake.count("POST", "/api/v2/refresh"), 1u);
    // The first removal is refused for its revoked token and repeated after the refresh, hence two
    // requests for one toggle.
    EXPECT_EQ(fake.count("POST", "/api/v1/meta/watched/remove"), 2u);

    // An empty refresh token leaves no way to renew the access, so the next refusal ends the
    // session. The stored session can still be loaded afterwards, but its access token is gone.
    sign_in("");
    fake.revoke_access(*store::load_session()->access_token);
    auto refused = testing::run_command("watched_list");
    EXPECT_EQ(refused.error(), "Session invalid — sign in again");
    EXPECT_FALSE(store::load_session()->access_token);
}

TEST_F(Watched, TheListAsThePageGetsIt) {
    fake.edit([](testing::FakeCloudState& s) {
        // Four raw entries go in and two come out: the one without an id and the bare 7 are
        // skipped instead of failing the whole list.
        s.account("ann@example.com")->watched = json::parse(R"([
            {"item":{"name":"Matrix","type":"movie","id":603,"poster":"https://p/1.jpg","background":"https://b/1.jpg"},
             "ids":{"imdb":"tt0133093"}},
            {"ids":{"tmdb":1399},"type":"tv","season_number":"2","episodeNumber":5,"title":""},
            {"title":"no id"}, 7])");
        return 0;
    });
    auto answer = testing::run_command("watched_list");
    ASSERT_TRUE(answer.ok()) << answer.error();
    // Title and id are read from the nested item in the first entry, and from the top level and
    // ids in the second. The text "2" becomes season number 2, and the empty title becomes
    // Untitled. A show keeps tv in its id while its type is series. Neither entry has a time, so
    // markedAt is 0.
    EXPECT_EQ(answer->dump(),
              R"([{"id":"tmdb:movie:603","title":"Matrix","poster":"https://p/1.jpg","backdrop":"https://b/1.jpg",)"
              R"("type":"movie","overview":"","tmdb":"603","imdb":"tt0133093","markedAt":0},)"
              R"({"id":"tmdb:tv:1399","title":"Untitled","poster":"","type":"series","overview":"","tmdb":"1399",)"
              R"("season":2,"episode":5,"markedAt":0}])");
}

}  // namespace
}  // namespace brivanta::library
