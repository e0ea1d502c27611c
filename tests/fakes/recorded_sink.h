// An event sink that records what the program emits, for tests.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/json.h"
#include "dispatch/events.h"

namespace brivanta::testing {

class RecordedEvents {
public:
    RecordedEvents();
    ~RecordedEvents();
    struct Event {
        std::string name;
        json payload;
    };
    std::vector<Event> events() const;

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
    dispatch::EventSink previous_;
};

}  // namespace brivanta::testing
