// The one registration table of every named command: each subsystem adds its rows through its
// own `add_*_commands` function; start-up installs the gathered table in the dispatcher.
#pragma once

#include "dispatch/commands.h"

namespace brivanta::app {

const dispatch::CommandTable& command_table();

}  // namespace brivanta::app
