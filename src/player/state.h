// The player's shared state: the engine record (`MpvPlayerEngine`, one per process, behind
// the app's mutex, owning the connection to mpv and the threads of the running mpv), the
// video surface record (`VideoSurface`), and the records the page sees: `MpvTrack`,
// `PlayerEventPayload` and their JSON forms. Discarding the engine stops mpv and joins them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/json.h"
#include "platform/process.h"

namespace brivanta::player {

// An X11 window id (what mpv's --wid takes).
using WindowId = unsigned long;

// One audio or subtitle track of the playing media.
struct MpvTrack {
    int64_t id = 0;
    std::string type;  // "audio" or "subtitle"
    std::optional<std::string> title;
    std::optional<std::string> lang;
    std::optional<std::string> codec;
    bool selected = false;
    bool forced = false;

    bool operator==(const MpvTrack&) const = default;
};

// {id, type, title, lang, codec, selected, forced}, absent texts as null.
ordered_json track_json(const MpvTrack& track);
ordered_json tracks_json(const std::vector<MpvTrack>& tracks);

// The track list the poller keeps, shared with the commands.
struct SharedTracks {
    std::mutex mutex;
    std::vector<MpvTrack> tracks;

    std::vector<MpvTrack> copy() {
        std::lock_guard<std::mutex> g(mutex);
        return tracks;
    }
    void replace(std::vector<MpvTrack> next) {
        std::lock_guard<std::mutex> g(mutex);
        tracks = std::move(next);
    }
};

// One "brivanta://player" event; all eleven keys are always written, absent values as null.
struct PlayerEventPayload {
    std::string event;  // "position", "buffering", "tracks", "ended", "loaded", "error"
    std::optional<double> position;
    std::optional<double> duration;
    std::optional<bool> buffering;
    std::optional<bool> paused;
    std::optional<std::string> error;
    std::optional<std::string> code;  // "LOAD_FAILED", "SEEK_DENIED"
    std::optional<int32_t> http_status;
    std::optional<bool> suggest_other_source;
    std::optional<std::vector<MpvTrack>> tracks;
    // The load the event belongs to (the load generation it was read under), so that the page
    // can drop what a load still reports after a stop or the next load has begun.
    std::optional<uint64_t> generation;
};

// Keys in this order: event, position, duration, buffering, paused, error, code, httpStatus,
// suggestOtherSource, tracks, generation. A float that is not finite is written as null.
ordered_json payload_json(const PlayerEventPayload& payload);

// The page's subtitle look, stored in the engine and sent to every mpv it starts.
struct SubtitleStyleArgs {
    std::optional<std::string> font;
    std::optional<int64_t> size;
    bool bold = false;
    bool italic = false;
    std::optional<std::string> color;
    std::optional<std::string> background;
    std::optional<int64_t> vertical_offset;

    bool operator==(const SubtitleStyleArgs&) const = default;
};

using EventCallback = std::function<void(const PlayerEventPayload&)>;

class MpvConnection;  // player/mpv/ipc.h

struct MpvPlayerEngine {
    MpvPlayerEngine() = default;
    MpvPlayerEngine(const MpvPlayerEngine&) = delete;
    MpvPlayerEngine& operator=(const MpvPlayerEngine&) = delete;
    ~MpvPlayerEngine();  // stops a running mpv

    // Resume target of the current load (seconds), only when above 0.5 on a non-live item.
    std::optional<double> start_position;
    // The video surface window mpv is told to draw into.
    std::optional<WindowId> surface_window_id;
    SubtitleStyleArgs subtitle_style;
    // The running mpv process.
    std::optional<platform::ChildProcess> child;
    std::string engine_name = "mpv";
    std::optional<std::string> url;
    std::optional<std::string> error;
    double position = 0.0;
    double duration = 0.0;
    double volume = 100.0;
    bool paused = true;
    bool buffering = false;
    bool ended = false;
    std::string hwdec = "auto-safe";  // "auto-safe" or "no"
    // Socket path of the running mpv, from its start until it is stopped.
    std::optional<std::string> ipc_path;
    // The one IPC connection to the running mpv (present while `ipc_path` is), shared with
    // the poller and the watchdog.
    std::shared_ptr<MpvConnection> ipc;
    std::shared_ptr<SharedTracks> tracks = std::make_shared<SharedTracks>();
    // The threads of the running mpv (its output reader and property poller) and of the
    // current load (its start watchdog); stop_mpv_process ends and joins them.
    std::jthread output_reader;
    std::jthread poller;
    std::jthread watchdog;
    // Emits a payload straight to the page; installed by each load.
    EventCallback event_callback;
    uint64_t load_counter = 0;
    int64_t amplification = 0;  // 0 to 5
    bool live = false;
    bool spawned_embedded = false;  // the running mpv draws inside `surface_window_id`
    bool downmix_stereo = false;
    bool match_frame_rate = false;
    bool volume_filter_active = false;
};

struct VideoSurface {
    std::optional<WindowId> window_id;  // the surface's X11 window, when one exists
    bool visible = false;
};

}  // namespace brivanta::player
