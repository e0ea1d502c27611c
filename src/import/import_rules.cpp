#include "import/import_rules.h"

#include <algorithm>
#include <limits>

#include "core/text.h"
#include "import/refresh_settings.h"

namespace brivanta::import {

Result<std::string> parse_import_mode(std::string_view text, bool primary) {
    std::string word = ascii_lower(trim_space(text));
    if (word.empty() || word == "auto") return std::string(primary ? "manual_full" : "manual_media");
    if (word == "full") return std::string("manual_full");
    if (word == "media") return std::string("manual_media");
    for (std::string_view mode : {"light", "initial", "manual_full", "manual_media", "channels_only", "scheduled_full",
                                  "scheduled_media"})
        if (word == mode) return word;
    return fail("Unknown import mode '" + word + "'");
}

Result<std::string> bend_import_mode(std::string mode, bool primary) {
    if (primary) return mode;
    if (mode == "light" || mode == "channels_only") return fail("Live refresh is only for Primary");
    if (mode == "initial" || mode == "manual_full") return std::string("manual_media");
    if (mode == "scheduled_full") return std::string("scheduled_media");
    return mode;
}

ImportStages import_stages(std::string_view mode) {
    ImportStages s;
    if (mode == "initial" || mode == "manual_full" || mode == "scheduled_full") {
        s.live = s.catalogs = s.guide = s.full = s.success_mark = true;
    } else if (mode == "manual_media" || mode == "scheduled_media") {
        s.catalogs = s.success_mark = true;
    } else if (mode == "light") {
        s.live_if_empty = s.guide = true;
    } else if (mode == "channels_only") {
        s.live = true;
    }
    return s;
}

std::chrono::milliseconds remaining_import_budget(ImportClock::time_point start, bool channels_ready,
                                                  ImportClock::time_point now) {
    using std::chrono::milliseconds;
    auto left = [&](std::chrono::seconds limit) {
        auto spent = std::chrono::duration_cast<milliseconds>(now - start);
        return std::max(milliseconds(0), milliseconds(limit) - spent);
    };
    milliseconds budget = left(kImportJobLimit);
    if (channels_ready) budget = std::min(budget, left(kChannelsReadyCap));
    return budget;
}

bool names_server_error(std::string_view text) {
    constexpr std::string_view kHttp = "HTTP ";
    for (size_t at = text.find(kHttp); at != std::string_view::npos; at = text.find(kHttp, at + 1)) {
        size_t i = at + kHttp.size();
        // The digit run's value, held at 65536 once it passes 65535 (no status code).
        uint32_t value = 0;
        size_t digits = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
            value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(text[i] - '0'), 65536);
        if (digits > 0 && value >= 500 && value <= 599) return true;
    }
    return false;
}

std::string catalog_failure_message(std::string_view playlist_name, std::string_view error) {
    std::string name(playlist_name);
    std::string lower = ascii_lower(error);
    bool catalog = lower.find("catalog") != std::string::npos;
    auto has = [&](std::string_view part) { return error.find(part) != std::string_view::npos; };
    bool sign_in = lower.find("\"auth\":0") != std::string::npos || lower.find("\"auth\": 0") != std::string::npos ||
                   has("401") || has("403");
    if (sign_in)
        return catalog ? "Could not update the movie catalog for \"" + name +
                             "\". Check the playlist username and password."
                       : "Could not update \"" + name + "\". Check the playlist username and password.";
    if (names_server_error(error))
        return "Could not update \"" + name + "\". The playlist server is unavailable. Try again later.";
    if (has("404")) return "Could not update \"" + name + "\". Check the playlist server address.";
    if (lower.find("timed out") != std::string::npos || lower.find("timeout") != std::string::npos)
        return "Updating \"" + name + "\" took too long. Check the connection and try again.";
    return catalog ? "Could not update the movie catalog for \"" + name + "\"."
                   : "Could not update \"" + name + "\". Try again later.";
}

int64_t import_cooldown_seconds(std::string_view error, uint32_t interval_hours) {
    if (!names_server_error(error)) return 900;
    if (interval_hours == 0) return 315360000;
    return static_cast<int64_t>(interval_hours) * 3600;
}

void record_import_result(int64_t playlist_id, std::string_view error, int64_t now) {
    uint32_t hours = read_refresh_settings_locked(playlist_id).interval_hours;
    int64_t cooldown = import_cooldown_seconds(error, hours);
    int64_t until = now > std::numeric_limits<int64_t>::max() - cooldown ? std::numeric_limits<int64_t>::max()
                                                                          : now + cooldown;
    (void)update_refresh_entry(playlist_id, [&](json& entry) {
        default_interval(entry);
        int64_t stored = 0;
        if (auto it = entry.find("cooldownUntil"); it != entry.end()) {
            if (it->is_number_integer() && !it->is_number_unsigned() && it->get<int64_t>() > 0)
                stored = it->get<int64_t>();
            else if (it->is_number_unsigned() &&
                     it->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                stored = static_cast<int64_t>(it->get<uint64_t>());
        }
        if (until > stored) entry["cooldownUntil"] = until;
    });
}

}  // namespace brivanta::import
