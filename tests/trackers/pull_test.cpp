// The library pull against the fake cloud, Trakt and Simkl: what is read, written on each
// side, and recorded as the cursor; where it stops.
#include "trackers/pull.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/fake_trakt_simkl.h"
#include "trackers/fixture.h"
#include "trackers/http.h"
#include "trackers/queue.h"
#include "trackers/tracker_sync.h"

namespace brivanta::trackers {
namespace {

using testing::FakeReply;

// Each test prepares the fake account and tracker, runs sync_tracker_library for profile p-main
// and then looks at three places: writes to the account, writes to the tracker, and the cursor in
// the sync file. pull() takes a generation, passes it to the sync and finishes it, as a run with
// an outdated generation does nothing. entry() reads the file from disk again, so it shows what
// was really saved. A pull that fails must leave no cursor, and one that succeeds saves the cursor
// of its own provider.
class Pull : public testing::TrackerFlow {
protected:
    testing::FakeTraktSimkl trackers{fake};
    void SetUp() override { trackers.add_connection("trakt", "trakt-at", "trakt-rt"); }

    Result<bool> pull(const std::string& provider, const std::string& token = "trakt-at") {
        // The sync is given the generation taken here, and the same number must be finished
        // afterwards. Each call to pull() is therefore a complete run of its own.
        uint64_t generation = trackers::take_tracker_sync("p-main");
        // Every provider word other than "simkl" gets the Trakt client id, including the unknown
        // word "Trakt" used in a case below.
        auto r = sync_tracker_library(*cloud, provider, token, provider == "simkl" ? "simkl id" : "trakt-cid", "p-main",
                                      generation);
        trackers::finish_tracker_sync(generation);
        return r;
    }
    std::optional<ProfileSync> entry() {
        auto file = load_sync_file(*tracker_sync_file_path());
        // A file that cannot be loaded and a file without this profile give the same answer, no
        // cursor. Tests that expect nullopt do not tell the two apart.
        if (!file || !file->profiles.count("p-main")) return std::nullopt;
        return file->profiles.at("p-main");
    }
    // Both lists are replaced at once, so pass an empty array for the one a test does not need.
    void set_cloud(json watched, json histories) {
        fake.edit([&](testing::FakeCloudState& s) {
            s.accounts[0].watched = std::move(watched);
            s.accounts[0].histories = std::move(histories);
        });
    }
};

TEST_F(Pull, TraktLibrariesMergeBothWays) {
    // Each list holds a different id, so every title is missing on exactly one side. Ids 100, 300
    // and 1399 must go to Trakt, and 200, 400 and 500 to the account.
    trackers.add_watchlist_entry({{"id", "w1"}, {"type", "movie"}, {"ids", {{"tmdb", 100}}}});
    set_cloud(json::array({{{"ids", {{"tmdb", "1399"}}}, {"type", "tv"}, {"season", 1}, {"episode", 2}}}),
              json::array({{{"item", {{"ids", {{"tmdb", "300"}}}}}, {"media_type", "movie"}, {"progress", 40},
                            {"last_updated", 1700000000}}}));
    trackers.set_trakt_get("sync/watchlist", json::array({{{"movie", {{"ids", {{"tmdb", 200}}}}}}}));
    trackers.set_trakt_get("sync/watched/movies", json::array({{{"movie", {{"ids", {{"tmdb", 400}}}}}}}));
    trackers.set_trakt_playback(json::array({{{"movie", {{"ids", {{"tmdb", 500}}}}}, {"progress", 25.0},
                                              {"paused_at", "2024-01-02T03:04:05.000Z"}}}),
                                json::array());
    trackers.set_trakt_get("sync/last_activities", {{"all", "2024-06-01T00:00:00.000Z"}});

    auto changed = pull("trakt");
    ASSERT_TRUE(changed.ok()) << changed.error();
    // The answer says whether the account changed. Sending to the tracker alone gives false, as
    // the Simkl test below shows.
    EXPECT_TRUE(*changed);

    // The account got the tracker's watchlist title, watched movie and progress.
    auto added = fake.requests("POST", "/api/v2/sync/watchlist");
    ASSERT_EQ(added.size(), 1u);
    // Trakt's ids are numbers and the account's are strings, so 200 arrives here as "200". In the
    // other direction the account's 100 is sent to Trakt as a number.
    EXPECT_EQ(added[0].json_body(), (json{{"ids", {{"tmdb", "200"}}}, {"type", "movie"}}));
    auto marks = fake.requests("POST", "/api/v1/meta/watched");
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].body, R"({"ids":{"tmdb":"400"},"type":"movie"})");
    auto inserts = fake.requests("POST", "/api/v2/account/playback/insert");
    ASSERT_EQ(inserts.size(), 1u);
    // The pause time 2024-01-02T03:04:05Z becomes Unix seconds, written as a string.
    EXPECT_EQ(inserts[0].json_body()["last_update"], "1704164645");
    EXPECT_EQ(inserts[0].json_body()["progress"], 25);

    // Trakt got the account's watchlist title, watched episode and progress.
    auto wl = trackers.peer.requests("POST", "/trakt/sync/watchlist");
    ASSERT_EQ(wl.size(), 1u);
    EXPECT_EQ(wl[0].json_body(), (json{{"movies", {{{"ids", {{"tmdb", 100}}}}}}, {"shows", json::array()}}));
    auto history = trackers.peer.requests("POST", "/trakt/sync/history");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].json_body()["shows"][0]["seasons"][0]["episodes"][0]["number"], 2);
    auto pause = trackers.peer.requests("POST", "/trakt/scrobble/pause");
    ASSERT_EQ(pause.size(), 1u);
    EXPECT_EQ(pause[0].json_body(), (json{{"movie", {{"ids", {{"tmdb", 300}}}}}, {"progress", 40}}));

    auto cursor = entry();
    ASSERT_TRUE(cursor && cursor->trakt);
    // The activities reply is kept as its compact JSON text rather than as separate fields.
    EXPECT_EQ(cursor->trakt->activities, R"({"all":"2024-06-01T00:00:00.000Z"})");
    EXPECT_TRUE(cursor->trakt->pushed_once);
    // A Trakt pull leaves the Simkl cursor unset, since the two are kept apart.
    EXPECT_FALSE(cursor->simkl);
}

TEST_F(Pull, AgreeingLibrariesWriteOnlyTheCursor) {
    trackers.add_watchlist_entry({{"id", "w1"}, {"type", "movie"}, {"ids", {{"tmdb", 100}}}});
    trackers.set_trakt_get("sync/watchlist", json::array({{{"movie", {{"ids", {{"tmdb", 100}}}}}}}));
    // This reply is longer than the cursor may hold, so the stored text must be cut to exactly
    // kMaxActivitiesChars.
    trackers.set_trakt_get("sync/last_activities", {{"all", std::string(25000, 'x')}});
    auto changed = pull("trakt");
    ASSERT_TRUE(changed.ok()) << changed.error();
    EXPECT_FALSE(*changed);
    EXPECT_EQ(fake.count("POST", "/api/v2/sync/watchlist"), 0u);
    EXPECT_TRUE(trackers.peer.requests("POST", "/trakt/{}/{}").empty());
    EXPECT_EQ(entry()->trakt->activities.size(), kMaxActivitiesChars);
}

TEST_F(Pull, FailuresAndStopsLeaveTheCursorAlone) {
    struct Case {
        const char* what;
        std::string provider;
        std::function<void()> arrange;
        std::string error;  // empty: answers false
        size_t tracker_posts;
    };
    // The rows share one fake account and run in order, so what a row leaves behind is there for
    // the next. In the third row, title 8 reaches the account's watchlist before the watched mark
    // is refused. In the fourth, Simkl therefore gets that title first and the history second,
    // which makes two posts.
    const Case cases[] = {
        {"a refused Trakt read", "trakt",
         [&] { trackers.peer.script("GET", "/trakt/sync/watched/shows", FakeReply::raw(401, "{}")); },
         "Trakt request failed (HTTP 401 Unauthorized)", 0},
        {"an unknown provider word", "Trakt", [] {}, "Unknown tracker.", 0},
        {"the account refuses a watched mark", "trakt",
         [&] {
             // Title 9 needs a watched mark and title 8 a watchlist entry. No tracker post is
             // expected, so the account's writes come before anything is sent to the tracker.
             trackers.set_trakt_get("sync/watched/movies", json::array({{{"movie", {{"ids", {{"tmdb", 9}}}}}}}));
             trackers.set_trakt_get("sync/watchlist", json::array({{{"movie", {{"ids", {{"tmdb", 8}}}}}}}));
             fake.script("POST", "/api/v1/meta/watched", FakeReply::refused(500, "down"));
         },
         "Could not save a watched title.", 0},
        {"Simkl refuses the history", "simkl",
         [&] {
             set_cloud(json::array({{{"ids", {{"tmdb", "5"}}}, {"type", "movie"}}}), json::array());
             trackers.peer.script("POST", "/simkl/sync/history", FakeReply::raw(404, "{}"));
         },
         // the watchlist title the case before left in the account goes first
         "Simkl request failed (HTTP 404 Not Found) path=sync/history", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The scripts are set just before the pull of their own row, so a scripted refusal does
        // not hit an earlier one.
        c.arrange();
        trackers.peer.clear_requests();
        auto r = pull(c.provider);
        // As a condition, r says whether the call succeeded, not what the bool inside it holds;
        // that takes *r.
        EXPECT_EQ(r ? "ok" : r.error(), c.error);
        EXPECT_EQ(trackers.peer.requests("POST", "/{}/{}/{}").size(), c.tracker_posts);
        // Without a cursor, the failed run is not recorded as done, whatever it had already
        // written.
        EXPECT_FALSE(entry().has_value());
    }
    // The cloud was read before the unknown word was refused.
    EXPECT_GE(fake.count("GET", "/api/v2/account/playback/histories"), 2u);
}

TEST_F(Pull, ATraktPageThatIsNoListFailsThePullAndSendsNothing) {
    // The account has titles Trakt would be sent if its watched list read as empty.
    set_cloud(json::array({{{"ids", {{"tmdb", "5"}}}, {"type", "movie"}}}), json::array());
    trackers.add_watchlist_entry({{"id", "w1"}, {"type", "movie"}, {"ids", {{"tmdb", 100}}}});
    trackers.set_trakt_get("sync/watchlist", json::array({{{"movie", {{"ids", {{"tmdb", 200}}}}}}}));
    trackers.peer.script("GET", "/trakt/sync/watched/movies",
                         FakeReply::raw(200, "<html><body>Gateway</body></html>", "text/html"));
    // The page came with status 200, so the status alone would not reveal the failure. Read as an
    // empty list, it would have sent movie 5 to Trakt as missing there.
    auto r = pull("trakt");
    EXPECT_EQ(r ? "ok" : r.error(), "Could not read Trakt's answer");
    EXPECT_TRUE(trackers.peer.requests("POST", "/trakt/{}/{}").empty());
    EXPECT_EQ(fake.count("POST", "/api/v2/sync/watchlist"), 0u);
    EXPECT_FALSE(entry().has_value());
}

TEST_F(Pull, TraktScrobblesRefusedForGoodHoldNoPullBack) {
    struct Case {
        int status;
        int pulls;  // the pull that saves the cursor
    };
    // A conflict is a pause Trakt has; a title it does not know is given up on the third refusal.
    const Case cases[] = {{409, 1}, {404, 3}, {422, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The id differs from row to row, 1009 for 409 and 1004 for 404, so no row meets a title
        // that an earlier row had refused.
        const int refused = 600 + c.status;
        // A cursor saved by the row before would make entry() succeed too early here.
        std::filesystem::remove(*tracker_sync_file_path());
        set_cloud(json::array(), json::array({{{"ids", {{"tmdb", std::to_string(refused)}}}, {"type", "movie"}, {"progress", 30}},
                                              {{"ids", {{"tmdb", "700"}}}, {"type", "movie"}, {"progress", 35}}}));
        // The handler holds references to this row's variables, so it may run only within this
        // row. The next row installs its own before pulling.
        trackers.peer.on("POST", "/trakt/scrobble/pause", [&](const testing::CloudRequest& r) {
            if (r.json_body()["movie"]["ids"]["tmdb"] == refused) return FakeReply::raw(c.status, "{}");
            return FakeReply::raw(201, "{}");
        });
        trackers.peer.clear_requests();
        // Requests were cleared once before this loop, so the pause count grows by two with each
        // pull: 2, 4, 6. For 404, pulls one and two fail, and the third gives up on the title and
        // saves the cursor.
        for (int n = 1; n <= c.pulls; ++n) {
            SCOPED_TRACE(n);
            auto r = pull("trakt");
            // Both pauses are sent on every pull.
            EXPECT_EQ(trackers.peer.count("POST", "/trakt/scrobble/pause"), 2u * n);
            if (n < c.pulls) {
                EXPECT_EQ(r ? "ok" : r.error(), trakt_status_error(c.status));
                EXPECT_FALSE(entry().has_value());
            } else {
                EXPECT_TRUE(r.ok()) << r.error();
                EXPECT_TRUE(entry() && entry()->trakt);
            }
        }
    }
}

TEST_F(Pull, SimklReadsItsListsAndPassesOverUnknownScrobbles) {
    set_cloud(json::array(), json::array({{{"ids", {{"tmdb", "11"}}}, {"type", "movie"}, {"progress", 30}},
                                          {{"ids", {{"tmdb", "12"}}}, {"type", "movie"}, {"progress", 35}}}));
    // Show 77 is being watched on Simkl and is on the account's watchlist, so the merge should
    // send it in neither direction.
    trackers.set_simkl_get("sync/all-items/shows/watching", {{"shows", {{{"ids", {{"tmdb", 77}}}}}}});
    trackers.add_watchlist_entry({{"id", "w1"}, {"type", "tv"}, {"ids", {{"tmdb", 77}}}});
    trackers.set_simkl_get("sync/activities", {{"all", "s1"}});
    trackers.peer.script("POST", "/simkl/scrobble/pause", FakeReply::raw(404, "{}"));

    auto changed = pull("simkl");
    ASSERT_TRUE(changed.ok()) << changed.error();
    // Scrobbles went out, yet the account gained nothing, so the answer is false.
    EXPECT_FALSE(*changed);
    // Both scrobbles were tried, the first answered 404; the show being watched kept the
    // watchlist title from going to Simkl.
    EXPECT_EQ(trackers.peer.count("POST", "/simkl/scrobble/pause"), 2u);
    EXPECT_EQ(trackers.peer.count("POST", "/simkl/sync/add-to-list"), 0u);
    auto reads = trackers.peer.requests("GET", "/simkl/sync/all-items/{}/{}");
    // The count fixes how many lists a Simkl pull reads; reading another list means changing it.
    ASSERT_EQ(reads.size(), 8u);
    EXPECT_EQ(reads[0].target,
              "/simkl/sync/all-items/movies/plantowatch?client_id=simkl%20id&app-name=brivanta&app-version=128");
    EXPECT_EQ(entry()->simkl->activities, R"({"all":"s1"})");
    EXPECT_FALSE(entry()->trakt);
}

TEST_F(Pull, AStaleRunAsksNothing) {
    uint64_t generation = trackers::take_tracker_sync("p-main");
    // The reset makes the generation just taken outdated before the sync starts.
    trackers::reset_tracker_sync();
    fake.clear_requests();
    auto r = sync_tracker_library(*cloud, "trakt", "trakt-at", "trakt-cid", "p-main", generation);
    ASSERT_TRUE(r.ok());
    // A stale run is no error: it succeeds with false, before asking the account or the tracker
    // for anything.
    EXPECT_FALSE(*r);
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_TRUE(trackers.peer.requests().empty());
}

}  // namespace
}  // namespace brivanta::trackers
