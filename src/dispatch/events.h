// Events to the page. Any thread may emit; the shell delivers on the event-loop thread to
// every listener the page registered for the name. Before the shell is up (and in tests) a
// sink installed with `set_event_sink` receives them instead.
#pragma once

#include <functional>
#include <string>

#include "core/json.h"

namespace brivanta::dispatch {

// Payloads keep the order their keys were built in, so the page reads each record as its
// fields are listed.
using EventSink = std::function<void(const std::string& event, const ordered_json& payload)>;

void emit_event(const std::string& event, const ordered_json& payload);

// Replaces where events go; returns the previous sink.
EventSink set_event_sink(EventSink sink);

}  // namespace brivanta::dispatch
