// The player's two pieces of shared state, registered at start and locked by the player
// commands, the player threads and the exit handling.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brivanta::player {

struct MpvTrack {
    int64_t id = 0;
    std::string type;
    std::string title;
    std::string lang;
    std::string codec;
    bool selected = false;
    bool forced = false;
};

struct MpvPlayerEngine {
    std::string executable = "mpv";
    std::string hwdec = "auto-safe";
    double volume = 100.0;
    bool paused = true;
    double position = 0.0;
    double duration = 0.0;
    bool buffering = false;
    bool ended = false;
    std::optional<std::string> url;
    std::optional<std::string> error;
    std::optional<std::string> ipc_path;
    int child_pid = 0;
    // Stop flags shared with the player threads: the first clear, the second set.
    std::shared_ptr<std::atomic<bool>> stop_poller = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> stop_reader = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::vector<MpvTrack>> tracks = std::make_shared<std::vector<MpvTrack>>();
};

struct VideoSurface {
    unsigned long window = 0;  // X11 window id, 0 when none
    bool visible = false;
};

}  // namespace brivanta::player
