// Work that runs on a thread of its own must never let an exception out: one that leaves a
// thread's function ends the whole program. `guarded(what, work)` wraps the work so that an
// exception is caught, written to the standard error with `what`, and the thread goes on.
#pragma once

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

namespace brivanta {

template <typename Work>
auto guarded(std::string what, Work work) {
    return [what = std::move(what), work = std::move(work)](auto&&... args) mutable {
        try {
            work(std::forward<decltype(args)>(args)...);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", what.c_str(), e.what());
        } catch (...) {
            std::fprintf(stderr, "%s: unknown exception\n", what.c_str());
        }
    };
}

}  // namespace brivanta
