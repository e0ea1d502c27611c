// The player's command lane: the synchronous player and surface commands run here one at a
// time, in the order they were called, on a thread of their own. The caller waits for the
// answer; on the event-loop thread the wait keeps the GTK main loop turning, so the window
// stays responsive while a command waits for mpv (a start can take seconds).
#pragma once

#include <functional>

#include "core/json.h"
#include "core/result.h"

namespace brivanta::player {

Result<ordered_json> run_in_player_lane(std::function<Result<ordered_json>()> work);

}  // namespace brivanta::player
