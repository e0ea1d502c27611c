// The one registration table of every named command. Each subsystem adds its rows through
// its own `add_*_commands` function, called from commands.cpp.
#pragma once

#include <vector>

#include "dispatch/dispatcher.h"

namespace brivanta::dispatch {

using CommandTable = std::vector<Command>;

// Installs the table `find_command` looks names up in; start-up (and tests) call it once. The
// index and the calls it starts point into `table`'s rows: the table must outlive them (the
// program's table lives for the whole process).
void set_command_table(const CommandTable& table);

}  // namespace brivanta::dispatch
