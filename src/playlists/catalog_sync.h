// `playlists_sync_catalog`: makes sure one Media Source playlist has its on-demand catalogue
// and answers its `PlaylistRow`. A device-local or M3U playlist is read and parsed only; an
// Xtream panel's movie and then series catalogue are synchronised into the catalogue cache,
// each within 900 seconds.
#pragma once

#include <cstdint>

#include "cloud/client.h"
#include "core/result.h"
#include "playlists/rows.h"

namespace brivanta::playlists {

Result<PlaylistRow> sync_playlist_catalog(const cloud::CloudClient& cloud, int64_t playlist_id);

}  // namespace brivanta::playlists
