// The preferences store: one JSON file per key in the "prefs" folder, named by the key
// (made safe as a file name) plus ".json". Keys name twelve kinds of records in three
// scopes (profile, profile on this device, device); every record is normalised on the way
// in (strict) and out (lenient) and carries "v" 1. Files are printed with two-space
// indentation, members in byte-wise key order, no final line break, and replaced through a
// unique temporary file per write, so two writes of one key never mix. Reading a key with
// no file falls back once to an older copy in the "cache" folder and moves it into the
// store. No state is kept in memory; the callers pass both folders in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace brivanta::store {

// The audio amplification of the device's settings, in whole decibels: 0 (off) to 5.
inline constexpr int64_t kMaxAmplificationDb = 5;
inline int64_t clamp_amplification_db(int64_t db) { return db < 0 ? 0 : db > kMaxAmplificationDb ? kMaxAmplificationDb : db; }

enum class PrefsKind {
    Catalog, Content, Live, PlaylistLive, Playback, Subtitle,          // profile scopes
    Av, Ui, BrowseSort, LiveSort, LiveRecent, PlaylistVod,             // device scope
};

struct PrefsKey {
    PrefsKind kind;
    std::string profile_id;  // empty for the device kinds
};

// Validates the whole key (its profile id included). Texts: "Unknown prefs key: {}",
// "Unknown prefs key: settings profile suffix {}", "Invalid profile id in prefs key".
Result<PrefsKey> classify_prefs_key(std::string_view key);

// 1 to 128 bytes of ASCII letters, digits, "-", "." and "_", without "..".
Status validate_prefs_profile_id(std::string_view id);

// The file name of a key (cache files share it): "/", "\", ":" (and NUL) become "_", then
// ".json" is appended, so the file always stays directly inside its folder.
std::string key_file_name(std::string_view key);

// A well-formed record of `kind` from any value; fails with "Prefs value must be a JSON
// object", or in strict mode "At most 3 blocked genres" and "On-demand favourites are kept
// for at most 8 playlists" (more than 8 valid playlist entries; read leniently, the 8 whose
// names sort first are kept).
Result<json> normalize_prefs_value(PrefsKind kind, const json& value, bool strict);

// The list rule: trimmed, non-empty, distinct strings cut to 160 characters, at most `limit`.
json clean_string_list(const json& member, size_t limit);
// Positive distinct 64-bit integers of an array, in order.
std::vector<int64_t> clean_genre_ids(const json& member);
// Both lists cut so that at most three distinct ids remain (movie ids chosen first).
std::pair<std::vector<int64_t>, std::vector<int64_t>> cap_blocked_genres(
    const std::vector<int64_t>& movie, const std::vector<int64_t>& tv);

// The normalised record of `key`, nothing when neither a file nor an older copy exists, or
// an error text ("Prefs file is not valid JSON: {}", "Legacy prefs are not valid JSON: {}").
Result<std::optional<json>> prefs_read(const std::filesystem::path& prefs_dir,
                                       const std::filesystem::path& cache_dir, std::string_view key);

// Writes `value` (already normalised for the key's kind) as the key's file.
Status prefs_write(const std::filesystem::path& prefs_dir, std::string_view key, const json& value);

// The parsed older copy of `key` in the cache folder, or nothing.
Result<std::optional<json>> read_legacy_prefs(const std::filesystem::path& cache_dir, std::string_view key);

// The file format: two-space indentation, sorted members, no final line break.
std::string print_prefs(const json& value);

}  // namespace brivanta::store
