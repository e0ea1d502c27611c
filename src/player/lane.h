// The player's command lane: the synchronous player and surface commands run on it (their
// rows are of Mode::Lane), one at a time in call order, and the dispatcher answers them from
// it, so the event-loop thread never waits for mpv (a start can take seconds). The exit
// clean-up stops it.
#pragma once

#include "dispatch/lane.h"

namespace brivanta::player {

dispatch::SerialLane& command_lane();

}  // namespace brivanta::player
