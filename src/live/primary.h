// The Primary Live TV playlist: the account's active playlist marked Primary, else the first
// active device-local playlist marked Primary.
#pragma once

#include <optional>
#include <string>

#include "cloud/client.h"
#include "core/result.h"
#include "iptv/records.h"

namespace brivanta::live {

// One GET of the account's playlists with `access_token` (no renewal here). Fails with the
// HTTP client's text, "playlists HTTP {status}: {body cut to 200 bytes}", "Bad envelope: {}"
// or the envelope's message.
Result<std::optional<iptv::PlaylistSource>> fetch_primary_playlist_record(const cloud::CloudClient& cloud,
                                                                          const std::string& access_token);
// The account's Primary, else the device-local one (type "m3u_local", no URL or credentials).
Result<std::optional<iptv::PlaylistSource>> load_primary_live_playlist(const cloud::CloudClient& cloud,
                                                                       const std::string& access_token);

}  // namespace brivanta::live
