// The playlist management commands, task commands with the shared `CloudClient`:
// playlists_list → the rows; playlists_validate {request: {playlistType, url, username?,
// password?}} → the check's result; playlists_set_roles {request: {id, isPrimaryLiveTv?,
// enabledAsMediaSource?, replaceMediaSourceId?}} → the rows after the change;
// playlists_delete {id} → null.
#pragma once

#include "dispatch/commands.h"

namespace brivanta::playlists {

void add_playlists_commands(dispatch::CommandTable& table);

}  // namespace brivanta::playlists
