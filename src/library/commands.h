// The watch-state commands: watched_toggle, watched_list, watchlist_toggle, watchlist_status
// and playback_insert, all tasks on the shared CloudClient.
#pragma once

#include "dispatch/commands.h"

namespace brivanta::library {

void add_library_commands(dispatch::CommandTable& table);

}  // namespace brivanta::library
