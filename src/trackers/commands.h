// The tracker commands: sign-in start, poll, pending and cancel, switching a connection on or
// off, removing one, and the sync kick.
#pragma once

#include "dispatch/commands.h"

namespace brivanta::trackers {

void add_tracker_commands(dispatch::CommandTable& table);

}  // namespace brivanta::trackers
