// Where the per-profile, per-title playback caches live: the profile's folder
// "<data>/cache/playback/<profile>/<sub>" (made 0700, since the records hold add-on tokens and
// playlist credentials), the title key "kind|id|season|episode" and its file name (the key's
// 64-bit FNV-1a hash as 16 hex digits + ".json", so no outside text ever reaches a path).
// Also the plain web-link test shared by the caches and the gatherers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace brivanta::streams {

// `text` with every character (a whole UTF-8 sequence counts once) that is not an ASCII
// letter, digit or one of `extra` replaced by one "_", at most `max_chars` characters.
std::string ascii_name(std::string_view text, std::string_view extra, size_t max_chars);

// The profile id reduced to ASCII letters, digits, "-" and "_" (every other character one
// "_"), at most 80 characters; "profile" when that leaves nothing.
std::string profile_folder_name(std::string_view profile_id);

// The folder of one profile's cache of `sub` ("links" or "sources") under `cache_root`
// (the application's cache folder), created with its missing parents.
Result<std::filesystem::path> profile_cache_dir(const std::filesystem::path& cache_root, std::string_view profile_id,
                                                std::string_view sub);

// "tv" when the trimmed, ASCII-lowercased type is "tv", "show" or "series"; else "movie".
std::string normalize_media_type(std::string_view type);

// "{kind}|{id}|{season}|{episode}" with the trimmed imdb id (else the trimmed tmdb id); none
// when neither is usable. Movies have 0|0; negative numbers of a show become 0.
std::optional<std::string> title_cache_key(const std::optional<std::string>& imdb,
                                           const std::optional<std::string>& tmdb, std::string_view type,
                                           int32_t season, int32_t episode);

// 16 lowercase hex digits of the key's FNV-1a 64-bit hash, then ".json".
std::string title_cache_file_name(std::string_view key);

// Trimmed and ASCII-lowercased, the text begins with "http://" or "https://".
bool is_http_url(std::string_view text);

// Seconds since 1970 of the system clock (0 before 1970).
uint64_t unix_now_seconds();

}  // namespace brivanta::streams
