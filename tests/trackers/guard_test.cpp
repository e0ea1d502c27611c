// The sync guard: taking, resetting and finishing runs, and when a run is still current.
#include "trackers/tracker_sync.h"

#include <gtest/gtest.h>

#include "store/vault.h"
#include "trackers/fixture.h"

namespace brivanta::trackers {
namespace {

// Drives the sync guard through overlapping runs and changes of the signed-in profile. Taking a
// run yields a generation number, and that run stays current only while its number is the newest
// and the stored session names its profile. The fixture signs in "p-main", and sign_in swaps the
// profile midway.
class SyncGuard : public testing::TrackerFlow {};

TEST_F(SyncGuard, NewerTakesAndResetsMakeOlderRunsStale) {
    uint64_t start = tracker_sync_generation();
    uint64_t a = take_tracker_sync("p-main");
    EXPECT_TRUE(sync_still_current(a, "p-main"));
    EXPECT_FALSE(take_tracker_sync_unless_running("p-main"));
    reset_tracker_sync();
    // One step for the take and one for the reset; the refused take in between moved nothing.
    EXPECT_EQ(tracker_sync_generation(), start + 2);
    EXPECT_FALSE(tracker_sync_running_profile());
    EXPECT_FALSE(sync_still_current(a, "p-main"));
    finish_tracker_sync(a);
    EXPECT_EQ(tracker_sync_generation(), start + 2);

    uint64_t first = take_tracker_sync("p-main");
    sign_in("p-kid");
    auto second = take_tracker_sync_unless_running("p-kid");
    ASSERT_TRUE(second);
    EXPECT_FALSE(sync_still_current(first, "p-main"));
    EXPECT_TRUE(sync_still_current(*second, "p-kid"));
    // Finishing an outdated run must not clear the newer one.
    finish_tracker_sync(first);
    EXPECT_EQ(tracker_sync_running_profile(), "p-kid");
    finish_tracker_sync(*second);
    EXPECT_FALSE(tracker_sync_running_profile());
}

TEST_F(SyncGuard, TheStoredSessionMustStillNameTheProfile) {
    uint64_t run = take_tracker_sync("p-main");
    sign_in("p-other");
    EXPECT_FALSE(sync_still_current(run, "p-main"));
    run = take_tracker_sync("p-other");
    EXPECT_TRUE(sync_still_current(run, "p-other"));
    ASSERT_TRUE(std::filesystem::exists(*store::secure_dir() / "session.vault"));
    // An unreadable session counts as no match, so the run stops being current.
    std::ofstream(*store::secure_dir() / "session.vault") << "garbage";
    EXPECT_FALSE(sync_still_current(run, "p-other"));
    finish_tracker_sync(run);
}

}  // namespace
}  // namespace brivanta::trackers
