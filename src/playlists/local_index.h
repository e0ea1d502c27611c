// The writer side of the device-local playlist index "index.json": the checked reader that
// tells a damaged index apart from a missing one, the pretty-printed writer (replaced
// atomically), the removal of one local playlist, and the one process-wide lock that every
// read-change-write of the index holds, so two changes at once never lose each other's rows.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/result.h"
#include "iptv/local_playlists.h"

namespace brivanta::playlists {

using iptv::LocalPlaylistRow;

// Held across each read, change and write of the index; never across a dialog or a wait on
// the network.
std::mutex& local_index_lock();

// The rows in file order, for a change of the index; a missing file is an empty list, a file
// that cannot be read or does not follow the format fails with "Local playlist index is
// damaged" (the file is left as it is, so a later save cannot make the loss permanent).
// Readers that change nothing use `iptv::load_local_playlist_index`, which goes on without
// the rows.
Result<std::vector<LocalPlaylistRow>> read_local_index();

// The file text: an empty list as "[]", rows pretty-printed with two-space indentation and
// the keys in row order, no newline at the end.
std::string local_index_text(const std::vector<LocalPlaylistRow>& rows);

// Replaces "index.json" with `rows`.
Status save_local_playlist_index(const std::vector<LocalPlaylistRow>& rows);

// Drops the rows with `id` from the index, then deletes "{id}.m3u" (best effort). Takes
// `local_index_lock()` itself, as do the other changes below.
Status remove_local_playlist(int64_t id);

// Sets both roles of the first row with `id` to false and saves; no such row writes nothing.
Status clear_local_roles(int64_t id);

// Takes the Primary mark off every row that has it; saves only when one changed.
Status clear_local_primary();

}  // namespace brivanta::playlists
