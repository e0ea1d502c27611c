#include "player/state.h"

#include <cmath>

#include "player/engine.h"

namespace brivanta::player {

MpvPlayerEngine::~MpvPlayerEngine() { stop_mpv_process(*this); }

static ordered_json opt_text(const std::optional<std::string>& v) { return v ? ordered_json(*v) : ordered_json(nullptr); }

static ordered_json opt_float(const std::optional<double>& v) {
    return v && std::isfinite(*v) ? ordered_json(*v) : ordered_json(nullptr);
}

template <typename T>
static ordered_json opt_value(const std::optional<T>& v) {
    return v ? ordered_json(*v) : ordered_json(nullptr);
}

ordered_json track_json(const MpvTrack& t) {
    ordered_json j;
    j["id"] = t.id;
    j["type"] = t.type;
    j["title"] = opt_text(t.title);
    j["lang"] = opt_text(t.lang);
    j["codec"] = opt_text(t.codec);
    j["selected"] = t.selected;
    j["forced"] = t.forced;
    return j;
}

ordered_json tracks_json(const std::vector<MpvTrack>& tracks) {
    ordered_json list = ordered_json::array();
    for (const auto& t : tracks) list.push_back(track_json(t));
    return list;
}

ordered_json payload_json(const PlayerEventPayload& p) {
    ordered_json j;
    j["event"] = p.event;
    j["position"] = opt_float(p.position);
    j["duration"] = opt_float(p.duration);
    j["buffering"] = opt_value(p.buffering);
    j["paused"] = opt_value(p.paused);
    j["error"] = opt_text(p.error);
    j["code"] = opt_text(p.code);
    j["httpStatus"] = opt_value(p.http_status);
    j["suggestOtherSource"] = opt_value(p.suggest_other_source);
    j["tracks"] = p.tracks ? tracks_json(*p.tracks) : ordered_json(nullptr);
    return j;
}

}  // namespace brivanta::player
