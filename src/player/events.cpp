#include "player/events.h"

#include "shell/events.h"

namespace brivanta::player {

void emit_player_event(const PlayerEventPayload& payload) {
    shell::emit_event(kPlayerEvent, json(payload_json(payload)));
}

void send_player_event_payload(const PlayerEventPayload& payload) {
    // Until the player event channel exists, events go out from the sending thread.
    emit_player_event(payload);
}

}  // namespace brivanta::player
