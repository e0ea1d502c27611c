#include "trackers/tracker_sync.h"

#include <mutex>

#include "cloud/session.h"

namespace brivanta::trackers {

namespace {

struct TrackerSyncGuard {
    std::mutex mutex;
    uint64_t generation = 0;
    std::optional<std::string> running;
};

TrackerSyncGuard& guard() {
    static TrackerSyncGuard g;
    return g;
}

}  // namespace

void reset_tracker_sync() {
    auto& g = guard();
    std::scoped_lock lock(g.mutex);
    ++g.generation;
    g.running.reset();
}

uint64_t take_tracker_sync(const std::string& profile_id) {
    auto& g = guard();
    std::scoped_lock lock(g.mutex);
    g.running = profile_id;
    return ++g.generation;
}

std::optional<uint64_t> take_tracker_sync_unless_running(const std::string& profile_id) {
    auto& g = guard();
    std::scoped_lock lock(g.mutex);
    if (g.running == profile_id) return std::nullopt;
    g.running = profile_id;
    return ++g.generation;
}

bool sync_still_current(uint64_t generation, const std::string& profile_id) {
    auto& g = guard();
    std::scoped_lock lock(g.mutex);
    if (generation != g.generation || g.running != profile_id) return false;
    auto stored = cloud::require_profile_id();
    return stored && *stored == profile_id;
}

void finish_tracker_sync(uint64_t generation) {
    auto& g = guard();
    std::scoped_lock lock(g.mutex);
    if (generation == g.generation) g.running.reset();
}

uint64_t tracker_sync_generation() {
    auto& g = guard();
    std::scoped_lock lock(g.mutex);
    return g.generation;
}

std::optional<std::string> tracker_sync_running_profile() {
    auto& g = guard();
    std::scoped_lock lock(g.mutex);
    return g.running;
}

}  // namespace brivanta::trackers
