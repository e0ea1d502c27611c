// The player's plain threads and what they share: the property poller (one per mpv process,
// every 200 ms: position, buffering, tracks, end, and the pending resume seek), the start
// watchdog (one per load: reports a load that never starts playing), and the process-wide
// `pending_resume_seek` and `load_generation`. Every report of theirs carries the generation
// of the load it describes; a tick the next load overtook reports nothing. Both talk to mpv
// over the process's one connection, end when their stop is requested (a wait in between
// ends at once), and are held by the engine as `std::jthread`s. None of them takes the
// engine's mutex.
#pragma once

#include <cstdint>
#include <optional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/json.h"
#include "player/state.h"

namespace brivanta::player {

// One entry of mpv's "track-list": an audio or subtitle track, or none (video tracks,
// entries without a 64-bit integer id and anything else are skipped).
std::optional<MpvTrack> parse_track_list(const json& entry);
// All accepted entries of a "track-list" array, in mpv's order.
std::vector<MpvTrack> parse_track_array(const json& data);
// "{type}:{id}:{selected}" per track, joined with "|".
std::string track_signature(const std::vector<MpvTrack>& tracks);

// What one poller tick does about a resume target.
struct ResumeStep {
    bool clear = false;               // playback landed near the target
    std::optional<double> seek_to;    // seek here (absolute) and keep the target
};
ResumeStep resume_step(double target, std::optional<double> duration, double position);

// The kind a tick reports, or none when nothing changed enough.
std::optional<std::string> report_kind(bool ended, bool buffering, bool moved, bool buffering_changed,
                                       bool tracks_changed);

// The resume target the current load still has to reach.
std::optional<double> pending_resume_seek();
void set_pending_resume_seek(std::optional<double> target);
// The generation of the latest load, stored once mpv has taken its loadfile.
uint64_t load_generation();
void set_load_generation(uint64_t generation);

// Thread bodies; both return when their stop is requested.
void poll_mpv_properties(std::stop_token stop, std::shared_ptr<MpvConnection> ipc,
                         std::shared_ptr<SharedTracks> tracks);
void watch_playback_start(std::stop_token stop, std::shared_ptr<MpvConnection> ipc, uint64_t generation);

// The bodies above on new threads, for the engine to own.
std::jthread start_property_poller(std::shared_ptr<MpvConnection> ipc, std::shared_ptr<SharedTracks> tracks);
std::jthread start_playback_watchdog(std::shared_ptr<MpvConnection> ipc, uint64_t generation);

// The watchdog's failure report.
PlayerEventPayload load_failed_payload();

}  // namespace brivanta::player
