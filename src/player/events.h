// Where player events leave for the page under "brivanta://player": straight from the calling
// thread (the load's "loaded" and the seek refusal), or through the player event channel (the
// poller and the watchdog).
#pragma once

#include "player/state.h"

namespace brivanta::player {

inline constexpr const char* kPlayerEvent = "brivanta://player";

// Emits the payload to the page now, from the calling thread.
void emit_player_event(const PlayerEventPayload& payload);

// Hands the payload to the player event channel, which delivers in sending order (and
// drops it while no channel is open).
void send_player_event_payload(const PlayerEventPayload& payload);

}  // namespace brivanta::player
