/*
 * Keeps the refresh state of all playlists in one JSON map, so changing one entry means loading
 * the map, editing it and writing it back whole under one lock. Reads fall back to defaults, while
 * writes hand load failures to the caller and leave the file as it was. The typed view is built
 * from the raw entry at each read, which lets unknown keys survive an update.
 */
#include "import/refresh_settings.h"

#include "dispatch/args.h"

#include <chrono>
#include <limits>

#include "iptv/cache.h"
#include "core/files.h"
#include "core/text.h"

namespace brivanta::import {
namespace fs = std::filesystem;

namespace {

// A JSON integer within the signed 64-bit range.
std::optional<int64_t> stored_int(const json& entry, const char* key) {
    // The JSON library stores parsed non-negative integers as unsigned, so both kinds are handled.
    // A value above 9223372036854775807, a fraction or a string gives none.
    auto it = entry.find(key);
    if (it == entry.end()) return std::nullopt;
    if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<int64_t>();
    if (it->is_number_unsigned() && it->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return static_cast<int64_t>(it->get<uint64_t>());
    return std::nullopt;
}

}  // namespace

std::mutex& refresh_settings_lock() {
    static std::mutex m;
    return m;
}

Result<fs::path> refresh_settings_path() {
    auto dir = iptv::playlist_cache_dir();
    if (!dir) return dir.failure();
    return *dir / "intervals.json";
}

Result<json> load_refresh_settings_file() {
    BRV_TRY(fs::path path, refresh_settings_path());
    std::error_code ec;
    if (!fs::exists(path, ec)) return json::object();
    BRV_TRY(std::string text, read_file(path));
    if (!is_valid_utf8(text)) return fail("intervals.json is not valid UTF-8");
    // With exceptions off, a syntax error gives a discarded value, which is treated as an empty
    // map; the next update then writes a fresh file over that text.
    json map = json::parse(text, nullptr, false);
    if (map.is_discarded() || !map.is_object()) return json::object();
    return map;
}

std::string refresh_settings_text(const json& map) {
    // A null value also counts as empty and is written as "{}", not "null".
    if (map.empty()) return "{}";
    return map.dump(2);
}

Status save_refresh_settings_file(const json& map) {
    BRV_TRY(fs::path path, refresh_settings_path());
    return iptv::write_cache_file(path, refresh_settings_text(map));
}

RefreshSettings refresh_settings_of(const json& map, int64_t playlist_id) {
    RefreshSettings s;
    auto it = map.find(std::to_string(playlist_id));
    if (it == map.end() || !it->is_object()) return s;
    const json& entry = *it;
    // A negative, fractional or non-numeric value keeps the default of 24, and 500 reads as 168.
    // The clamp comes before the narrowing to 32 bits, so 4294967297 also gives 168 and does not
    // wrap to 1.
    if (auto h = entry.find("intervalHours"); h != entry.end()) {
        if (h->is_number_unsigned())
            s.interval_hours = static_cast<uint32_t>(std::min<uint64_t>(h->get<uint64_t>(), kMaxIntervalHours));
        else if (h->is_number_integer() && h->get<int64_t>() >= 0)
            s.interval_hours = static_cast<uint32_t>(std::min<int64_t>(h->get<int64_t>(), kMaxIntervalHours));
    }
    // Each time stays none when absent or unusable, which callers can tell from a stored 0.
    s.last_success_at = stored_int(entry, "lastSuccessAt");
    s.cooldown_until = stored_int(entry, "cooldownUntil");
    s.last_epg_at = stored_int(entry, "lastEpgAt");
    return s;
}

RefreshSettings read_refresh_settings(int64_t playlist_id) {
    auto map = load_refresh_settings_file();
    if (!map) return RefreshSettings{};
    return refresh_settings_of(*map, playlist_id);
}

RefreshSettings read_refresh_settings_locked(int64_t playlist_id) {
    std::lock_guard<std::mutex> g(refresh_settings_lock());
    return read_refresh_settings(playlist_id);
}

Status update_refresh_entry(int64_t playlist_id, const std::function<void(json& entry)>& change) {
    std::lock_guard<std::mutex> g(refresh_settings_lock());
    BRV_TRY(json map, load_refresh_settings_file());
    std::string key = std::to_string(playlist_id);
    json entry = json::object();
    if (auto it = map.find(key); it != map.end() && it->is_object()) entry = *it;
    // Runs with the lock held, and the mutex is not recursive: `change` must only edit the entry
    // and not call a function that takes the lock.
    change(entry);
    map[key] = std::move(entry);
    return save_refresh_settings_file(map);
}

Status remove_refresh_entry(int64_t playlist_id) {
    std::lock_guard<std::mutex> g(refresh_settings_lock());
    BRV_TRY(json map, load_refresh_settings_file());
    if (!map.is_object() || map.erase(std::to_string(playlist_id)) == 0) return {};
    return save_refresh_settings_file(map);
}

void default_interval(json& entry) {
    // Tests the key, not its value: an unusable value stays, and the typed view reads it as 24.
    if (!entry.contains("intervalHours")) entry["intervalHours"] = kDefaultIntervalHours;
}

int64_t unix_now() { return static_cast<int64_t>(iptv::unix_now_seconds()); }

uint32_t get_refresh_interval(int64_t playlist_id) { return read_refresh_settings_locked(playlist_id).interval_hours; }

Status set_refresh_interval(int64_t playlist_id, uint32_t hours) {
    if (playlist_id < 1) return fail("Invalid playlist id");
    uint32_t stored = std::min(hours, kMaxIntervalHours);
    return update_refresh_entry(playlist_id, [&](json& entry) {
        entry["intervalHours"] = stored;
        // Setting 0 leaves a running cool-down in place.
        if (stored != 0) entry.erase("cooldownUntil");
    });
}

}  // namespace brivanta::import
