#include "trackers/enqueue.h"

#include <algorithm>

#include "cloud/session.h"
#include "trackers/push.h"
#include "trackers/queue.h"

namespace brivanta::trackers {

void enqueue_tracker_action(const cloud::CloudClient& cloud, const library::PendingAction& action,
                            const std::optional<std::string>& profile_id) {
    if (action.tmdb.empty()) return;
    // A named profile keeps the change in its own queue, which its push delivers once that
    // profile is signed in again; the push started below serves whoever is signed in now.
    std::optional<std::string> profile = profile_id;
    if (!profile || profile->empty()) {
        if (!cloud::signed_in_profile_id()) return;
        auto selected = cloud::require_profile_id();
        if (!selected) return;
        profile = *selected;
    }
    auto path = tracker_sync_file_path();
    if (!path) return;
    const std::string key = pending_action_key(action);
    auto saved = change_sync_file(*path, [&](SyncFile& file) {
        auto& pending = file.profiles[*profile].pending;
        std::erase_if(pending, [&](const PendingAction& a) { return pending_action_key(a) == key; });
        pending.push_back(action);
        if (pending.size() > kMaxPendingActions)
            pending.erase(pending.begin(), pending.end() - static_cast<std::ptrdiff_t>(kMaxPendingActions));
        return true;
    });
    if (!saved) return;
    start_push_task(cloud);
}

}  // namespace brivanta::trackers
