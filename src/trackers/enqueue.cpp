#include "trackers/enqueue.h"

#include <algorithm>

#include "cloud/session.h"
#include "trackers/push.h"
#include "trackers/queue.h"

namespace brivanta::trackers {

void enqueue_tracker_action(const cloud::CloudClient& cloud, const library::PendingAction& action) {
    if (action.tmdb.empty()) return;
    if (!cloud::signed_in_profile_id()) return;
    auto profile = cloud::require_profile_id();
    if (!profile) return;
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
