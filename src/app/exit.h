// Clean-up on the first exit request: run once, nothing is saved.
#pragma once

namespace brivanta::app {

void on_exit_requested();

}  // namespace brivanta::app
