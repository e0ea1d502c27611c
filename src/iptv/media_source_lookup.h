// A title's playable links in the media-source playlists, for the sources gathering: the
// account's media-source playlists (active and enabled as media sources, at most two), the
// device-local ones, ordered Primary Live TV first, and the lookup of one title in one
// playlist, answered as one stream group {"kind": "PLAYLIST", "label", "items", "error"}
// with at most five playable items. The lookup never downloads: it reads the catalogues an
// import saved, or a device-local playlist's own file. It never fails; a problem is the
// group's "error".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/client.h"
#include "iptv/catalog.h"
#include "iptv/m3u.h"
#include "iptv/records.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::iptv {

// One title to look up.
struct PlaylistLinkQuery {
    std::string kind;  // "series" or "movie"
    std::string title;
    std::optional<std::string> tmdb_id;
    std::optional<std::string> imdb_id;
    std::optional<int32_t> year;
    int32_t season = 0;
    int32_t episode = 0;
};

// "series" for a request type "series", "show" or "tv" (trimmed, any ASCII case), else "movie".
std::string playlist_lookup_kind(std::string_view media_type);

// The account's records that are JSON objects with truthy "is_active" and
// "enabled_as_media_source" and a usable connection, the first two, Primary first.
Result<std::vector<iptv::PlaylistSource>> fetch_media_source_playlists(const cloud::CloudClient& cloud,
                                                                        const std::string& access_token);
// The device-local rows that are active media sources, as sources of type "m3u_local".
std::vector<iptv::PlaylistSource> local_media_source_playlists();
// Every Primary source before every other one; equal flags keep their order.
void order_sources_primary_first(std::vector<iptv::PlaylistSource>& sources);

// The playlists one request looks in: the account's (under the session's retry rule; a
// failure is kept as `account_error` and the request goes on without them) and the local
// ones, ordered Primary first, the first two kept.
struct MediaSourcePlaylists {
    std::vector<iptv::PlaylistSource> sources;
    std::optional<std::string> account_error;
};
MediaSourcePlaylists media_source_playlists(const cloud::CloudClient& cloud);

// The lookup of one title in one playlist: a `StreamGroupDto`.
ordered_json find_playlist_links(const PlaylistLinkQuery& query, const iptv::PlaylistSource& source);

// The M3U search over a list's entries: a `StreamGroupDto` without error.
ordered_json find_m3u_links(const iptv::PlaylistSource& source, const std::vector<iptv::M3uEntry>& entries,
                            const PlaylistLinkQuery& query);

// The headers a player sends for a playlist's stream: User-Agent, Accept, and for an http(s)
// URL with a host also Referer and Origin "scheme://host[:port]" (never user information).
json m3u_play_headers(std::string_view url);

// Title normal forms for matching: words of letters and digits joined by single blanks,
// ASCII letters lowered. The M3U form keeps other scripts' letters and digits unchanged;
// the catalogue form turns every non-ASCII character into a blank.
std::string normalize_m3u_title(std::string_view text);
std::string normalize_catalog_title(std::string_view text);

// The saved catalogue of `kind` of a playlist, only when its "kind" is that kind.
std::optional<iptv::CatalogFile> load_catalog_of_kind(int64_t playlist_id, std::string_view kind);

}  // namespace brivanta::iptv
