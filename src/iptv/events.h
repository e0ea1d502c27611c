// Where the IPTV side's events to the page go: one process-wide sink that the application
// hands in at start (until then, and when it is cleared, events are dropped). Any thread may
// emit; a sink must not throw.
#pragma once

#include <functional>
#include <string>

#include "core/json.h"

namespace brivanta::iptv {

using EventSink = std::function<void(const std::string& name, const json& payload)>;

// Replaces the sink; answers the one it replaced.
EventSink set_iptv_event_sink(EventSink sink);

// Sends one event through the sink; without a sink nothing happens.
void emit_iptv_event(const std::string& name, const json& payload);

// {"playlistId": id} under "live-channels-ready" and "live-epg-ready".
void emit_live_channels_ready(int64_t playlist_id);
void emit_live_epg_ready(int64_t playlist_id);

}  // namespace brivanta::iptv
