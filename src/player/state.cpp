/*
 * Turns the player's records into JSON, payload_json building on tracks_json and that on
 * track_json. ordered_json keeps insertion order, so the order of the assignments is the order of
 * the written keys.
 */
#include "player/state.h"

#include <cmath>

#include "player/engine.h"

namespace brivanta::player {

// The body runs before the members are destroyed, so mpv's threads are joined while the connection
// and the track list still exist.
MpvPlayerEngine::~MpvPlayerEngine() { stop_mpv_process(*this); }

static ordered_json opt_float(const std::optional<double>& v) {
    return v && std::isfinite(*v) ? ordered_json(*v) : ordered_json(nullptr);
}

ordered_json track_json(const MpvTrack& t) {
    ordered_json j;
    j["id"] = t.id;
    j["type"] = t.type;
    j["title"] = value_or_null(t.title);
    j["lang"] = value_or_null(t.lang);
    j["codec"] = value_or_null(t.codec);
    j["selected"] = t.selected;
    j["forced"] = t.forced;
    return j;
}

ordered_json tracks_json(const std::vector<MpvTrack>& tracks) {
    // Starts as an array so that no tracks gives [], while payload_json writes null when the event
    // carries no list.
    ordered_json list = ordered_json::array();
    for (const auto& t : tracks) list.push_back(track_json(t));
    return list;
}

ordered_json payload_json(const PlayerEventPayload& p) {
    ordered_json j;
    j["event"] = p.event;
    j["position"] = opt_float(p.position);
    j["duration"] = opt_float(p.duration);
    j["buffering"] = value_or_null(p.buffering);
    j["paused"] = value_or_null(p.paused);
    j["error"] = value_or_null(p.error);
    j["code"] = value_or_null(p.code);
    j["httpStatus"] = value_or_null(p.http_status);
    j["suggestOtherSource"] = value_or_null(p.suggest_other_source);
    j["tracks"] = p.tracks ? tracks_json(*p.tracks) : ordered_json(nullptr);
    j["generation"] = value_or_null(p.generation);
    return j;
}

}  // namespace brivanta::player
