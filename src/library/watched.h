// The account's watch data at the cloud service: watched marks (post and list), playback
// histories, and the time reader of one history or tracker item. None reads the session,
// renews or retries, and none sends the Version header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cloud/client.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::library {

inline constexpr std::string_view kMarkWatchedPath = "meta/watched";
inline constexpr std::string_view kUnmarkWatchedPath = "meta/watched/remove";

// POST {v1}/{path} with {"episode", "ids": {"imdb", "tmdb"}, "season", "type"} (keys sorted,
// the TMDB id as a text; imdb only when given and not empty, season and episode only when
// given). `path` is one of the two paths above. Texts of the untyped envelope check.
Status post_meta_watched(const cloud::CloudClient& cloud, const std::string& access_token, std::string_view path,
                         const std::string& media_type, const std::string& tmdb,
                         const std::optional<std::string>& imdb, std::optional<int32_t> season,
                         std::optional<int32_t> episode);

// GET {v1}/meta/watched: a JSON array reply as it is; an object with success true gives its
// "data" unchanged (an empty array without one); anything else fails with its non-empty
// "message" or "Cloud request failed". A body that is not JSON: "Bad envelope: {}; body={}".
Result<json> fetch_meta_watched(const cloud::CloudClient& cloud, const std::string& access_token);

// GET {v2}/account/playback/histories: the elements of "data" when it is an array, else none.
// Texts: "HTTP {}: {}", "Bad envelope: {}", the message or "Histories request failed".
Result<std::vector<json>> fetch_playback_histories(const cloud::CloudClient& cloud, const std::string& access_token);

// The time of an item in Unix milliseconds, from the first of "last_update", "lastUpdate",
// "last_updated", "updated_at", "paused_at", "last_watched_at" whose value yields one: an
// integer (seconds when below 10^12 in size, else milliseconds), a text of digits (seconds
// up to 12 digits, else milliseconds) or an ISO 8601 date-time text. None otherwise.
std::optional<int64_t> history_item_timestamp(const json& item);

}  // namespace brivanta::library
