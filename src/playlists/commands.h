// The playlist management commands, task commands with the shared `CloudClient`:
// playlists_list → the rows; playlists_validate {request: {playlistType, url, username?,
// password?}} → the check's result; playlists_set_roles {request: {id, isPrimaryLiveTv?,
// enabledAsMediaSource?, replaceMediaSourceId?}} → the rows after the change;
// playlists_delete {id} → null; the on-demand screens' playlists_vod_available {kind},
// playlists_vod_categories {kind}, playlists_vod_browse {kind, category?} and
// playlists_vod_page {kind, category, offset?, order?}, over the saved catalogue only;
// playlists_vod_posters {kind, ids} → [{tmdb, poster}]; playlists_sync_catalog {xcapiId} → a row.
#pragma once

#include "dispatch/commands.h"

namespace brivanta::playlists {

void add_playlists_commands(dispatch::CommandTable& table);

}  // namespace brivanta::playlists
