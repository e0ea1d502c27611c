/*
 * Holds one process-wide sink behind a mutex and passes each event to it on the emitting thread;
 * with no sink set, the event is dropped.
 */
#include "dispatch/events.h"

#include <mutex>

namespace brivanta::dispatch {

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

void emit_event(const std::string& event, const ordered_json& payload) {
    EventSink current;
    {
        std::lock_guard<std::mutex> g(sink_mutex());
        current = sink();
    }
    // Called on a copy outside the lock, so a sink may emit or be replaced meanwhile.
    if (current) current(event, payload);
}

EventSink set_event_sink(EventSink next) {
    std::lock_guard<std::mutex> g(sink_mutex());
    EventSink previous = std::move(sink());
    sink() = std::move(next);
    return previous;
}

}  // namespace brivanta::dispatch
