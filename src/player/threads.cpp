/*
 * Turns mpv's property replies into player events on two background threads. Each poller tick
 * reads mpv's state, refreshes the shared track list, works on a pending resume seek, then lets
 * `report_kind` decide whether an event is worth sending. The watchdog reads the same connection
 * until playback shows signs of life or its time runs out. The small parsing and decision
 * functions hold no state, while the resume target and the load generation sit in two
 * mutex-guarded slots that both the threads and their callers use. A load has to store its
 * generation for the events about it to be sent.
 */
#include "player/threads.h"

#include "core/guarded.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include "player/events.h"
#include "player/mpv/ipc.h"

namespace brivanta::player {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Rejects an entry as a whole when its type or id is unusable, while a bad title, language, codec
// or flag only falls back to absent or false.
std::optional<MpvTrack> parse_track_list(const json& e) {
    if (!e.is_object()) return std::nullopt;
    auto type = e.find("type");
    if (type == e.end() || !type->is_string()) return std::nullopt;
    std::string kind = type->get<std::string>();
    if (kind != "audio" && kind != "sub") return std::nullopt;
    auto id = e.find("id");
    if (id == e.end()) return std::nullopt;
    MpvTrack t;
    // The JSON library counts unsigned numbers as integers too, so the two kinds are told apart
    // first. An unsigned id above the int64 maximum is refused rather than wrapped into a negative
    // one.
    if (id->is_number_integer() && !id->is_number_unsigned()) t.id = id->get<int64_t>();
    else if (id->is_number_unsigned() && id->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        t.id = static_cast<int64_t>(id->get<uint64_t>());
    else return std::nullopt;
    // mpv says "sub" where the player's own events say "subtitle".
    t.type = kind == "sub" ? "subtitle" : "audio";
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = e.find(key);
        if (it != e.end() && it->is_string()) return it->get<std::string>();
        return std::nullopt;
    };
    auto flag = [&](const char* key) {
        auto it = e.find(key);
        return it != e.end() && it->is_boolean() && it->get<bool>();
    };
    t.title = text("title");
    t.lang = text("lang");
    t.codec = text("codec");
    t.selected = flag("selected");
    t.forced = flag("forced");
    return t;
}

std::vector<MpvTrack> parse_track_array(const json& data) {
    std::vector<MpvTrack> out;
    if (!data.is_array()) return out;
    for (const auto& e : data)
        if (auto t = parse_track_list(e)) out.push_back(std::move(*t));
    return out;
}

// Tells the poller whether the track list changed, for example "audio:1:true|subtitle:2:false".
// Title, language, codec and the forced flag are not part of it, so a change in those alone raises
// no "tracks" event.
std::string track_signature(const std::vector<MpvTrack>& tracks) {
    std::string s;
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (i) s += '|';
        s += tracks[i].type + ":" + std::to_string(tracks[i].id) + ":" + (tracks[i].selected ? "true" : "false");
    }
    return s;
}

ResumeStep resume_step(double target, std::optional<double> duration, double position) {
    double d = duration.value_or(0.0);
    // An unknown duration counts as 0 and fails this test, as does a target within the last half
    // second. The empty step neither seeks nor clears, so the target stays pending for a later
    // tick.
    if (!(d > 1.0 && target < d - 0.5)) return {};
    // Near the target is enough, and so is having played well into the file. For a target of 600,
    // position 560 lands by distance and 210 by the 35 percent rule; for a target of 3 the second
    // rule needs position 2.
    bool landed = (position >= 1.0 && std::abs(position - target) < 45.0) ||
                  position >= std::max(0.35 * target, 2.0);
    if (landed) return {true, std::nullopt};
    // Keeps the seek at least a second before the end: with a duration of 100, a target of 99.2
    // becomes 99. A negative target becomes 0.
    double seek = std::min(target, d - 1.0);
    return {false, std::max(seek, 0.0)};
}

// Order matters here: the end outranks everything and is reported on every tick while it lasts,
// even with nothing changed. "tracks" is used only when the tracks are the sole change; otherwise
// a track change travels with a "buffering" or "position" event.
std::optional<std::string> report_kind(bool ended, bool buffering, bool moved, bool buffering_changed,
                                       bool tracks_changed) {
    if (!(ended || buffering_changed || tracks_changed || moved)) return std::nullopt;
    if (ended) return "ended";
    if (tracks_changed && !moved && !buffering_changed) return "tracks";
    if (buffering) return "buffering";
    return "position";
}

namespace {

struct ResumeSlot {
    std::mutex mutex;
    std::optional<double> target;
};
ResumeSlot& resume_slot() {
    // Allocated once and never deleted, so the mutex still exists for a thread that runs while
    // static objects are being destroyed.
    static ResumeSlot* slot = new ResumeSlot;
    return *slot;
}

struct GenerationSlot {
    std::mutex mutex;
    uint64_t value = 0;
};
GenerationSlot& generation_slot() {
    static GenerationSlot* slot = new GenerationSlot;
    return *slot;
}

// A failed request and a reply without a number both come out as no value, which leaves the choice
// of a default to the caller.
std::optional<double> number_of(const Result<json>& reply) {
    if (!reply) return std::nullopt;
    json d = reply_data(*reply);
    if (!d.is_number()) return std::nullopt;
    return d.get<double>();
}

std::optional<bool> bool_of(const Result<json>& reply) {
    if (!reply) return std::nullopt;
    json d = reply_data(*reply);
    if (!d.is_boolean()) return std::nullopt;
    return d.get<bool>();
}

Result<json> get_property(MpvConnection& ipc, const char* name) {
    return ipc.command(json::array({"get_property", name}));
}

// Waits `span` unless the stop is requested first; true when the thread should go on.
bool rest(const std::stop_token& stop, std::chrono::milliseconds span) {
    // Nothing notifies this local condition variable and the predicate stays false, so only the
    // stop token or the timeout ends the wait. The mutex is there because the wait requires a
    // lock.
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock<std::mutex> lock(mutex);
    woken.wait_for(lock, stop, span, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace

std::optional<double> pending_resume_seek() {
    std::lock_guard<std::mutex> g(resume_slot().mutex);
    return resume_slot().target;
}

void set_pending_resume_seek(std::optional<double> target) {
    std::lock_guard<std::mutex> g(resume_slot().mutex);
    resume_slot().target = target;
}

uint64_t load_generation() {
    std::lock_guard<std::mutex> g(generation_slot().mutex);
    return generation_slot().value;
}

void set_load_generation(uint64_t generation) {
    std::lock_guard<std::mutex> g(generation_slot().mutex);
    generation_slot().value = generation;
}

void poll_mpv_properties(std::stop_token stop, std::shared_ptr<MpvConnection> ipc,
                         std::shared_ptr<SharedTracks> tracks) {
    // No real position is near -1, so even a first reading of 0 counts as moved and gets reported.
    double last_position = -1.0;
    bool last_buffering = false;
    std::string last_signature;
    uint64_t last_generation = load_generation();
    while (rest(stop, 200ms)) {
        // The load these readings belong to. A load stores its generation only once mpv has
        // taken its loadfile, and mpv lets go of the file before it answers the next request,
        // so a tick that starts under a generation reads that load's file (or nothing yet).
        const uint64_t generation = load_generation();
        if (generation != last_generation) {
            // A new load: its first tick reports what it reads, as after a start.
            last_generation = generation;
            last_position = -1.0;
            last_buffering = false;
            last_signature.clear();
        }
        // A property that cannot be read takes a quiet default: position 0, paused, not buffering
        // and not ended. The duration alone stays absent, because `resume_step` and the event tell
        // unknown apart from zero.
        double position = number_of(get_property(*ipc, "time-pos")).value_or(0.0);
        std::optional<double> duration = number_of(get_property(*ipc, "duration"));
        bool paused = bool_of(get_property(*ipc, "pause")).value_or(true);
        bool buffering = bool_of(get_property(*ipc, "paused-for-cache")).value_or(false);
        bool ended = bool_of(get_property(*ipc, "eof-reached")).value_or(false);
        bool tracks_changed = false;
        auto track_reply = get_property(*ipc, "track-list");
        // When the request fails or the data is no array, the shared tracks and the last signature
        // stay as they were, so a missed reading does not look like all tracks vanishing.
        if (track_reply) {
            json data = reply_data(*track_reply);
            if (data.is_array()) {
                auto next = parse_track_array(data);
                std::string signature = track_signature(next);
                tracks_changed = signature != last_signature;
                last_signature = std::move(signature);
                tracks->replace(std::move(next));
            }
        }

        // Runs before the decision to report, so a resume seek is tried even on ticks that send no
        // event.
        if (auto target = pending_resume_seek()) {
            ResumeStep step = resume_step(*target, duration, position);
            if (step.clear) {
                set_pending_resume_seek(std::nullopt);
            } else if (step.seek_to) {
                // The exact seek is tried first and the plain absolute one only if mpv refuses it.
                // Neither outcome is kept: the target stays pending and the next tick judges by
                // the position it reads.
                auto r = ipc->command(json::array({"seek", *step.seek_to, "absolute+exact"}));
                if (!r || ipc_reply_error(*r)) (void)ipc->command(json::array({"seek", *step.seek_to, "absolute"}));
            }
        }

        // Measured against the last position accepted for a report, not the last tick, so slow
        // movement adds up: after 10.0, a reading of 10.1 is silent and 10.2 is reported.
        bool moved = std::abs(position - last_position) > 0.15;
        bool buffering_changed = buffering != last_buffering;
        auto kind = report_kind(ended, buffering, moved, buffering_changed, tracks_changed);
        if (!kind) continue;
        // Readings a new load overtook may be of either file: they are not reported, and the
        // next tick starts afresh under the new load.
        if (load_generation() != generation) continue;
        // A poller stopped during its tick reports nothing more.
        if (!stop.stop_requested()) {
            PlayerEventPayload p;
            p.generation = generation;
            p.event = *kind;
            p.position = position;
            p.duration = duration;
            p.buffering = buffering;
            p.paused = paused;
            p.tracks = tracks->copy();
            send_player_event_payload(p);
        }
        last_position = position;
        last_buffering = buffering;
    }
}

PlayerEventPayload load_failed_payload() {
    PlayerEventPayload p;
    p.event = "error";
    p.buffering = false;
    p.paused = true;
    p.error = "Playback failed to start (network, format, or rejected by server). Try another source.";
    p.code = "LOAD_FAILED";
    p.suggest_other_source = true;
    return p;
}

void watch_playback_start(std::stop_token stop, std::shared_ptr<MpvConnection> ipc, uint64_t generation) {
    if (!rest(stop, 1500ms)) return;
    // Counted from the end of the first wait, so a load gets about 13.5 seconds in all before it
    // is given up.
    const auto deadline = Clock::now() + 12s;
    bool started = false;
    while (Clock::now() < deadline) {
        // A failed request reads as not idle, so the loop keeps trying until the deadline instead
        // of failing the load at once.
        bool idle = bool_of(get_property(*ipc, "idle-active")).value_or(false);
        auto pos = number_of(get_property(*ipc, "time-pos"));
        auto dur = number_of(get_property(*ipc, "duration"));
        auto list = get_property(*ipc, "track-list");
        started = (pos && *pos > 0.05) || (dur && *dur > 0.5);
        // Before any position or duration is known, an audio or video track already proves that
        // the file opened. A subtitle track alone does not.
        if (!started && list) {
            json data = reply_data(*list);
            if (data.is_array())
                for (const auto& e : data)
                    if (e.is_object() && e.contains("type") &&
                        (e["type"] == "audio" || e["type"] == "video"))
                        started = true;
        }
        // An idle mpv with no sign of playback ends the wait early and leads to the failure report
        // below.
        if (idle || started) break;
        if (!rest(stop, 400ms)) break;
    }
    // A stopped watchdog, or one whose load has been replaced, stays silent, so a newer load is
    // not blamed for an older one's failure.
    if (stop.stop_requested()) return;
    if (load_generation() != generation) return;
    if (started) return;
    PlayerEventPayload failed = load_failed_payload();
    failed.generation = generation;
    send_player_event_payload(failed);
}

std::jthread start_property_poller(std::shared_ptr<MpvConnection> ipc, std::shared_ptr<SharedTracks> tracks) {
    // `std::jthread` passes its own stop token ahead of these arguments, which is why the thread
    // bodies take it first.
    return std::jthread(guarded("mpv property poller", poll_mpv_properties), std::move(ipc), std::move(tracks));
}

std::jthread start_playback_watchdog(std::shared_ptr<MpvConnection> ipc, uint64_t generation) {
    return std::jthread(guarded("mpv playback watchdog", watch_playback_start), std::move(ipc), generation);
}

}  // namespace brivanta::player
