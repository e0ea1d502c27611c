// The read side of the device-local playlists: the folder "playlists/local" of the
// application-data folder, its registry "index.json" (a JSON list of rows {id, name,
// entryCount, dropped, isActive, enabledAsMediaSource, isPrimaryLiveTv}, each an object or
// a list of those seven values in that order) and one M3U file per playlist, "{id}.m3u".
// A registry that is malformed in any way reads as no local playlists.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace brivanta::iptv {

struct LocalPlaylistRow {
    int64_t id = 0;  // negative: device-local ids never meet the account's positive ones
    std::string name;
    uint32_t entry_count = 0;
    uint32_t dropped = 0;
    bool is_active = false;
    bool enabled_as_media_source = false;
    bool is_primary_live_tv = false;

    bool operator==(const LocalPlaylistRow&) const = default;
};

// The folder, created with its missing parents.
Result<std::filesystem::path> local_playlists_dir();
// "{id}.m3u" in the folder (the id in decimal, a minus sign for a negative one).
Result<std::filesystem::path> local_playlist_file_path(int64_t playlist_id);

// The rows of a registry text in file order, or none when it breaks any rule: not valid
// UTF-8 or with a byte-order mark, not a list, a row neither an object with every key nor a
// list of seven, a key twice, a value of the wrong type or out of range, text after the list.
std::optional<std::vector<LocalPlaylistRow>> parse_local_playlist_index(std::string_view text);
// The registry's rows, for readers; empty when the folder, the file or its content cannot be
// read. An index that exists but cannot be read or is damaged is said once as a notice.
std::vector<LocalPlaylistRow> load_local_playlist_index();

// The playlist file's whole text; "Local playlist file is missing" when it cannot be read as
// UTF-8 text, or the folder's error text.
Result<std::string> read_local_playlist_file(int64_t playlist_id);

}  // namespace brivanta::iptv
