// The M3U reader: reads a list's text into entries (title, group, URL, tvg id) and the guide
// URL of its header, sorts each entry into live channel, movie or series by word tests, and
// derives the channel and catalogue records the caches hold. Downloading a list is
// iptv/m3u_download.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "iptv/cache.h"
#include "iptv/catalog.h"
#include "core/result.h"

namespace brivanta::iptv {

// One entry, as views into the text it was read from (ParsedM3u keeps that text alive), so a
// long list costs its text and a few words per entry.
struct M3uEntry {
    std::string_view title;  // "Channel" when the list gave none
    std::string_view group;
    std::string_view url;
    std::string_view tvg_id;

    bool operator==(const M3uEntry&) const = default;
};

enum class M3uEntryKind { movie, series, live };

struct ParsedM3u {
    std::vector<M3uEntry> entries;  // views into `text`
    std::optional<std::string> epg_url;
    uint32_t skipped = 0;  // link lines that were not http or https URLs
    bool header = false;   // some line is an "#EXTM3U" header
    std::shared_ptr<const std::string> text;  // the list's text, shared by every copy
};

inline constexpr size_t kM3uMaxLines = 200000;

// Takes the text over; fails with "Playlist file is not text" or "Playlist has more than
// 200000 lines".
Result<ParsedM3u> parse_m3u(std::string text);

// The value of `name="…"` in the line (the first occurrence, also as the tail of a longer
// name), trimmed; empty when absent.
std::string m3u_attribute(std::string_view line, std::string_view name);

M3uEntryKind classify_m3u_entry(const M3uEntry& entry);

// The URL's path (before "?" or "#") ends with .mp4, .mkv, .avi, .m4v, .mov or .webm.
bool url_has_video_extension(std::string_view url);

// The channel of the live entry at `index` ("live:m3u:{index}", the index counted over all
// entries), and every live entry's channel.
LiveChannelDto m3u_live_channel(size_t index, const M3uEntry& entry);
std::vector<LiveChannelDto> m3u_live_channels(const std::vector<M3uEntry>& entries);

CatalogEntry catalog_entry_from_m3u(int64_t id, std::string_view title, std::string_view group,
                                    std::string_view url);

// An import's split of a whole list: the positions of its live, movie and series entries in
// file order, each entry classified once. A catalogue entry's id is its place in its list.
struct M3uSplit {
    std::vector<uint32_t> channels;
    std::vector<uint32_t> movies;
    std::vector<uint32_t> series;
};
M3uSplit split_m3u_entries(const std::vector<M3uEntry>& entries);

// The channel file's text of the entries at `positions`, and the text of the complete
// catalogue (fetched now) of the entries at `positions`, each made one record at a time.
std::string m3u_channels_text(const std::vector<M3uEntry>& entries, const std::vector<uint32_t>& positions);
std::string m3u_catalog_text(const std::vector<M3uEntry>& entries, const std::vector<uint32_t>& positions,
                             std::string_view kind);

}  // namespace brivanta::iptv
