#include "library/tracker_action.h"

#include <mutex>

#include "core/text.h"

namespace brivanta::library {

namespace {

struct SinkSlot {
    std::mutex mutex;
    TrackerActionSink sink;
};

SinkSlot& slot() {
    static SinkSlot s;
    return s;
}

}  // namespace

std::string tracker_kind(std::string_view word) {
    std::string w = ascii_lower(trim_space(word));
    return (w == "tv" || w == "show" || w == "anime" || w == "series" || w == "episode") ? "tv" : "movie";
}

TrackerActionSink set_tracker_action_sink(TrackerActionSink sink) {
    std::scoped_lock lock(slot().mutex);
    std::swap(slot().sink, sink);
    return sink;
}

void queue_tracker_action(const cloud::CloudClient& cloud, const PendingAction& action,
                          const std::optional<std::string>& profile_id) {
    TrackerActionSink sink;
    {
        std::scoped_lock lock(slot().mutex);
        sink = slot().sink;
    }
    if (sink) sink(cloud, action, profile_id);
}

}  // namespace brivanta::library
