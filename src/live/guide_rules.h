// Pure rules of the live side: the form of live channel ids, the M3U tests, programme times
// read from their texts, start order and the now-and-next pick. No clock is read here; the
// callers pass the current time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "iptv/cache.h"

namespace brivanta::live {

using iptv::LiveEpgProgramDto;

// The stream part of "live:{playlist}:{stream}[:…]" as a signed 64-bit decimal; none when the
// text is not a live channel id.
std::optional<int64_t> parse_live_channel_id(std::string_view id);
// "generic_m3u" (trimmed, any case) or exactly "m3u_local" in any case.
bool is_m3u_playlist_type(std::string_view type);
bool is_m3u_channel_id(std::string_view id);  // begins with "live:m3u:"
bool has_m3u_channel_id(const std::vector<std::string>& ids);

// Days from 1970-01-01 in the proleptic Gregorian calendar; none for a month outside 1-12 or
// a day outside 1-31 (the day is not checked against the month's length).
std::optional<int64_t> days_from_civil(int32_t year, int32_t month, int32_t day);
// A programme time: a decimal count of seconds (milliseconds above 10^12), or a date-time at
// fixed positions "YYYY-MM-DD hh:mm:ss" (separators not examined, the rest ignored, read as UTC).
std::optional<int64_t> parse_epg_timestamp(const std::optional<std::string>& text);
// Stable sort by start time; programmes without a usable start come first.
void sort_by_start(std::vector<LiveEpgProgramDto>& programs);

struct NowNext {
    std::optional<LiveEpgProgramDto> now;
    std::optional<LiveEpgProgramDto> next;
};
// The programme on air at `now` (or the first upcoming one, or else the first one of unknown
// start that has not ended) and the first one after it in the list that has not ended;
// neither when every programme has ended.
NowNext pick_now_next(const std::vector<LiveEpgProgramDto>& programs, int64_t now);

// The current time in whole Unix seconds (0 before 1970).
int64_t current_unix_time();

}  // namespace brivanta::live
