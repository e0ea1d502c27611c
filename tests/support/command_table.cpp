// Every test program answers commands from the program's own table, as start-up installs it.
#include "app/commands.h"

namespace {
const bool g_table_installed = [] {
    brivanta::dispatch::set_command_table(brivanta::app::command_table());
    return true;
}();
}  // namespace
