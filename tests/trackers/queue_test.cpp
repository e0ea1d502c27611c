// The sync file: its records, the reader and writer, the identity key, the queue rules of the
// enqueue, and the file's safety (a damaged one set aside, never saved over; whole after a kill).
#include <gtest/gtest.h>
#include <algorithm>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cloud/session.h"
#include "core/files.h"
#include "core/notices.h"
#include "library/media_type.h"
#include "trackers/enqueue.h"
#include "trackers/queue_fixture.h"

namespace brivanta::trackers {
namespace {

using library::PendingAction;
using testing::action;

// The two readers share their input words but not their answers. tracker_kind counts anime and
// episode as tv, while normalize_media_type turns both into movie, so one cannot stand in for the
// other. Both ignore case and outer spaces, and both let an unknown word ("serie") or an empty one
// fall to movie.
TEST(TrackerKinds, KindWordsAndMediaTypesDiffer) {
    struct Case {
        const char* word;
        const char* kind;
        const char* media;
    };
    const Case cases[] = {{" Anime ", "tv", "movie"}, {"EPISODE", "tv", "movie"}, {"show", "tv", "tv"},
                          {" Series", "tv", "tv"},    {"tv", "tv", "tv"},         {"serie", "movie", "movie"},
                          {"film", "movie", "movie"}, {"", "movie", "movie"}};
    for (const auto& c : cases) {
        EXPECT_EQ(tracker_kind(c.word), c.kind) << c.word;
        EXPECT_EQ(library::normalize_media_type(c.word), c.media) << c.word;
    }
}

// The text is compared exactly, so the layout itself is fixed: profiles come out sorted by name
// (a, b, p1, though p1 was added first), a cursor that is not set is left out, pending is written
// even when empty, and a missing imdb becomes null.
TEST(SyncFileFormat, WritesTheDocumentedFormAndReadsItBack) {
    SyncFile file;
    file.profiles["p1"].trakt = ProviderCursor{"{}", true};
    file.profiles["p1"].pending.push_back(action("wl-add", "603"));
    file.profiles["b"].simkl = ProviderCursor{"x", false};
    // Indexing alone creates the profile, so an entry with no cursors and no actions must survive
    // the round trip too.
    file.profiles["a"];
    std::string text = write_sync_file(file);
    EXPECT_EQ(text,
              R"({"profiles":{"a":{"pending":[]},"b":{"simkl":{"activities":"x","pushedOnce":false},"pending":[]},)"
              R"("p1":{"trakt":{"activities":"{}","pushedOnce":true},"pending":[{"op":"wl-add","tmdb":"603",)"
              R"("imdb":null,"kind":"movie","season":0,"episode":0,"progress":0}]}}})");
    auto back = read_sync_file(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, file);

    // Defaults and unknown keys.
    auto sparse = read_sync_file(R"({"x":1,"profiles":{"p":{"trakt":null,"pending":[{"op":"wl-add","tmdb":"1",)"
                                 R"("kind":"tv","extra":true}]}}})");
    ASSERT_TRUE(sparse.ok()) << sparse.error();
    // Season, episode and progress were not in the text and read as 0, which is what the defaults
    // of action() give.
    EXPECT_EQ(sparse->profiles["p"].pending[0], action("wl-add", "1", "tv"));
    EXPECT_FALSE(sparse->profiles["p"].trakt);
    EXPECT_TRUE(read_sync_file("{}")->profiles.empty());
}

// One bad value fails the whole document; the reader does not skip the entry and carry on. The
// cases include text after the end, a repeated key, a missing kind, a season one above the int32_t
// maximum (2147483647), a cursor without pushedOnce and a fractional progress.
TEST(SyncFileFormat, DamagedDocumentsAreFaults) {
    const char* damaged[] = {
        "not json",
        R"({"profiles":{}} x)",
        R"({"profiles":{"p":{}},"profiles":{}})",
        R"({"profiles":{"p":{"pending":[{"op":"wl-add","tmdb":"1"}]}}})",
        R"({"profiles":{"p":{"pending":[{"op":"wl-add","tmdb":"1","kind":"tv","season":2147483648}]}}})",
        R"({"profiles":{"p":{"pending":[{"op":1,"tmdb":"1","kind":"tv"}]}}})",
        R"({"profiles":{"p":{"trakt":{"activities":"{}"}}}})",
        R"({"profiles":{"p":{"pending":{}}}})",
        R"([])",
        R"({"profiles":{"p":{"pending":[{"op":"wl-add","tmdb":"1","kind":"tv","progress":1.5}]}}})",
    };
    for (const char* text : damaged) EXPECT_FALSE(read_sync_file(text).ok()) << text;
}

// Equal keys mean "the same action" to the queue. Both scrobble words shrink to "scrobble", so a
// stop at 80 and a start at 5 with an IMDb id share one key. Season and episode go in as they are,
// even -1.
TEST(SyncFileFormat, IdentityKeysIgnoreImdbProgressAndScrobblePhase) {
    EXPECT_EQ(pending_action_key(action("scrobble-stop", "1399", "tv", 2, 3, 80)), "scrobble|1399|tv|2|3");
    EXPECT_EQ(pending_action_key(action("scrobble-start", "1399", "tv", 2, 3, 5, "tt1")), "scrobble|1399|tv|2|3");
    EXPECT_EQ(pending_action_key(action("watched-add", "603", "movie", 0, -1)), "watched-add|603|movie|0|-1");
}

class Enqueue : public testing::QueueFlow {};

// Seven calls leave four entries. An action with a known key removes the older entry and joins at
// the end: the stop at 95 replaces the start at 10, tt6 replaces tt5, and the last watched-add
// replaces the first. watched-add and watched-remove have different keys, so both stay, in the
// order they were last asked for.
TEST_F(Enqueue, QueueRules) {
    enqueue_tracker_action(*cloud, action("scrobble-start", "603", "movie", 0, 0, 10));
    enqueue_tracker_action(*cloud, action("watched-add", "1399", "tv", 1, 2));
    enqueue_tracker_action(*cloud, action("watched-remove", "1399", "tv", 1, 2));
    enqueue_tracker_action(*cloud, action("scrobble-stop", "603", "movie", 0, 0, 95));
    enqueue_tracker_action(*cloud, action("wl-add", "5", "movie", 0, 0, 0, "tt5"));
    enqueue_tracker_action(*cloud, action("wl-add", "5", "movie", 0, 0, 0, "tt6"));
    enqueue_tracker_action(*cloud, action("watched-add", "1399", "tv", 1, 2));
    EXPECT_EQ(queue(), (std::vector<PendingAction>{action("watched-remove", "1399", "tv", 1, 2),
                                                   action("scrobble-stop", "603", "movie", 0, 0, 95),
                                                   action("wl-add", "5", "movie", 0, 0, 0, "tt6"),
                                                   action("watched-add", "1399", "tv", 1, 2)}));
    // Each stored action starts a push task, also when it only replaced an entry. The fixture
    // holds the tasks, so nothing has been sent or taken off the queue yet.
    EXPECT_EQ(pushes_waiting(), 7u);

    // The 50 newest stay.
    for (int i = 0; i < 60; ++i) enqueue_tracker_action(*cloud, action("wl-add", "m" + std::to_string(i)));
    // 4 entries plus 60 new ones make 64, so 14 fall off the front: the four from above and m0 to
    // m9.
    auto q = queue();
    ASSERT_EQ(q.size(), kMaxPendingActions);
    EXPECT_EQ(q.front().tmdb, "m10");
    EXPECT_EQ(q.back().tmdb, "m59");
}

// The checks come before any file access, so a refused action does not even create an empty sync
// file.
TEST_F(Enqueue, NothingIsStoredWithoutATitleOrAProfile) {
    enqueue_tracker_action(*cloud, action("wl-add", ""));
    EXPECT_FALSE(std::filesystem::exists(sync_path()));

    // A profile without a token is not enough to queue for, and neither is an empty profile id, as
    // the next sign-in shows.
    store::StoredSession no_token;
    no_token.profile_id = "p-main";
    ASSERT_TRUE(store::save_session(no_token).ok());
    enqueue_tracker_action(*cloud, action("wl-add", "1"));
    sign_in("");
    enqueue_tracker_action(*cloud, action("wl-add", "1"));
    EXPECT_FALSE(std::filesystem::exists(sync_path()));
    EXPECT_EQ(pushes_waiting(), 0u);
}

// A change made for one profile while the user moved on to another (or signed out) stays in
// the profile it was made for, and its push, once that profile is signed in again, delivers it.
TEST_F(Enqueue, AnActionForANamedProfileGoesIntoThatProfilesQueue) {
    trackers_fake.add_connection("trakt", "trakt-at", "trakt-rt");
    sign_in("p-kids");
    // The third argument decides the queue, not the signed-in profile, which is p-kids here.
    enqueue_tracker_action(*cloud, action("watched-remove", "1399", "tv", 1, 2), std::string("p-main"));
    EXPECT_EQ(queue("p-main"), std::vector<PendingAction>{action("watched-remove", "1399", "tv", 1, 2)});
    EXPECT_TRUE(queue("p-kids").empty());
    // The held task now runs while p-kids is signed in. It must leave p-main's action in the
    // queue, or the change would reach the wrong account.
    run_pushes();
    EXPECT_EQ(trackers_fake.peer.count("POST", "/trakt/sync/history/remove"), 0u);  // not sent for p-kids

    ASSERT_TRUE(store::clear_stored_session().ok());
    // With no session at all the named profile is still enough, unlike an action without a name,
    // which is dropped.
    enqueue_tracker_action(*cloud, action("wl-add", "603"), std::string("p-main"));
    EXPECT_EQ(queue("p-main").size(), 2u);

    sign_in("p-main");
    cloud::CloudClient copy = *cloud;
    push_tracker_actions(copy);
    // The count runs from the start of the test, so exactly one means that this push delivered the
    // action and no earlier one did.
    EXPECT_EQ(trackers_fake.peer.count("POST", "/trakt/sync/history/remove"), 1u);
    EXPECT_TRUE(queue("p-main").empty());
}

TEST_F(Enqueue, ADamagedFileIsSetAsideOnceSaidAndTheQueueStartsAfresh) {
    std::vector<std::string> said;
    set_notice_sink([&](const std::string& text) { said.push_back(text); });
    // This is valid JSON whose cursor lacks pushedOnce, so it is damaged by the format's rules and
    // not by its syntax. The second damage further down covers broken syntax.
    const std::string damaged = R"({"profiles":{"other":{"trakt":{"activities":"{}"}}}})";
    auto asides = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(sync_path().parent_path())) {
            std::string name = e.path().filename().string();
            if (name.rfind("tracker-sync.json.damaged-", 0) == 0) names.push_back(name);
        }
        // Directory iteration has no fixed order, so the names are sorted to make the answer
        // repeatable.
        std::sort(names.begin(), names.end());
        return names;
    };
    ASSERT_TRUE(write_file(sync_path(), damaged).ok());

    // The change goes through on a fresh queue; the damaged content is kept beside it.
    enqueue_tracker_action(*cloud, action("wl-add", "603"));
    ASSERT_EQ(queue().size(), 1u);
    EXPECT_EQ(queue()[0].tmdb, "603");
    EXPECT_EQ(pushes_waiting(), 1u);
    auto kept = asides();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(*read_file(sync_path().parent_path() / kept[0]), damaged);
    ASSERT_EQ(said.size(), 1u);
    // The notice must name the file that was set aside, so that the user can find the old content.
    EXPECT_NE(said[0].find(kept[0]), std::string::npos) << said[0];

    // Later changes find a sound file and say nothing more.
    enqueue_tracker_action(*cloud, action("wl-add", "604"));
    EXPECT_EQ(queue().size(), 2u);
    EXPECT_EQ(said.size(), 1u);

    // A second damage is set aside under its own name; the first stays.
    ASSERT_TRUE(write_file(sync_path(), "{not json").ok());
    // A plain load sets a damaged file aside as well and then answers an empty file instead of an
    // error; no enqueue is needed for that.
    EXPECT_TRUE(load_sync_file(sync_path())->profiles.empty());
    EXPECT_EQ(asides().size(), 2u);
    EXPECT_EQ(said.size(), 2u);

    // A file that cannot be read at all is refused and left where it is.
    std::filesystem::remove(sync_path());
    // A directory under the file's name exists but cannot be read as a file. That is a different
    // case from damaged content: there is nothing to judge, so nothing may be moved or replaced.
    std::filesystem::create_directories(sync_path());
    EXPECT_NE(load_sync_file(sync_path()).error().find("tracker-sync.json could not be read"), std::string::npos);
    EXPECT_FALSE(change_sync_file(sync_path(), [](SyncFile&) { return true; }).ok());
    EXPECT_TRUE(std::filesystem::is_directory(sync_path()));
    EXPECT_EQ(asides().size(), 2u);

    // A missing file is an empty one.
    std::filesystem::remove(sync_path());
    EXPECT_TRUE(load_sync_file(sync_path())->profiles.empty());
    set_notice_sink(nullptr);
}

// Every version the child saves holds at least 41 entries, because it starts from 40 and adds one
// before each save. A shorter queue after the kill would therefore mean that a save was seen half
// done.
TEST_F(Enqueue, AKillDuringSavesLeavesAWholeFile) {
    SyncFile before;
    for (int i = 0; i < 40; ++i) before.profiles["p-main"].pending.push_back(action("wl-add", std::to_string(i)));
    ASSERT_TRUE(save_sync_file(sync_path(), before).ok());
    const std::filesystem::path path = sync_path();

    pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Saves as fast as it can until it is killed.
        SyncFile file = before;
        // The loop has no end, so the child never returns into the test framework; only the kill
        // stops it.
        for (int round = 0;; ++round) {
            file.profiles["p-main"].pending.push_back(action("wl-remove", std::to_string(round)));
            // Dropping the oldest entry above 200 keeps the document from growing without limit,
            // while the size stays well above the 40 checked at the end.
            if (file.profiles["p-main"].pending.size() > 200) file.profiles["p-main"].pending.erase(
                file.profiles["p-main"].pending.begin());
            (void)save_sync_file(path, file);
        }
    }
    // Wait until the child has replaced the file at least once, then kill it mid-stream.
    for (int i = 0; i < 5000 && *read_file(path) == write_sync_file(before); ++i) ::usleep(1000);
    ::kill(child, SIGKILL);
    // Once the child has been waited for it is gone, so no save can still be running when the file
    // is read.
    int status = 0;
    ::waitpid(child, &status, 0);
    auto after = load_sync_file(path);
    ASSERT_TRUE(after.ok()) << after.error();
    // This is the check that catches a torn file: a load sets damaged content aside and still
    // succeeds with no profiles, so ok() alone would not show it.
    EXPECT_GE(after->profiles["p-main"].pending.size(), 40u);
}

}  // namespace
}  // namespace brivanta::trackers
