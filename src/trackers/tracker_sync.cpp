#include "trackers/tracker_sync.h"

#include <mutex>

namespace brivanta::cloud {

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

}  // namespace brivanta::cloud
