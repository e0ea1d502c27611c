// The playlist management commands, task commands with the shared `CloudClient`:
// playlists_list, playlists_create {request}, playlists_validate {request},
// playlists_set_roles {request}, playlists_delete {id}, playlists_import_local {request},
// playlists_sync_catalog {xcapiId}, and the on-demand screens' playlists_vod_available
// {kind}, playlists_vod_categories {kind}, playlists_vod_browse {kind, category?},
// playlists_vod_page {kind, category, offset?, order?} and playlists_vod_posters {kind, ids}.
#pragma once

#include "dispatch/commands.h"

namespace brivanta::playlists {

void add_playlists_commands(dispatch::CommandTable& table);

}  // namespace brivanta::playlists
