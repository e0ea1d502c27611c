// The sync kick and its run: which runs start, when the library is pulled or only pushed, the
// Trakt token renewal, and the event every run ends with.
#include "trackers/sync_task.h"

#include <gtest/gtest.h>

#include <thread>

#include "fakes/fake_trakt_simkl.h"
#include "fakes/recorded_sink.h"
#include "trackers/fixture.h"
#include "trackers/queue.h"
#include "trackers/tracker_sync.h"

namespace brivanta::trackers {
namespace {

using testing::FakeReply;
using testing::run_command;

class SyncRun : public testing::TrackerFlow {
protected:
    testing::FakeTraktSimkl trackers{fake};
    testing::RecordedEvents events;

    bool run() { return run_tracker_sync_task(*cloud, "p-main", trackers::take_tracker_sync("p-main")); }
    std::vector<json> sync_events() {
        std::vector<json> out;
        for (const auto& e : events.events())
            if (e.name == kTrackerSyncEvent) out.push_back(e.payload);
        return out;
    }
    void store_activities(const std::string& text) {
        ASSERT_TRUE(change_sync_file(*tracker_sync_file_path(), [&](SyncFile& f) {
                        f.profiles["p-main"].trakt = ProviderCursor{text, true};
                        return true;
                    }).ok());
    }
    size_t library_reads() { return trackers.peer.count("GET", "/trakt/sync/watchlist"); }
};

TEST_F(SyncRun, WithoutAConnectionTheRunOnlyReports) {
    EXPECT_FALSE(run());
    EXPECT_EQ(sync_events(), (std::vector<json>{{{"changed", false}}}));
    EXPECT_TRUE(trackers.peer.requests().empty());
    EXPECT_FALSE(trackers::tracker_sync_running_profile());
}

TEST_F(SyncRun, PullsWhenTheActivitiesChangedElsePushesOnly) {
    trackers.add_connection("trakt", "trakt-at", "trakt-rt");
    trackers.set_trakt_get("sync/watchlist", json::array({{{"movie", {{"ids", {{"tmdb", 200}}}}}}}));
    trackers.set_trakt_get("sync/last_activities", {{"all", "A"}});

    EXPECT_TRUE(run());  // nothing stored yet: a full pull, which added the title
    EXPECT_EQ(library_reads(), 1u);
    EXPECT_EQ(fake.count("POST", "/api/v2/sync/watchlist"), 1u);

    // The same activities, apart from white space around them: only the push.
    store_activities("  {\"all\":\"A\"}\n");
    EXPECT_FALSE(run());
    EXPECT_EQ(library_reads(), 1u);

    // Changed activities: pulled again.
    trackers.set_trakt_get("sync/last_activities", {{"all", "B"}});
    EXPECT_FALSE(run());
    EXPECT_EQ(library_reads(), 2u);
    EXPECT_EQ(sync_events(), (std::vector<json>{{{"changed", true}}, {{"changed", false}}, {{"changed", false}}}));
}

TEST_F(SyncRun, QueuedActionsGoOutWithTheRun) {
    trackers.add_connection("trakt", "trakt-at", "trakt-rt");
    ASSERT_TRUE(change_sync_file(*tracker_sync_file_path(), [](SyncFile& f) {
                    f.profiles["p-main"].pending.push_back({"wl-add", "603", std::nullopt, "movie", 0, 0, 0});
                    return true;
                }).ok());
    run();
    EXPECT_EQ(trackers.peer.count("POST", "/trakt/sync/watchlist"), 1u);
    EXPECT_TRUE(load_sync_file(*tracker_sync_file_path())->profiles.at("p-main").pending.empty());
}

// A removal the tracker has not received yet is not undone by the pull: the queue goes out
// first, and while the tracker does not take it the pull leaves that title out of the tracker's
// lists.
TEST_F(SyncRun, AQueuedRemovalTheTrackerDidNotTakeKeepsThePullFromBringingTheTitleBack) {
    trackers.add_connection("trakt", "trakt-at", "trakt-rt");
    trackers.set_trakt_get("sync/watchlist", json::array({{{"movie", {{"ids", {{"tmdb", 200}}}}}}}));
    trackers.set_trakt_get("sync/last_activities", {{"all", "A"}});
    ASSERT_TRUE(change_sync_file(*tracker_sync_file_path(), [](SyncFile& f) {
                    f.profiles["p-main"].pending.push_back({"wl-remove", "200", std::nullopt, "movie", 0, 0, 0});
                    return true;
                }).ok());
    // Down for the push before the pull and the one after it.
    trackers.peer.script("POST", "/trakt/sync/watchlist/remove", FakeReply::raw(503, "down"), 2);

    EXPECT_FALSE(run());
    EXPECT_EQ(trackers.peer.count("POST", "/trakt/sync/watchlist/remove"), 2u);
    EXPECT_EQ(library_reads(), 1u);
    EXPECT_EQ(fake.count("POST", "/api/v2/sync/watchlist"), 0u);  // not added back to the account
    EXPECT_EQ(load_sync_file(*tracker_sync_file_path())->profiles.at("p-main").pending.size(), 1u);

    // The tracker takes it at the next run.
    run();
    EXPECT_EQ(trackers.peer.count("POST", "/trakt/sync/watchlist/remove"), 3u);
    EXPECT_TRUE(load_sync_file(*tracker_sync_file_path())->profiles.at("p-main").pending.empty());
    EXPECT_EQ(fake.count("POST", "/api/v2/sync/watchlist"), 0u);
}

// An action the tracker keeps refusing stays first in the queue; the runs still bring the
// tracker's library in, all but the titles and episodes that queued removals take away.
TEST_F(SyncRun, AQueueThatDoesNotDrainStillLetsTheTrackersLibraryIn) {
    trackers.add_connection("trakt", "trakt-at", "trakt-rt");
    trackers.set_trakt_get("sync/watchlist", json::array({{{"movie", {{"ids", {{"tmdb", 200}}}}}},
                                                          {{"movie", {{"ids", {{"tmdb", 201}}}}}}}));
    auto episodes = [](std::initializer_list<int> numbers) {
        json list = json::array();
        for (int n : numbers) list.push_back({{"number", n}});
        return list;
    };
    trackers.set_trakt_get("sync/watched/shows",
                           json::array({{{"show", {{"ids", {{"tmdb", 1399}}}}}, {"seasons", json::array({{{"number", 1}, {"episodes", episodes({2, 3})}}})}},
                                        {{"show", {{"ids", {{"tmdb", 1400}}}}}, {"seasons", json::array({{{"number", 1}, {"episodes", episodes({1})}}})}}}));
    trackers.set_trakt_get("sync/last_activities", {{"all", "A"}});
    ASSERT_TRUE(change_sync_file(*tracker_sync_file_path(), [](SyncFile& f) {
                    auto& q = f.profiles["p-main"].pending;
                    q.push_back({"wl-add", "900", std::nullopt, "movie", 0, 0, 0});  // refused for good
                    q.push_back({"wl-remove", "200", std::nullopt, "movie", 0, 0, 0});
                    q.push_back({"watched-remove", "1399", std::nullopt, "tv", 1, 2, 0});
                    q.push_back({"watched-remove", "1400", std::nullopt, "tv", 0, 0, 0});
                    return true;
                }).ok());
    trackers.peer.script("POST", "/trakt/sync/watchlist", FakeReply::raw(420, "{}"), 10);

    EXPECT_TRUE(run());
    EXPECT_EQ(library_reads(), 1u);
    EXPECT_EQ(load_sync_file(*tracker_sync_file_path())->profiles.at("p-main").pending.size(), 4u);
    auto added = fake.requests("POST", "/api/v2/sync/watchlist");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].json_body()["ids"]["tmdb"], "201");
    auto marks = fake.requests("POST", "/api/v1/meta/watched");
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].json_body()["ids"]["tmdb"], "1399");
    EXPECT_EQ(marks[0].json_body()["episode"], 3);
}

TEST_F(SyncRun, TraktRefusalsRenewTheTokenOnce) {
    trackers.add_connection("trakt", "stale-at", "trakt-rt");
    // The fake no longer takes the stored token: the activities read is refused once, the
    // token renewed, and the run goes on with the new one.
    trackers.peer.script("GET", "/trakt/sync/last_activities", FakeReply::raw(401, "{}"));
    run();
    EXPECT_EQ(trackers.peer.count("POST", "/trakt/oauth/token"), 1u);
    EXPECT_EQ(library_reads(), 1u);
    std::string renewed = trackers.rows()[0]["api_key"];
    EXPECT_NE(renewed, "stale-at");
    EXPECT_EQ(trackers.peer.requests("GET", "/trakt/sync/watchlist")[0].header("Authorization"), "Bearer " + renewed);

    // Refused again after the renewal: the run ends there.
    trackers.peer.script("GET", "/trakt/sync/last_activities", FakeReply::raw(403, "{}"), 2);
    run();
    EXPECT_EQ(trackers.peer.count("POST", "/trakt/oauth/token"), 2u);
    EXPECT_EQ(library_reads(), 1u);
}

TEST_F(SyncRun, SimklRefusalsEndTheRun) {
    trackers.add_connection("simkl", "simkl-at", "");
    trackers.peer.script("GET", "/simkl/sync/activities", FakeReply::raw(401, "{}"));
    EXPECT_FALSE(run());
    EXPECT_EQ(trackers.peer.count("GET", "/simkl/sync/all-items/{}/{}"), 0u);
    EXPECT_EQ(trackers.peer.count("POST", "/trakt/oauth/token"), 0u);
    EXPECT_EQ(sync_events().size(), 1u);
}

TEST_F(SyncRun, AResetRunStopsAndLeavesTheNewerRunAlone) {
    trackers.add_connection("trakt", "trakt-at", "trakt-rt");
    uint64_t old_run = trackers::take_tracker_sync("p-main");
    uint64_t newer = trackers::take_tracker_sync("p-main");
    EXPECT_FALSE(run_tracker_sync_task(*cloud, "p-main", old_run));
    EXPECT_EQ(trackers::tracker_sync_running_profile(), "p-main");  // the newer run's take stands
    EXPECT_TRUE(trackers.peer.requests().empty());
    trackers::finish_tracker_sync(newer);
}

TEST_F(SyncRun, KickAnswersIdleBusyOrStarted) {
    trackers.add_connection("trakt", "trakt-at", "trakt-rt");
    trackers::take_tracker_sync("p-main");
    EXPECT_EQ(run_command("tracker_sync_kick")->dump(), R"({"status":"busy"})");

    trackers::reset_tracker_sync();
    EXPECT_EQ(run_command("tracker_sync_kick")->dump(), R"({"status":"started"})");
    for (int i = 0; i < 2000 && sync_events().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(sync_events().size(), 1u);
    EXPECT_FALSE(trackers::tracker_sync_running_profile());

    // Signed out: idle, and no run.
    ASSERT_TRUE(store::clear_stored_session().ok());
    uint64_t generation = trackers::tracker_sync_generation();
    EXPECT_EQ(run_command("tracker_sync_kick")->dump(), R"({"status":"idle"})");
    EXPECT_EQ(trackers::tracker_sync_generation(), generation);  // no run was taken
}

}  // namespace
}  // namespace brivanta::trackers
