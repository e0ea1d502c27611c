// The sync run the page starts (`tracker_sync_kick`): at most one per profile is current. A
// run finds the profile's tracker connection, asks the tracker for its last activities, pushes
// the queued actions, and then, when the tracker changed since the stored cursor, pulls and
// merges the library (leaving out what removals still queued take away) and pushes again; a
// Trakt authorisation failure renews the token once for each of the two requests. Every run ends by telling the page "brivanta://tracker-sync"
// {"changed": bool}, true when the pull added anything to the account.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cloud/client.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::trackers {

inline constexpr std::string_view kTrackerSyncEvent = "brivanta://tracker-sync";

// {"status": "idle" | "busy" | "started"}; a started run goes to the task pool.
ordered_json tracker_sync_kick(const cloud::CloudClient& cloud);

// One run for `profile_id` under `generation`; emits the event and answers its flag.
bool run_tracker_sync_task(const cloud::CloudClient& cloud, const std::string& profile_id, uint64_t generation);

// The tracker's last activities as compact JSON text ("sync/activities" for Simkl,
// "sync/last_activities" for Trakt).
Result<std::string> tracker_last_activities(const cloud::CloudClient& cloud, const std::string& provider,
                                            const std::string& client_id, const std::string& access_token);

// The signed-in profile's stored activities for the provider; empty when there are none.
std::string stored_tracker_activities(const std::string& provider);

// True when the text holds "HTTP 401" or "HTTP 403".
bool is_tracker_auth_failure(std::string_view error);

}  // namespace brivanta::trackers
