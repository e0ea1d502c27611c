// The process-wide tracker synchronisation guard: a generation counter and the profile of the
// run that is current. A reset (sign-out, a change of profile) makes every run under way stale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brivanta::cloud {

// Advances the generation by one and clears the current run's profile. Never fails.
void reset_tracker_sync();

// The current generation and running profile, read under the guard's lock.
uint64_t tracker_sync_generation();
std::optional<std::string> tracker_sync_running_profile();

}  // namespace brivanta::cloud
