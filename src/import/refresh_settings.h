// The refresh state of every account playlist on this device, in "intervals.json" of the
// playlist cache folder: one member per playlist id (decimal) holding "intervalHours" (the
// guide timer, 0 to 168, 24 by default, 0 = off), "lastSuccessAt", "cooldownUntil" and
// "lastEpgAt" (Unix seconds). Keys no writer knows are carried along. The file is written
// pretty-printed with sorted keys and replaced atomically. One process-wide lock guards every
// read and every read-change-write; it is held only for that file work.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include "core/json.h"
#include "core/result.h"

namespace brivanta::import {

inline constexpr uint32_t kDefaultIntervalHours = 24;
inline constexpr uint32_t kMaxIntervalHours = 168;

// The typed view of one playlist's entry.
struct RefreshSettings {
    uint32_t interval_hours = kDefaultIntervalHours;
    std::optional<int64_t> last_success_at;
    std::optional<int64_t> cooldown_until;
    std::optional<int64_t> last_epg_at;

    bool operator==(const RefreshSettings&) const = default;
};

// The refresh-settings lock. The file operations below do not take it.
std::mutex& refresh_settings_lock();

// "cache/playlist/intervals.json", its folder created.
Result<std::filesystem::path> refresh_settings_path();
// The settings map: empty when the file is missing or does not parse as a JSON object;
// fails on a path error or a read error (also content that is not UTF-8).
Result<json> load_refresh_settings_file();
// Writes the map in its written form, atomically.
Status save_refresh_settings_file(const json& map);
// The written form: two-blank indent, sorted keys, no final line break; "{}" when empty.
std::string refresh_settings_text(const json& map);

// The entry of `playlist_id` in `map`, read by the typed view's rules; defaults when absent.
RefreshSettings refresh_settings_of(const json& map, int64_t playlist_id);
// The same from the file (the caller holds the lock); a load error gives the defaults.
RefreshSettings read_refresh_settings(int64_t playlist_id);
// Takes the lock, reads, releases.
RefreshSettings read_refresh_settings_locked(int64_t playlist_id);

// The write steps: under the lock, load the map, hand `change` a copy of the playlist's entry
// (an empty object when it is missing or not an object), put it back and save. A load or save
// failure is the result.
Status update_refresh_entry(int64_t playlist_id, const std::function<void(json& entry)>& change);

// Under the lock, drops the playlist's entry from the file; a missing entry writes nothing.
Status remove_refresh_entry(int64_t playlist_id);

// Sets "intervalHours" to 24 when the entry has no such key.
void default_interval(json& entry);

// The system clock in Unix seconds, 0 before 1970.
int64_t unix_now();

// The page's guide timer: the playlist's hours (24 when it has no entry).
uint32_t get_refresh_interval(int64_t playlist_id);
// Stores min(hours, 168); a timer that is not 0 ends a cool-down. Fails with "Invalid
// playlist id" for an id below 1 (the file is untouched) or with the file's error text.
Status set_refresh_interval(int64_t playlist_id, uint32_t hours);

}  // namespace brivanta::import
