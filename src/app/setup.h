// The setup hook: runs once on the event-loop thread when the main window exists, and ends
// by emitting "brivanta://ready" {"ok": true}.
#pragma once

namespace brivanta::app {

void run_setup_hook();

}  // namespace brivanta::app
