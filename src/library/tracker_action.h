// The tracker action a watch-state change hands on (`PendingAction`), the kind word every
// tracker action carries (`tracker_kind`), and the one way the watch-state code hands an
// action on: `queue_tracker_action`, which calls the sink start-up installs (the tracker
// queue). Without a sink an action is dropped: the watch state never waits for a tracker.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cloud/client.h"

namespace brivanta::library {

struct PendingAction {
    // "wl-add", "wl-remove", "watched-add", "watched-remove", "scrobble-start",
    // "scrobble-pause" or "scrobble-stop".
    std::string op;
    std::string tmdb;  // never empty in a queued action
    std::optional<std::string> imdb;
    std::string kind;  // "movie" or "tv"
    int32_t season = 0;
    int32_t episode = 0;
    int32_t progress = 0;  // the watched percentage of a scrobble, else 0

    bool operator==(const PendingAction&) const = default;
};

// "tv" when the word, trimmed and with ASCII letters lowered, is "tv", "show", "anime",
// "series" or "episode"; else "movie".
std::string tracker_kind(std::string_view word);

// The sink queues the action for `profile_id`, or for the signed-in profile when that is none.
using TrackerActionSink =
    std::function<void(const cloud::CloudClient&, const PendingAction&, const std::optional<std::string>& profile_id)>;

// Installs where actions go; answers the sink it replaced.
TrackerActionSink set_tracker_action_sink(TrackerActionSink sink);

// Hands one action to the sink, for `profile_id` (the profile the change was made for) or, when
// none, for the signed-in profile. Reports nothing back.
void queue_tracker_action(const cloud::CloudClient& cloud, const PendingAction& action,
                          const std::optional<std::string>& profile_id = std::nullopt);

}  // namespace brivanta::library
