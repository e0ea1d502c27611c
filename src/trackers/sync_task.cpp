#include "trackers/sync_task.h"

#include "cloud/session.h"
#include "core/text.h"
#include "dispatch/events.h"
#include "dispatch/runtime.h"
#include "trackers/connections.h"
#include "trackers/credentials.h"
#include "trackers/http.h"
#include "trackers/pull.h"
#include "trackers/push.h"
#include "trackers/queue.h"
#include "trackers/tracker_sync.h"

namespace brivanta::trackers {

namespace {

// Steps 2 to 9 of a run; answers the pull's changed flag (false whenever the run stops).
bool sync_run_body(const cloud::CloudClient& cloud, const std::string& profile, uint64_t generation) {
    auto current = [&] { return trackers::sync_still_current(generation, profile); };
    if (!current()) return false;
    auto found = tracker_connections(cloud);
    if (!found || !*found) return false;
    if (!current()) return false;
    TrackerConnection connection = **found;
    std::string token = connection.access_token;
    const bool trakt = connection.provider == kTrakt;

    auto renew = [&]() -> bool {
        auto fresh = refresh_tracker_token(cloud, connection);
        if (!fresh) return false;
        token = *fresh;
        connection.access_token = *fresh;
        return true;
    };

    auto fetched = tracker_last_activities(cloud, connection.provider, connection.client_id, token);
    if (!fetched) {
        if (!trakt || !is_tracker_auth_failure(fetched.error()) || !renew()) return false;
        fetched = tracker_last_activities(cloud, connection.provider, connection.client_id, token);
        if (!fetched) return false;
    }
    if (!current()) return false;

    // The queue goes out before the library comes in, so the pull reads what the tracker holds
    // after the user's changes. What the tracker did not take (it is down, or refuses the action
    // ahead) stays queued; the pull still runs, and leaves the titles of queued removals out of
    // the tracker's lists, since the merge only adds and would bring them back to the account.
    push_tracker_actions(cloud);
    if (!current()) return false;

    std::string stored = stored_tracker_activities(connection.provider);
    if (!stored.empty() && trim_space(stored) == trim_space(*fetched)) return false;

    auto pulled = sync_tracker_library(cloud, connection.provider, token, connection.client_id, profile, generation);
    if (!pulled) {
        if (!trakt || !is_tracker_auth_failure(pulled.error()) || !renew()) return false;
        if (!current()) return false;
        pulled = sync_tracker_library(cloud, connection.provider, token, connection.client_id, profile, generation);
        if (!pulled) return false;
    }
    push_tracker_actions(cloud);
    return *pulled;
}

}  // namespace

bool is_tracker_auth_failure(std::string_view error) {
    return error.find("HTTP 401") != std::string_view::npos || error.find("HTTP 403") != std::string_view::npos;
}

Result<std::string> tracker_last_activities(const cloud::CloudClient& cloud, const std::string& provider,
                                            const std::string& client_id, const std::string& access_token) {
    auto answer = provider == kSimkl ? simkl_get(cloud, client_id, access_token, "sync/activities")
                                     : trakt_get(cloud, client_id, access_token, "sync/last_activities");
    if (!answer) return fail(answer.error());
    return answer->dump();
}

std::string stored_tracker_activities(const std::string& provider) {
    auto profile = cloud::require_profile_id();
    if (!profile) return {};
    auto path = tracker_sync_file_path();
    if (!path) return {};
    auto file = read_sync_file_locked(*path);
    if (!file) return {};
    auto it = file->profiles.find(*profile);
    if (it == file->profiles.end()) return {};
    const auto& cursor = provider == kSimkl ? it->second.simkl : it->second.trakt;
    return cursor ? cursor->activities : std::string();
}

bool run_tracker_sync_task(const cloud::CloudClient& cloud, const std::string& profile_id, uint64_t generation) {
    bool changed = sync_run_body(cloud, profile_id, generation);
    trackers::finish_tracker_sync(generation);
    dispatch::emit_event(std::string(kTrackerSyncEvent), ordered_json{{"changed", changed}});
    return changed;
}

ordered_json tracker_sync_kick(const cloud::CloudClient& cloud) {
    auto status = [](const char* word) { return ordered_json{{"status", word}}; };
    auto profile = cloud::signed_in_profile_id();
    if (!profile) return status("idle");
    auto generation = trackers::take_tracker_sync_unless_running(*profile);
    if (!generation) return status("busy");
    // The pull and the push make many requests: long work, off the command pool.
    bool queued = dispatch::spawn_job([copy = cloud, profile = *profile, generation = *generation] {
        run_tracker_sync_task(copy, profile, generation);
    });
    if (!queued) {
        trackers::finish_tracker_sync(*generation);
        return status("idle");
    }
    return status("started");
}

}  // namespace brivanta::trackers
