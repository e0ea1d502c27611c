// The playlist cache folder ("cache/playlist" in the application-data folder) and its live
// side: each playlist's channel list "{id}_live.json", programme guide "{id}_epg.json",
// stream-links marker "{id}_links.json" and guide URL "{id}_epg_url.txt".
// Writers replace a file atomically (unique temporary file, then rename) with mode 0600 in a
// 0700 folder, since Xtream links carry the user's credentials in their paths. Readers never
// fail: a missing, empty, partial or unreadable file is absent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::iptv {

// One live channel.
struct LiveChannelDto {
    std::string id;  // "live:{playlist}:{stream}" or "live:m3u:{index}"
    std::string name;
    int64_t stream_id = 0;
    std::optional<std::string> logo;
    std::string url;
    std::vector<std::string> candidates;
    std::optional<std::string> epg_channel_id;
    std::optional<std::string> group;
    std::optional<std::string> category_id;
    std::optional<std::string> now_playing;
    std::optional<std::string> next_playing;

    bool operator==(const LiveChannelDto&) const = default;
};

// One programme; start and end are Unix seconds as decimal text.
struct LiveEpgProgramDto {
    std::string title;
    std::optional<std::string> start;
    std::optional<std::string> end;
    std::optional<std::string> description;

    bool operator==(const LiveEpgProgramDto&) const = default;
};

// The saved guide of one playlist, keyed by the channels' "id".
struct EpgCacheFile {
    uint64_t fetched_at = 0;
    std::unordered_map<std::string, std::vector<LiveEpgProgramDto>> channels;
};

// The marker that the stream links of an M3U import are stored.
struct LinkMark {
    bool complete = true;
    uint64_t count = 0;
};

// The folder, created with its missing parents on every call.
Result<std::filesystem::path> playlist_cache_dir();
Result<std::filesystem::path> live_cache_path(int64_t playlist_id);
Result<std::filesystem::path> epg_cache_path(int64_t playlist_id);
Result<std::filesystem::path> links_mark_path(int64_t playlist_id);
Result<std::filesystem::path> epg_url_path(int64_t playlist_id);

// Replaces a cache file atomically with mode 0600; fails with the file system's error text.
// With `written`, it is set to the version of the file written.
Status write_cache_file(const std::filesystem::path& path, std::string_view bytes, FileVersion* written = nullptr);
// The whole file, or none when it is missing or unreadable.
std::optional<std::string> read_cache_file(const std::filesystem::path& path);

// The records in their compact file form, appended to `out`: absent optional texts are left
// out. The JSON-value forms carry the same keys, for command answers.
void serialize_live_channel(const LiveChannelDto& channel, std::string& out);
void serialize_live_epg_program(const LiveEpgProgramDto& program, std::string& out);
ordered_json live_channel_json(const LiveChannelDto& channel);
ordered_json live_epg_program_json(const LiveEpgProgramDto& program);

// Readers of the files' texts, by the cache files' reading rules.
std::optional<std::vector<LiveChannelDto>> parse_live_channels(std::string_view text);
std::optional<EpgCacheFile> parse_epg_cache(std::string_view text);
std::optional<LinkMark> parse_link_mark(std::string_view text);
// The saved guide with only the `wanted` channels' lists: the same answer as parse_epg_cache
// with every other channel dropped. A file in the writer's compact form is walked once and
// only the wanted lists are parsed; any other text takes the full parse.
std::optional<EpgCacheFile> parse_epg_channels(std::string_view text, const std::vector<std::string>& wanted);

std::optional<std::vector<LiveChannelDto>> load_live_channels(int64_t playlist_id);
// The same list, shared and read at most once while it is the newest: the list last read is
// kept while the file it was read from (device, inode, size, modification time) is still in
// place and no save of this process has replaced it; otherwise the file is read again and
// the kept list dropped. Only one playlist's list is kept. Null when load_live_channels
// gives none.
std::shared_ptr<const std::vector<LiveChannelDto>> newest_live_channels(int64_t playlist_id);
Status save_live_channels(int64_t playlist_id, const std::vector<LiveChannelDto>& channels);
// The channel file's text of `count` records that `channel(i)` makes one at a time, so a long
// list is never held as records all at once (`room` bytes reserved up front); and the save of
// such a text.
std::string live_channels_text(size_t count, size_t room, const std::function<const LiveChannelDto&(size_t)>& channel);
Status save_live_channels_text(int64_t playlist_id, std::string_view text);

std::optional<EpgCacheFile> load_epg_cache(int64_t playlist_id);
std::optional<EpgCacheFile> load_epg_channels(int64_t playlist_id, const std::vector<std::string>& wanted);
// Writes the guide with "fetched_at" the current time; when no channel has a programme
// nothing is written and an earlier file stays.
Status save_epg_cache(int64_t playlist_id,
                      const std::unordered_map<std::string, std::vector<LiveEpgProgramDto>>& channels);

std::optional<LinkMark> load_link_mark(int64_t playlist_id);
Status save_link_mark(int64_t playlist_id, uint64_t count);

// The guide URL file: exactly the URL, no line break added; missing or empty gives none.
std::optional<std::string> load_epg_url(int64_t playlist_id);
Status save_epg_url(int64_t playlist_id, std::string_view url);

// The current Unix time in seconds, 0 before 1970.
uint64_t unix_now_seconds();

}  // namespace brivanta::iptv
