// The details panel of one playlist (`playlists_info`): for a device-local playlist the entry
// counts of its file; for an account M3U list its address hint and the counts of a fresh
// download; for an Xtream Codes panel its address hint and the account state the panel
// reports now (status, expiry, connection limit, output formats, time zone). Nothing is
// cached or written. Address hints never show credentials.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cloud/client.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::import {

struct PlaylistInfo {
    int64_t id = 0;
    std::string name;
    std::string playlist_type;
    bool is_primary_live_tv = false;
    bool enabled_as_media_source = false;
    std::optional<std::string> base_url_hint;
    std::optional<std::string> status;
    std::optional<int64_t> exp_date;
    std::optional<std::string> exp_date_label;
    std::optional<std::string> max_connections;
    std::optional<std::vector<std::string>> allowed_output_formats;
    std::optional<std::string> timezone;
    std::optional<std::string> detail;
    std::optional<std::string> error;
};

ordered_json to_json(const PlaylistInfo& info);

// Fails with "Invalid playlist id", "Local playlist id={} not found", the local file's or
// the M3U reader's text, the configuration's texts, or the HTTP client's text for a panel
// that cannot be reached.
Result<PlaylistInfo> playlist_info(const cloud::CloudClient& cloud, int64_t playlist_id);

// Fills the panel fields from a "player_api.php" answer.
void read_panel_account(const json& answer, PlaylistInfo& info);

// "{:04}-{:02}-{:02} (approx UTC)" of a Unix time above 0; "unknown" otherwise.
std::string expiry_label(int64_t unix_seconds);

// The display form of an address: up to its first "?", user information removed, cut to
// 72 bytes with "…".
std::string base_url_hint(std::string_view base_url);

}  // namespace brivanta::import
