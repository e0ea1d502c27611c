// The process-wide tracker synchronisation guard: a generation counter and the profile of the
// run that is current. Taking the guard for a run or resetting it (sign-out, a change of
// profile or of a tracker connection) advances the generation, so every older run, pull and
// push notices at its next check that it has become stale and stops.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brivanta::trackers {

// Advances the generation by one and clears the current run's profile. Never fails.
void reset_tracker_sync();

// Makes `profile_id` the running profile and answers the new generation, which the run hands
// to everything it does.
uint64_t take_tracker_sync(const std::string& profile_id);

// Like `take_tracker_sync`, but only when `profile_id` is not already running: none then,
// the busy test and the take under one lock.
std::optional<uint64_t> take_tracker_sync_unless_running(const std::string& profile_id);

// True only when `generation` is still the current one, `profile_id` is still running and the
// stored session still names that profile (a session that cannot be read gives false).
bool sync_still_current(uint64_t generation, const std::string& profile_id);

// Clears the running profile when `generation` is still current; otherwise changes nothing.
void finish_tracker_sync(uint64_t generation);

// The current generation and running profile, read under the guard's lock.
uint64_t tracker_sync_generation();
std::optional<std::string> tracker_sync_running_profile();

}  // namespace brivanta::trackers
