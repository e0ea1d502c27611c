// Pushing the queue to Trakt and Simkl: what each action becomes, the order and removal of
// delivered actions, the single run, token renewal, refusals and stopping.
#include <gtest/gtest.h>

#include "trackers/tracker_sync.h"
#include "store/vault.h"
#include "trackers/enqueue.h"
#include "trackers/queue_fixture.h"

namespace brivanta::trackers {
namespace {

using library::PendingAction;
using testing::action;
using testing::FakeReply;

// Tests fill the queue of profile p-main, run push_tracker_actions and compare the requests the
// fake trackers received with what is left in the queue. Actions added through
// enqueue_tracker_action also ask for a run, which run_pushes() carries out and pushes_waiting()
// counts. Handlers set on the fake run in the middle of a request, so a test can queue an action
// or reset the sync while a push is under way. A connection has to be added first, because without
// a usable one the queue is thrown away.
class Push : public testing::QueueFlow {
protected:
    // The tracker requests sent, as "METHOD path body".
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& r : trackers_fake.peer.requests()) {
            std::string path = r.path;
            // The body is added only when there is one, so a request without a body leaves no
            // trailing space to match.
            out.push_back(r.method + " " + path + (r.body.empty() ? "" : " " + r.body));
        }
        return out;
    }
};

TEST_F(Push, EachActionBecomesItsTrackerRequest) {
    struct Case {
        const char* provider;
        PendingAction action;
        std::vector<std::string> requests;
    };
    const std::string movie_ids = R"({"ids":{"imdb":"tt1","tmdb":603}})";
    // A Trakt stop at 100 is sent as 99. Simkl takes the id as a string in scrobbles but as a
    // number in its lists, and a scrobble-start also puts the show on the watching list. Rows with
    // an empty list must send nothing and still succeed, so that such actions do not block a
    // queue. Keys inside the bodies are in alphabetical order.
    const Case cases[] = {
        {"trakt", action("wl-add", "603", "movie", 0, 0, 0, "tt1"),
         {"POST /trakt/sync/watchlist {\"movies\":[" + movie_ids + "],\"shows\":[]}"}},
        {"trakt", action("wl-remove", "1399", "tv"),
         {R"(POST /trakt/sync/watchlist/remove {"movies":[],"shows":[{"ids":{"tmdb":1399}}]})"}},
        {"trakt", action("watched-remove", "1399", "tv", 2, 3),
         {R"(POST /trakt/sync/history/remove {"movies":[],"shows":[{"ids":{"tmdb":1399},"seasons":[{"episodes":[{"number":3}],"number":2}]}]})"}},
        {"trakt", action("scrobble-pause", "603", "movie", 0, 0, 40),
         {R"(POST /trakt/scrobble/pause {"movie":{"ids":{"tmdb":603}},"progress":40})"}},
        {"trakt", action("scrobble-stop", "1399", "tv", 1, 2, 100),
         {R"(POST /trakt/scrobble/stop {"episode":{"number":2,"season":1},"progress":99,"show":{"ids":{"tmdb":1399}}})"}},
        {"simkl", action("wl-add", "603"),
         {R"(POST /simkl/sync/add-to-list {"movies":[{"ids":{"tmdb":603},"to":"plantowatch"}],"shows":[]})"}},
        {"simkl", action("wl-remove", "603"), {R"(POST /simkl/sync/remove-from-list {"movies":[{"ids":{"tmdb":603}}],"shows":[]})"}},
        {"simkl", action("watched-add", "1399", "tv"), {R"(POST /simkl/sync/history {"movies":[],"shows":[{"ids":{"tmdb":1399}}]})"}},
        {"simkl", action("watched-remove", "603"), {R"(POST /simkl/sync/history/remove {"movies":[{"ids":{"tmdb":603}}],"shows":[]})"}},
        {"simkl", action("scrobble-start", "1399", "tv", 1, 2, 5),
         {R"(POST /simkl/scrobble/start {"episode":{"episode":2,"season":1},"progress":5,"show":{"ids":{"tmdb":"1399"}}})",
          R"(POST /simkl/sync/add-to-list {"movies":[],"shows":[{"ids":{"tmdb":1399},"to":"watching"}]})"}},
        {"simkl", action("scrobble-pause", "603", "movie", 0, 0, 50),
         {R"(POST /simkl/scrobble/pause {"movie":{"ids":{"tmdb":"603"}},"progress":50})"}},
        {"trakt", action("wl-add", "0"), {}},
        {"trakt", action("rate", "603"), {}},
        // A scrobble of a show without an episode cannot be delivered: dropped unsent.
        {"trakt", action("scrobble-start", "1399", "tv", 0, 0, 30), {}},
    };
    trackers_fake.add_connection("trakt", "trakt-at", "trakt-rt");
    for (const auto& c : cases) {
        trackers_fake.peer.clear_requests();
        // This calls the delivery of one action directly, without the queue. The provider is a
        // const char*, so one side is made a std::string; comparing two pointers would not compare
        // the text.
        auto done = push_tracker_action(*cloud, c.provider, c.provider == std::string("trakt") ? "trakt-cid" : "simkl id",
                                        c.provider == std::string("trakt") ? "trakt-at" : "simkl-at", c.action);
        // The dropped actions pass this check too: nothing to send counts as done.
        EXPECT_TRUE(done.ok()) << c.action.op << ": " << done.error();
        EXPECT_EQ(sent(), c.requests) << c.provider << " " << c.action.op;
    }
}

TEST_F(Push, TwoQueuedActionsAreDeliveredInOrderAndTheRunEnds) {
    trackers_fake.add_connection("trakt", "trakt-at", "trakt-rt");
    enqueue_tracker_action(*cloud, action("wl-add", "1"));
    enqueue_tracker_action(*cloud, action("wl-add", "2"));
    EXPECT_EQ(run_pushes(), 2);  // the second start found the queue empty
    auto posts = trackers_fake.peer.requests("POST", "/trakt/sync/watchlist");
    ASSERT_EQ(posts.size(), 2u);
    // The queue holds ids as strings, but Trakt receives them as numbers, and in the order they
    // were queued.
    EXPECT_EQ(posts[0].json_body()["movies"][0]["ids"]["tmdb"], 1);
    EXPECT_EQ(posts[1].json_body()["movies"][0]["ids"]["tmdb"], 2);
    EXPECT_EQ(posts[0].header("trakt-api-key"), "trakt-cid");
    EXPECT_EQ(posts[0].header("Authorization"), "Bearer trakt-at");
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(pushes_waiting(), 0u);
}

TEST_F(Push, ActionsQueuedDuringARunAreDeliveredByItOrItsRestart) {
    trackers_fake.add_connection("simkl", "simkl-at", "");
    bool queued = false;
    // The flag makes the handler queue its extra action once, even if the history request were to
    // come again.
    trackers_fake.peer.on("POST", "/simkl/sync/history", [&](const testing::CloudRequest&) {
        if (!queued) {
            queued = true;
            // Queued while the run holds the single-flight flag: this start does nothing.
            enqueue_tracker_action(*cloud, action("wl-add", "9"));
            push_tracker_actions(*cloud);
        }
        return FakeReply::raw(201, "{}");
    });
    // One action starts the run; the second joins from inside its request.
    set_queue({action("watched-add", "603")});
    push_tracker_actions(*cloud);
    run_pushes();
    EXPECT_TRUE(queue().empty());
    // One history request shows that the nested start did not send the first action a second time.
    EXPECT_EQ(trackers_fake.peer.count("POST", "/simkl/sync/history"), 1u);
    EXPECT_EQ(trackers_fake.peer.count("POST", "/simkl/sync/add-to-list"), 1u);
}

TEST_F(Push, DeliveredActionsAreRemovedByIdentitySoANewerScrobbleSurvives) {
    trackers_fake.add_connection("trakt", "trakt-at", "trakt-rt");
    // The handler swaps itself for a plain one after queuing the newer scrobble, so the second
    // send does not queue a third. Nothing captured may be used after the swap, since it replaces
    // the function that is running.
    trackers_fake.peer.on("POST", "/trakt/scrobble/pause", [&](const testing::CloudRequest&) {
        // A later report of the same title replaces the queued one while it is being sent.
        enqueue_tracker_action(*cloud, action("scrobble-pause", "603", "movie", 0, 0, 60));
        trackers_fake.peer.on("POST", "/trakt/scrobble/pause",
                              [](const testing::CloudRequest&) { return FakeReply::raw(201, "{}"); });
        return FakeReply::raw(201, "{}");
    });
    set_queue({action("scrobble-pause", "603", "movie", 0, 0, 40)});
    push_tracker_actions(*cloud);
    auto sent_scrobbles = trackers_fake.peer.requests("POST", "/trakt/scrobble/pause");
    // Progress 40 goes out and 60 takes its place in the queue meanwhile. Removing the delivered
    // action by position or by title would lose the 60; matching the whole action keeps it for a
    // second send.
    ASSERT_EQ(sent_scrobbles.size(), 2u);
    EXPECT_EQ(sent_scrobbles[1].json_body()["progress"], 60);
    EXPECT_TRUE(queue().empty());
}

TEST_F(Push, AQueueThatCannotBeSavedStopsTheRunInsteadOfSendingAgain) {
    trackers_fake.add_connection("simkl", "simkl-at", "");
    set_queue({action("wl-add", "1")});
    {
        // Ten bytes is too little for the sync file, so saving fails after the request has gone
        // out. The limit lasts for this block only.
        testing::FileSizeLimit limit(10);
        push_tracker_actions(*cloud);
    }
    EXPECT_EQ(trackers_fake.peer.count("POST", "/simkl/sync/add-to-list"), 1u);
    // The action was delivered but could not be taken off, so it remains queued and a later run
    // would send it again. Ending the run here prevents a loop of repeats.
    EXPECT_EQ(queue().size(), 1u);
    EXPECT_EQ(pushes_waiting(), 0u);
}

TEST_F(Push, AStaleGenerationOrASignOutStopsTheRun) {
    trackers_fake.add_connection("trakt", "trakt-at", "trakt-rt");
    // The reset happens while the first action is being sent, so the run finds its generation
    // outdated when that request returns.
    trackers_fake.peer.on("POST", "/trakt/sync/watchlist", [&](const testing::CloudRequest&) {
        trackers::reset_tracker_sync();  // a sign-out or profile change meanwhile
        return FakeReply::raw(201, "{}");
    });
    set_queue({action("wl-add", "1"), action("wl-add", "2")});
    push_tracker_actions(*cloud);
    EXPECT_EQ(trackers_fake.peer.count("POST", "/trakt/sync/watchlist"), 1u);
    // The first action was delivered and is still taken off the queue, although the run had become
    // stale. The second stays unsent.
    EXPECT_EQ(queue(), std::vector<PendingAction>{action("wl-add", "2")});
    EXPECT_EQ(pushes_waiting(), 0u);

    ASSERT_TRUE(store::clear_stored_session().ok());
    // With no stored session the run sends nothing, so the count from before is unchanged.
    push_tracker_actions(*cloud);
    EXPECT_EQ(trackers_fake.peer.count("POST", "/trakt/sync/watchlist"), 1u);
}

TEST_F(Push, WithoutAUsableConnectionTheQueueIsDiscarded) {
    // The last argument makes the connection inactive: it exists, but it cannot be used for
    // pushing.
    trackers_fake.add_connection("trakt", "trakt-at", "trakt-rt", false);
    set_queue({action("wl-add", "1"), action("wl-add", "2")});
    // The file is loaded after set_queue, so saving it below keeps the two queued actions.
    SyncFile file = sync_file();
    file.profiles["p-main"].trakt = ProviderCursor{"{}", true};
    file.profiles["other"].pending.push_back(action("wl-add", "3"));
    ASSERT_TRUE(save_sync_file(sync_path(), file).ok());
    push_tracker_actions(*cloud);
    file = sync_file();
    // Discarding is limited to this profile's pending list. Its cursor and the other profile's
    // queue must survive.
    EXPECT_TRUE(file.profiles["p-main"].pending.empty());
    EXPECT_TRUE(file.profiles["p-main"].trakt);
    EXPECT_EQ(file.profiles["other"].pending.size(), 1u);
    EXPECT_TRUE(trackers_fake.peer.requests().empty());
}

TEST_F(Push, TraktRenewsAnExpiredTokenOnceSimklNever) {
    int64_t row = trackers_fake.add_connection("trakt", "trakt-at", "trakt-rt");
    // One refusal is scripted, so the repeated request with the renewed token goes through.
    trackers_fake.peer.script("POST", "/trakt/sync/watchlist", FakeReply::raw(401, "{}"));
    set_queue({action("wl-add", "1")});
    push_tracker_actions(*cloud);
    EXPECT_TRUE(queue().empty());
    auto posts = trackers_fake.peer.requests("POST", "/trakt/sync/watchlist");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[1].header("Authorization"), "Bearer trakt-at-1");
    // The renewed pair went into the account's row before it was used.
    json stored = trackers_fake.rows()[0];
    // The same row id shows that the existing connection was updated, not that a second one was
    // added.
    EXPECT_EQ(stored["id"], row);
    EXPECT_EQ(stored["api_key"], "trakt-at-1");
    EXPECT_EQ(stored["refresh_token"], "trakt-rt-1");

    trackers_fake.peer.clear_requests();
    // Now a Simkl connection only.
    json rows = json::array({{{"id", 5}, {"name", "simkl"}, {"api_key", "simkl-at"}, {"is_active", true}}});
    trackers_fake.peer.script("POST", "/simkl/sync/add-to-list", FakeReply::raw(401, "{}"));
    // From here the account lists a Simkl row alone. The handler refers to rows, which must live
    // as long as runs can ask for it.
    fake.on("GET", "/api/account/metadatas", [&](const testing::CloudRequest&) { return FakeReply::ok(rows); });
    set_queue({action("wl-add", "1")});
    push_tracker_actions(*cloud);
    // Simkl has no renewal, so its 401 ends the run with the action still queued, and no token
    // request follows.
    EXPECT_EQ(queue().size(), 1u);
    EXPECT_EQ(trackers_fake.peer.count("POST", "/trakt/oauth/token"), 0u);
    EXPECT_EQ(pushes_waiting(), 0u);  // a run that ended on an error does not restart at once
}

TEST_F(Push, RefusedActionsDoNotBlockTheQueue) {
    trackers_fake.add_connection("trakt", "trakt-at", "trakt-rt");
    // A conflict: Trakt has it already.
    trackers_fake.peer.script("POST", "/trakt/scrobble/stop", FakeReply::raw(409, "{}"));
    // An unknown title: refused three times, then given up; the action behind it follows.
    trackers_fake.peer.script("POST", "/trakt/sync/watchlist", FakeReply::raw(404, "{}"), 3);
    // In run one the stop gets a 409, counts as delivered and leaves, and the unknown title stops
    // the run, so two remain. Run two changes nothing. In run three the third refusal drops that
    // title and the wl-remove behind it is sent, so none remain.
    set_queue({action("scrobble-stop", "603", "movie", 0, 0, 90), action("wl-add", "404"), action("wl-remove", "7")});
    for (int run = 1; run <= 3; ++run) {
        push_tracker_actions(*cloud);
        // A run that ends on a refusal must not schedule another at once, or the three attempts
        // would be used up in a row.
        EXPECT_EQ(pushes_waiting(), 0u) << run;
        EXPECT_EQ(queue().size(), run < 3 ? 2u : 0u) << run;
    }
    EXPECT_EQ(trackers_fake.peer.count("POST", "/trakt/sync/watchlist"), 3u);
    EXPECT_EQ(trackers_fake.peer.count("POST", "/trakt/sync/watchlist/remove"), 1u);

    // A server error is no refusal: the action stays however often it fails.
    trackers_fake.peer.script("POST", "/trakt/sync/history", FakeReply::raw(503, "{}"), 5);
    set_queue({action("watched-add", "1")});
    // Five 503 replies are scripted for four runs, so none of the runs can succeed by chance.
    for (int run = 0; run < 4; ++run) push_tracker_actions(*cloud);
    EXPECT_EQ(queue().size(), 1u);
}

TEST_F(Push, SimklScrobbleRules) {
    trackers_fake.add_connection("simkl", "simkl-at", "");
    trackers_fake.peer.script("POST", "/simkl/scrobble/pause", FakeReply::raw(404, "{}"));
    set_queue({action("scrobble-pause", "1399", "tv", 1, 1, 20)});
    push_tracker_actions(*cloud);
    // A title Simkl does not know counts as finished on its first 404, unlike a Trakt title, which
    // gets three tries.
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(trackers_fake.peer.count("POST", "/simkl/sync/add-to-list"), 0u);
    auto scrobble = trackers_fake.peer.requests("POST", "/simkl/scrobble/pause")[0];
    // The client id goes both into the query and into a header; here the query value is shown
    // decoded, with its space.
    EXPECT_EQ(scrobble.query.at("client_id"), "simkl id");
    EXPECT_EQ(scrobble.header("simkl-api-key"), "simkl id");
}

TEST_F(Push, TraktWatchedMarksClearTheMatchingPlayback) {
    trackers_fake.add_connection("trakt", "trakt-at", "trakt-rt");
    // Two entries match show 1399, season 2, episode 3: number 11 and "a/b", whose show id is a
    // string. The others differ in episode or show, lack an id to delete by, or are no object, and
    // must be passed over without stopping the clean-up.
    json episodes = json::array({
        {{"id", 11}, {"show", {{"ids", {{"tmdb", 1399}}}}}, {"episode", {{"season", 2}, {"number", 3}}}},
        {{"id", "a/b"}, {"show", {{"ids", {{"tmdb", "1399"}}}}}, {"episode", {{"season", 2}, {"number", 3}}}},
        {{"id", 12}, {"show", {{"ids", {{"tmdb", 1399}}}}}, {"episode", {{"season", 2}, {"number", 4}}}},
        {{"id", 13}, {"show", {{"ids", {{"tmdb", 1400}}}}}, {"episode", {{"season", 2}, {"number", 3}}}},
        {{"show", {{"ids", {{"tmdb", 1399}}}}}, {"episode", {{"season", 2}, {"number", 3}}}},
        "not an object",
    });
    // The movie has the same number as the show, so a match on the id without the kind would
    // wrongly delete entry 21.
    json movies = json::array({{{"id", 21}, {"movie", {{"ids", {{"tmdb", 1399}}}}}}});
    trackers_fake.set_trakt_playback(movies, episodes);
    set_queue({action("watched-add", "1399", "tv", 2, 3)});
    push_tracker_actions(*cloud);
    auto deletes = trackers_fake.peer.requests("DELETE", "/trakt/sync/playback/{}");
    ASSERT_EQ(deletes.size(), 2u);
    EXPECT_EQ(deletes[0].path, "/trakt/sync/playback/11");
    // The slash is encoded so that the id stays a single part of the path.
    EXPECT_EQ(deletes[1].path, "/trakt/sync/playback/a%2Fb");
    EXPECT_EQ(trackers_fake.peer.requests("GET", "/trakt/sync/playback/movies")[0].query.at("limit"), "100");
    EXPECT_TRUE(queue().empty());

    // A failed delete ends the clean-up; the mark still counts as delivered.
    trackers_fake.peer.clear_requests();
    // The first delete is refused, and the single request counted below shows that no further one
    // is tried.
    trackers_fake.peer.script("DELETE", "/trakt/sync/playback/{}", FakeReply::raw(500, "{}"));
    set_queue({action("watched-add", "1399", "tv", 2, 3)});
    push_tracker_actions(*cloud);
    EXPECT_EQ(trackers_fake.peer.count("DELETE", "/trakt/sync/playback/{}"), 1u);
    EXPECT_TRUE(queue().empty());
}

}  // namespace
}  // namespace brivanta::trackers

namespace brivanta::trackers {
namespace {

// The fixture adds nothing of its own; it groups under another name the test that starts from a
// user command.
class WatchStateToTracker : public testing::QueueFlow {};

TEST_F(WatchStateToTracker, AWatchedEpisodeTravelsFromTheCommandToTrakt) {
    trackers_fake.add_connection("trakt", "trakt-at", "trakt-rt");
    auto answer = testing::run_command(
        "watched_toggle", {{"request", {{"type", "series"}, {"tmdb", "1399"}, {"season", 1}, {"episode", 2}, {"add", true}}}});
    ASSERT_TRUE(answer.ok()) << answer.error();
    // The command's "series" is queued as "tv". The queue is checked before run_pushes(), so this
    // shows that the command only queues the mark and that sending is a separate step.
    EXPECT_EQ(queue(), std::vector<PendingAction>{action("watched-add", "1399", "tv", 1, 2)});
    run_pushes();
    EXPECT_TRUE(queue().empty());
    auto history = trackers_fake.peer.requests("POST", "/trakt/sync/history");
    ASSERT_EQ(history.size(), 1u);
    // The whole body is compared, so the empty movies list and the nesting of season and episode
    // are both fixed here.
    EXPECT_EQ(history[0].body,
              R"({"movies":[],"shows":[{"ids":{"tmdb":1399},"seasons":[{"episodes":[{"number":2}],"number":1}]}]})");
}

}  // namespace
}  // namespace brivanta::trackers
