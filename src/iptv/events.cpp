#include "iptv/events.h"

#include <mutex>

namespace brivanta::iptv {

namespace {

std::mutex& sink_mutex() {
    static std::mutex m;
    return m;
}

EventSink& sink() {
    static EventSink s;
    return s;
}

}  // namespace

EventSink set_iptv_event_sink(EventSink next) {
    std::lock_guard<std::mutex> g(sink_mutex());
    EventSink previous = std::move(sink());
    sink() = std::move(next);
    return previous;
}

void emit_iptv_event(const std::string& name, const json& payload) {
    EventSink current;
    {
        std::lock_guard<std::mutex> g(sink_mutex());
        current = sink();
    }
    if (current) current(name, payload);
}

void emit_live_channels_ready(int64_t playlist_id) {
    emit_iptv_event("live-channels-ready", json{{"playlistId", playlist_id}});
}

void emit_live_epg_ready(int64_t playlist_id) {
    emit_iptv_event("live-epg-ready", json{{"playlistId", playlist_id}});
}

}  // namespace brivanta::iptv
