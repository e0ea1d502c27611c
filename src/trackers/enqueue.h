// Queuing one tracker action for the signed-in profile, or for the named one (the profile a
// change was made for, also after the user moved on to another): the action replaces any queued one with
// the same identity key, goes to the end of the profile's queue (at most the 50 newest stay),
// and the push task is started. Nothing is reported back; an action that cannot be stored is
// dropped and starts no push.
#pragma once

#include <optional>
#include <string>

#include "cloud/client.h"
#include "library/tracker_action.h"

namespace brivanta::trackers {

void enqueue_tracker_action(const cloud::CloudClient& cloud, const library::PendingAction& action,
                            const std::optional<std::string>& profile_id = std::nullopt);

}  // namespace brivanta::trackers
