/*
 * Converts a player payload to JSON and passes it on, either emitted directly or through the event
 * channel.
 */
#include "player/events.h"

#include "player/events_channel.h"
#include "dispatch/events.h"

namespace brivanta::player {

void emit_player_event(const PlayerEventPayload& payload) {
    dispatch::emit_event(kPlayerEvent, payload_json(payload));
}

void send_player_event_payload(const PlayerEventPayload& payload) {
    send_player_event(payload_json(payload));
}

}  // namespace brivanta::player
