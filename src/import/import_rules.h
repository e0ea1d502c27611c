// The rules of an import, as values in and values out: the mode a request names and how the
// playlist's role bends it, which stages a mode runs, the time budget left to a run, whether
// an error text names a server error, the failure sentence the page shows, and the cool-down
// a failure leaves in the refresh settings.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace brivanta::import {

using ImportClock = std::chrono::steady_clock;

inline constexpr std::chrono::seconds kImportJobLimit{1800};
inline constexpr std::chrono::seconds kChannelsReadyCap{900};

// "auto"/empty → "manual_full" (Primary) or "manual_media"; "full", "media"; the seven
// mode words as they are; else "Unknown import mode '{}'". Trimmed, ASCII lowered first.
Result<std::string> parse_import_mode(std::string_view text, bool primary);

// The role rule for a playlist that is only a media source: "light" and "channels_only"
// fail with "Live refresh is only for Primary"; "initial"/"manual_full" → "manual_media",
// "scheduled_full" → "scheduled_media". A Primary playlist keeps its mode.
Result<std::string> bend_import_mode(std::string mode, bool primary);

struct ImportStages {
    bool live = false;        // the live stage (for "light" only without saved channels)
    bool live_if_empty = false;
    bool catalogs = false;
    bool guide = false;
    bool full = false;        // "initial", "manual_full", "scheduled_full"
    bool success_mark = false;
};
ImportStages import_stages(std::string_view mode);

// The time left of 1800 seconds since `start`, capped by 900 seconds since `start` once the
// playlist has channels; never below zero.
std::chrono::milliseconds remaining_import_budget(ImportClock::time_point start, bool channels_ready,
                                                  ImportClock::time_point now);

// "HTTP " directly followed by a digit run whose value lies from 500 to 599, anywhere.
bool names_server_error(std::string_view text);

// The sentence a failed job shows for `error`, naming the playlist.
std::string catalog_failure_message(std::string_view playlist_name, std::string_view error);

// The cool-down a failure leaves: 900 s; for a server error the guide timer's hours (3650
// days when the timer is off).
int64_t import_cooldown_seconds(std::string_view error, uint32_t interval_hours);

// Writes "cooldownUntil" = now + the cool-down when that is later than the stored value
// (and "intervalHours" 24 when missing); file failures are ignored.
void record_import_result(int64_t playlist_id, std::string_view error, int64_t now);

}  // namespace brivanta::import
