// `playlists_import_local`: an M3U file chosen in the file-open dialog becomes a device-local
// playlist: checked (extension, a regular file, at most 32 MiB read, UTF-8 text with an
// "#EXTM3U" line and a playable entry), copied as a normalised "{id}.m3u", added to the index
// under a fresh negative id (one lock across choosing the id and saving), optionally made the
// Primary Live TV playlist in place of the account's, then the Media Source limit is kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cloud/client.h"
#include "core/json.h"
#include "core/result.h"
#include "iptv/m3u.h"

namespace brivanta::playlists {

struct LocalImportRequest {
    std::optional<std::string> name;
    bool make_primary = true;
};

struct LocalImportResult {
    bool ok = false;
    std::optional<int64_t> id;
    std::optional<std::string> name;
    std::optional<std::string> playlist_type;
    uint32_t entry_count = 0;
    uint32_t dropped = 0;
    std::optional<std::string> error;
};

ordered_json to_json(const LocalImportResult& result);

// The normalised copy: "#EXTM3U", then an "#EXTINF" line and the link per entry.
std::string local_m3u_text(const std::vector<iptv::M3uEntry>& entries);

// The text of a chosen file after the checks on its kind, size and encoding.
Result<std::string> read_chosen_playlist(const std::filesystem::path& path);

Result<LocalImportResult> import_local_playlist(const cloud::CloudClient& cloud, const LocalImportRequest& request);

}  // namespace brivanta::playlists
