// The page's playlist list: one `PlaylistRow` per account playlist (from the cloud service)
// and per device-local playlist (from the local index), Primary first, then Media Sources,
// then by name; and the rows' compact JSON form {id, name, playlistType, isActive,
// enabledAsMediaSource, isPrimaryLiveTv, catalogCached}.
#pragma once

#include <vector>

#include "cloud/client.h"
#include "core/json.h"
#include "core/result.h"
#include "iptv/orderings.h"
#include "iptv/records.h"

namespace brivanta::playlists {

using iptv::PlaylistRow;

ordered_json row_to_json(const PlaylistRow& row);
ordered_json rows_to_json(const std::vector<PlaylistRow>& rows);

// The row of one account record: odd keys and types give id 0, the name "Playlist" and
// false flags, never a failure.
PlaylistRow row_from_record(const iptv::PlaylistRecord& record);

// Every row, ordered. All or nothing: a failed cloud fetch or a damaged local index fails
// the whole list.
Result<std::vector<PlaylistRow>> list_playlist_rows(const cloud::CloudClient& cloud);

}  // namespace brivanta::playlists
