#include "app/setup.h"

#include "shell/events.h"

namespace brivanta::app {

void run_setup_hook() {
    shell::emit_event("brivanta://ready", json{{"ok", true}});
}

}  // namespace brivanta::app
