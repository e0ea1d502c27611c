// Running work on the event-loop (GTK) thread from any thread.
#pragma once

#include <functional>

namespace brivanta::shell {

// Queues `work` to run on the event-loop thread; safe from any thread.
void run_on_main_thread(std::function<void()> work);

}  // namespace brivanta::shell
