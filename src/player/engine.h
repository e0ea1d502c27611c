// The engine's routines around the mpv process: start it in the wanted window mode (with its
// one IPC connection, readiness probe, output reader and property poller), stop it (closing
// the connection and joining every thread of it), and push the stored subtitle style, device
// audio/video settings and window placement to it. Every routine that takes an
// `MpvPlayerEngine&` expects the caller to hold the engine's mutex.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dispatch/state.h"
#include "core/json.h"
#include "core/result.h"
#include "player/state.h"

namespace brivanta::player {

using GuardedEngine = dispatch::Guarded<MpvPlayerEngine>;

inline constexpr const char* kIpcNotReady = "mpv IPC not ready";

// Makes sure an mpv runs in the wanted window mode (embedded into `surface_window_id` unless the
// external window mode is on), starting one when needed; up to about 5 s.
Status ensure_mpv_running(MpvPlayerEngine& engine);

// Stops the running mpv, if any: its connection closed, its poller and the load's watchdog
// joined, the process killed and reaped, its output reader joined, its socket file removed;
// never fails.
void stop_mpv_process(MpvPlayerEngine& engine);

// The exit clean-up's player step: when a socket is known, a quit request (about 500 ms at
// most) and up to ten looks 50 ms apart for the process to end; then stop_mpv_process, which
// terminates one that still runs; the surface record is dropped.
void quit_mpv_for_exit(MpvPlayerEngine& engine);

// One request to the engine's mpv over its connection: "mpv IPC not ready" without one.
Result<json> engine_command(const MpvPlayerEngine& engine, json command);

// The set_property requests that carry a subtitle style, in the order they are sent.
std::vector<std::pair<std::string, json>> subtitle_style_properties(const SubtitleStyleArgs& style);
Status apply_mpv_subtitle_style(MpvPlayerEngine& engine);
// Replaces the stored style and sends it to a running mpv (its outcome is ignored).
void set_subtitle_style(MpvPlayerEngine& engine, SubtitleStyleArgs style);

// Sends hwdec, audio channels, video sync, the colour-space hint and the amplification filter.
void apply_mpv_av_options(MpvPlayerEngine& engine);
// Stores the device settings and applies them to a running mpv.
void set_device_av(MpvPlayerEngine& engine, bool software_decoding, bool downmix, int64_t amplification,
                   bool match_frame_rate);
// player_apply_device_av: "off" (exactly) selects software decoding; takes the lock itself.
void apply_device_av(GuardedEngine& engine, const std::optional<std::string>& hwdec,
                     std::optional<bool> downmix_stereo, std::optional<int64_t> amplification_db,
                     std::optional<bool> match_frame_rate);

struct WindowPlacement {
    std::optional<std::string> title;
    std::optional<uint32_t> width, height;
    std::optional<int32_t> x, y;
    std::optional<bool> on_top;
};
// Title, geometry and on-top of mpv's own window; takes the lock itself.
Status configure_mpv_window(GuardedEngine& engine, const WindowPlacement& placement);
// The geometry text for mpv's own window, or none when no geometry is to be sent.
std::optional<std::string> window_geometry(const WindowPlacement& placement);

}  // namespace brivanta::player
