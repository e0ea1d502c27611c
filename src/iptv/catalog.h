// The saved movie and series catalogues of a playlist, "{id}_{kind}.json" in the playlist
// cache folder: the records, their compact text (keys in a fixed order, absent texts written
// as null), load, save and the check that every title's play links are stored. Files are
// written and read as the other playlist cache files are; every write also writes the
// catalogue's index (catalog_index.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.h"
#include "core/result.h"

namespace brivanta::iptv {

struct CatalogEpisode {
    int32_t season = 0;
    int32_t episode = 0;
    std::string url;

    bool operator==(const CatalogEpisode&) const = default;
};

struct CatalogEntry {
    int64_t id = 0;
    std::string name;
    std::optional<std::string> ext;
    std::optional<std::string> tmdb;
    std::optional<std::string> category;
    std::optional<std::string> url;
    std::vector<CatalogEpisode> episodes;
    bool links_ready = false;

    bool operator==(const CatalogEntry&) const = default;
};

struct CatalogFile {
    uint64_t fetched_at = 0;
    std::string kind;  // "movie" or "series"
    std::vector<CatalogEntry> entries;
    bool complete = false;
};

// An entry is ready when its links are stored or it has a non-empty URL.
bool catalog_entry_ready(const CatalogEntry& entry);

Result<std::filesystem::path> catalog_cache_path(int64_t playlist_id, std::string_view kind);

// The compact text of a catalogue.
std::string catalog_to_json(const CatalogFile& catalog);
// The same text for `count` entries that `entry(i)` hands over one at a time, so a long list
// is never held as records all at once; `room` bytes are reserved up front.
std::string catalog_text(uint64_t fetched_at, std::string_view kind, size_t count,
                         const std::function<const CatalogEntry&(size_t)>& entry, bool complete, size_t room = 0);
// Reads a catalogue's text by the cache files' rules (any kind).
std::optional<CatalogFile> parse_catalog(std::string_view text);
// The "kind" `parse_catalog` reads from the text, none when it refuses the text; keeps no
// entries.
std::optional<std::string> catalog_kind(std::string_view text);
// Writes the index of `text`, the content of version `version` of the catalogue file at
// `path` as it was read or written (catalog_index.h).
Status index_catalog(const std::filesystem::path& path, std::string_view text, const FileVersion& version);

// The saved catalogue whose "kind" equals `kind`, or none.
std::optional<CatalogFile> load_catalog(int64_t playlist_id, std::string_view kind);
// Whether `load_catalog` would find that catalogue, answered from the catalogue's index
// without reading the catalogue; without a current index the text is read once and indexed.
bool has_saved_catalog(int64_t playlist_id, std::string_view kind);
// Writes the entries as a complete catalogue fetched now.
Status save_catalog(int64_t playlist_id, std::string_view kind, std::vector<CatalogEntry> entries);
// Writes a catalogue text as it stands (catalog_text), and its index.
Status save_catalog_text(int64_t playlist_id, std::string_view kind, std::string_view text);
Status write_catalog_text(const std::filesystem::path& path, std::string_view text);
// Writes a catalogue as it stands, and its index beside it.
Status write_catalog(int64_t playlist_id, const CatalogFile& catalog);
Status write_catalog_file(const std::filesystem::path& path, const CatalogFile& catalog);
// Both the movie and the series catalogue are saved and every entry of each is ready.
bool catalog_links_ready(int64_t playlist_id);

// Removes every cache file of the playlist: its channel list, guide, stream-links marker,
// guide URL and both catalogues with their indexes. Files that are missing or cannot be
// removed are passed over.
void remove_playlist_caches(int64_t playlist_id);

}  // namespace brivanta::iptv
