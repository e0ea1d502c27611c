// The add-playlist checks: the type word of the form, the classification of a generic M3U
// link (an Xtream link pasted as M3U is refused with a sentence saying where it belongs), the
// Xtream login of a form, and the two connection checks (an M3U link must deliver a playlist
// with a playable entry; a panel must accept the login), answered as `PlaylistValidateResult`.
// Error texts never carry a link's credentials.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "net/http_client.h"

namespace brivanta::playlists {

struct XtreamLogin {
    std::string server;
    std::string username;
    std::string password;
};

struct PlaylistValidateResult {
    bool ok = false;
    std::string playlist_type;
    std::optional<std::string> base_url_hint;
    std::optional<std::string> detail;
    std::optional<std::string> error;
};

ordered_json to_json(const PlaylistValidateResult& result);

// "xc_api" or "generic_m3u" from the words the form may send.
Result<std::string> parse_playlist_type(std::string_view text);
// The trimmed link when it is an M3U link that is not an Xtream one.
Result<std::string> classify_playlist_url(std::string_view url);
// The panel address and the login from the fields, else from the link's query.
Result<XtreamLogin> resolve_xtream_login(std::string_view url, std::string_view username, std::string_view password);
// The type word posted for a new playlist ("vod" for Xtream with its on-demand catalogue).
std::string stored_playlist_type(std::string_view type, bool vod_catalog);

// The text is an M3U playlist: no NUL, and some line begins with "#EXTM3U".
Status check_m3u_text(std::string_view text);

Result<PlaylistValidateResult> check_m3u_playlist(const net::HttpClient& http, std::string_view url);
Result<PlaylistValidateResult> check_xtream_login(const net::HttpClient& http, std::string_view url,
                                                  std::string_view username, std::string_view password);

// The parsed type's check, a failure answered as `ok` false.
PlaylistValidateResult validate_playlist(const net::HttpClient& http, const std::string& type, std::string_view url,
                                         std::string_view username, std::string_view password);

}  // namespace brivanta::playlists
