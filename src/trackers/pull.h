// The library pull: brings the account's library (watchlist, watched marks, playback history)
// and one tracker's library into agreement, adding on both sides and removing nothing.
// Reads everything, maps missing TMDB ids, merges, writes the account's share, sends the
// tracker's share, and records the tracker's last-activities answer as the profile's cursor,
// so that a later run can tell whether anything changed at the tracker since.
//
// The run stops quietly when it is no longer current (sign-out, another profile, another
// run); a stop before the merge answers "nothing changed", a stop after it answers the merge's
// changed flag and leaves the tracker and the cursor alone. Errors carry no partial result;
// an error in the writing phase leaves the cursor as it was, so the next run pulls again. A
// tracker list that cannot be read (a page that is no list) fails the pull before anything is
// written. Paused scrobbles the tracker refuses for good are judged as the push judges queued
// ones (push.h): Trakt's 409 is passed over, a 404 or 422 once the same pause has been refused
// three times; Simkl's 404 is passed over at once.
#pragma once

#include <cstdint>
#include <string>

#include "cloud/client.h"
#include "core/result.h"
#include "trackers/merge.h"

namespace brivanta::trackers {

inline constexpr size_t kMaxActivitiesChars = 20000;

inline constexpr std::string_view kWatchlistSaveFailed = "Could not save a watchlist title.";
inline constexpr std::string_view kWatchedSaveFailed = "Could not save a watched title.";
inline constexpr std::string_view kProgressSaveFailed = "Could not save continue watching.";

// The account's share of a merge, one request at a time: watchlist additions, watched marks,
// then progress from 1 to 99. Stops at the first failure with the text of its phase.
Status write_cloud_library(const cloud::CloudClient& cloud, const std::string& access_token,
                           const LibraryMergeResult& merge);

// One pull for `provider` ("trakt" or "simkl") with the connection's token and the app's
// client id, for the run of `profile_id` and `generation`. Answers whether the account
// received anything.
Result<bool> sync_tracker_library(const cloud::CloudClient& cloud, const std::string& provider,
                                  const std::string& access_token, const std::string& client_id,
                                  const std::string& profile_id, uint64_t generation);

}  // namespace brivanta::trackers
