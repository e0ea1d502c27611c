// The player-event channel: the player's poller, watchdog and commands hand each event
// payload to `send_player_event`; one forwarder thread, owned by the channel, emits them to
// the page, in order, as "brivanta://player". The setup hook opens the channel once and the
// exit clean-up closes it; before, after (or when the channel could not be opened) events
// are dropped.
#pragma once

#include "core/json.h"

namespace brivanta::player {

// Opens a new channel and starts its forwarder thread. A channel opened before is replaced:
// its forwarder delivers what it still holds, ends and is joined. Returns false when the
// thread cannot be started.
bool open_player_event_channel();

// Closes the channel: its forwarder delivers what it still holds, ends and is joined.
void close_player_event_channel();

// Queues one payload for the page (any thread, never blocks on the page).
void send_player_event(ordered_json payload);

}  // namespace brivanta::player
