// The IPTV import commands, all task commands with the shared `CloudClient`:
// playlists_run_import {request: {id, mode?}} → the job id; playlists_info {id} → the
// playlist's details; playlists_get_interval {id} → hours; playlists_set_interval {id,
// intervalHours} → null.
#pragma once

#include "dispatch/commands.h"

namespace brivanta::import {

void add_iptv_commands(dispatch::CommandTable& table);

}  // namespace brivanta::import
