/*
 * Sorts the calls of Xlib's one process-wide error handler by connection. An error on a registered
 * Display is kept in a mutex-guarded map until take_x_error reads and clears it; the rest is
 * passed on.
 */
#include "platform/x11_errors.h"

#include <X11/Xlib.h>

#include <map>
#include <mutex>

namespace brivanta::platform {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<Display*, int> errors;
    XErrorHandler previous = nullptr;
    bool installed = false;
};
Registry& registry() {
    // Never freed, so the handler still finds it while static objects are destroyed at exit.
    static Registry* r = new Registry;
    return *r;
}

int on_x_error(Display* display, XErrorEvent* event) {
    XErrorHandler previous;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> g(r.mutex);
        auto it = r.errors.find(display);
        if (it != r.errors.end()) {
            if (!it->second) it->second = event->error_code;
            return 0;
        }
        // Copied out so that the previous handler runs without the mutex held.
        previous = r.previous;
    }
    return previous ? previous(display, event) : 0;
}

}  // namespace

void own_x_connection(Display* display) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.mutex);
    if (!r.installed) {
        r.installed = true;
        r.previous = XSetErrorHandler(on_x_error);
    }
    r.errors[display] = 0;
}

void release_x_connection(Display* display) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.mutex);
    r.errors.erase(display);
}

// Xlib learns of errors as it reads from the server, so call XSync first to catch those of the
// latest requests.
int take_x_error(Display* display) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.mutex);
    auto it = r.errors.find(display);
    if (it == r.errors.end()) return 0;
    int code = it->second;
    it->second = 0;
    return code;
}

}  // namespace brivanta::platform
