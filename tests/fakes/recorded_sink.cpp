/*
 * Swaps its own event sink in for its lifetime and puts the previous one back on destruction, so
 * nested recorders must be destroyed in reverse order.
 */
#include "fakes/recorded_sink.h"

namespace brivanta::testing {

RecordedEvents::RecordedEvents() {
    previous_ = dispatch::set_event_sink([this](const std::string& name, const ordered_json& payload) {
        std::lock_guard<std::mutex> g(mutex_);
        events_.push_back({name, json(payload)});
    });
}

RecordedEvents::~RecordedEvents() { dispatch::set_event_sink(std::move(previous_)); }

std::vector<RecordedEvents::Event> RecordedEvents::events() const {
    std::lock_guard<std::mutex> g(mutex_);
    return events_;
}

}  // namespace brivanta::testing
