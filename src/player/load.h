// Media load (player_load): shows the surface, then on the blocking pool applies the device
// settings, makes sure mpv runs, resets the playback state, hands mpv the title and headers,
// loads the URL (with a resume position), unpauses, sends "loaded" and starts the watchdog.
// Only network streams are played, and headers that could break the request are refused.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "player/engine.h"
#include "player/surface.h"

namespace brivanta::player {

struct LoadRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    bool is_live = false;
    std::optional<double> start_position_sec;
    std::optional<std::string> title;
};

// Refuses what is not a network stream (http, https, ftp, ftps, rtmp): local files, devices
// and mpv's own protocols; and line breaks or NUL anywhere in the URL.
Status check_stream_url(const std::string& url);
// Refuses header names or values holding CR, LF or NUL.
Status check_headers(const std::vector<std::pair<std::string, std::string>>& headers);

// {"command": ["loadfile", url, "replace"]}, with {"start": S} (after -1 with the index).
json build_loadfile_command(const std::string& url, const std::optional<std::string>& start, bool with_index);
// The start option's text: exactly three decimals ("754.250").
std::string start_text(double seconds);

// The blocking part of the load, holding the engine's mutex throughout.
Status run_player_load(GuardedEngine& engine, std::optional<WindowId> surface_window, const LoadRequest& request);

// The whole command: checks, surface, then run_player_load on the blocking pool (waited for).
Status player_load(GuardedEngine& engine, GuardedSurface& surface, const LoadRequest& request);

}  // namespace brivanta::player
