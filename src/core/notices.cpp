/*
 * Passes each distinct text on once, remembering said texts in one process-wide record whose mutex
 * guards the set and the sink alike.
 */
#include "core/notices.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace brivanta {

namespace {

struct Notices {
    std::mutex mutex;
    std::set<std::string> said;
    std::function<void(const std::string&)> sink;
};

Notices& notices() {
    static Notices n;
    return n;
}

}  // namespace

void notice_once(const std::string& text) {
    Notices& n = notices();
    std::lock_guard<std::mutex> hold(n.mutex);
    // The sink below runs with the mutex held, so it must not call back into these functions.
    if (!n.said.insert(text).second) return;
    if (n.sink) {
        n.sink(text);
        return;
    }
    std::fprintf(stderr, "[Brivanta] %s\n", text.c_str());
    std::fflush(stderr);
}

void set_notice_sink(std::function<void(const std::string&)> sink) {
    Notices& n = notices();
    std::lock_guard<std::mutex> hold(n.mutex);
    n.sink = std::move(sink);
    n.said.clear();
}

}  // namespace brivanta
