// The one registration table of every named command. Each subsystem adds its rows through
// its own `add_*_commands` function, called from commands.cpp.
#pragma once

#include <vector>

#include "app/dispatcher.h"

namespace brivanta::app {

using CommandTable = std::vector<Command>;

const CommandTable& command_table();

}  // namespace brivanta::app
