#include "app/exit.h"

#include <atomic>

namespace brivanta::app {

void on_exit_requested() {
    static std::atomic<bool> done{false};
    if (done.exchange(true)) return;
}

}  // namespace brivanta::app
