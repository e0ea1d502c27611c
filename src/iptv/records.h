// The account's IPTV playlist records and their connections: the record id, the normalised
// type word, the Xtream address and credentials, the `PlaylistSource` built from a record, and
// the rules every playlist URL passes through (the http/https check, the short display form
// that never shows credentials, paths or queries, and its masking of a URL inside a text).
// All pure functions over JSON values and texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace brivanta::iptv {

// One element of the account's playlist list, exactly as the service sent it.
using PlaylistRecord = json;

// The truth test of loosely typed record flags: true, an integer (written without fraction or
// exponent) within the signed 64-bit range other than 0, or the text "1", "yes" or "true" in
// any ASCII case; everything else, an absent key too, is false.
bool json_truthy(const json& value);

// The record's id from the first present key of "xcapi_id", "xcapiId", "id": an integer, a
// float cut toward zero (clamped), or a text that is wholly a decimal integer; else 0.
int64_t playlist_record_id(const PlaylistRecord& record);

// "xc_api", "generic_m3u", "vod" (only with Xtream credentials) or the stored word folded.
std::string normalize_playlist_type(const PlaylistRecord& record);

// The record carries an Xtream user name and password, as keys or in its URL's query.
bool record_has_xtream_credentials(const PlaylistRecord& record);

struct XtreamAddress {
    std::string base;  // "scheme://authority", empty when the address has no authority
    std::optional<std::string> username;
    std::optional<std::string> password;
};

// The Xtream server address of a URL (an "http://" prefix when it has no http or https
// scheme, compared without case), the given port applied, and the credentials of its query.
XtreamAddress normalize_xtream_url(std::string_view url, std::optional<std::string_view> port);

// The connection of one playlist; a plain value.
struct PlaylistSource {
    std::string name;
    std::string base_url;
    std::string username;
    std::string password;
    std::string playlist_type;
    int64_t id = 0;
    bool is_primary_live_tv = false;

    bool operator==(const PlaylistSource&) const = default;
};

// The connection of a record, or none when it has no usable URL, an Xtream record lacks its
// credentials, or its id (read as `playlist_record_id` reads it) is not positive.
std::optional<PlaylistSource> playlist_source_from_record(const PlaylistRecord& record);

// The type word, trimmed, equals "generic_m3u" in any ASCII case.
bool is_generic_m3u(std::string_view type);

// The trimmed URL when it is an http or https URL with a host; else one of "Playlist URL must
// be http or https", "Playlist URL must start with http:// or https://", "Playlist URL has no
// host".
Result<std::string> validate_playlist_url(std::string_view url);

// "scheme://host[:port]/…", "scheme://…" without a host, "playlist" without "://".
std::string playlist_url_hint(std::string_view url);

// `text` with every occurrence of `url` (when longer than 7 bytes) replaced by its hint.
std::string mask_playlist_url(std::string_view text, std::string_view url);

}  // namespace brivanta::iptv
