#include "live/guide_rules.h"

#include <algorithm>
#include <chrono>

#include "core/text.h"
#include "iptv/records.h"

namespace brivanta::live {

std::optional<int64_t> parse_live_channel_id(std::string_view id) {
    constexpr std::string_view head = "live:";
    if (!id.starts_with(head)) return std::nullopt;
    std::string_view rest = id.substr(head.size());
    size_t second = rest.find(':');
    if (second == std::string_view::npos) return std::nullopt;
    std::string_view stream = rest.substr(second + 1);
    stream = stream.substr(0, stream.find(':'));
    return parse_decimal_i64(stream);
}

bool is_m3u_playlist_type(std::string_view type) {
    return iptv::is_generic_m3u(type) || (type.size() == 9 && ascii_lower(type) == "m3u_local");
}

bool is_m3u_channel_id(std::string_view id) { return id.starts_with("live:m3u:"); }

bool has_m3u_channel_id(const std::vector<std::string>& ids) {
    return std::any_of(ids.begin(), ids.end(), [](const std::string& id) { return is_m3u_channel_id(id); });
}

std::optional<int64_t> days_from_civil(int32_t year, int32_t month, int32_t day) {
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t mp = month > 2 ? month - 3 : month + 9;
    int64_t doy = (153 * mp + 2) / 5 + day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

namespace {

bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Which leading sign a field at fixed positions may carry: the year either, the others "+".
enum class FieldSign { PlusOnly, PlusOrMinus };

// A field at fixed positions: digits, or a leading sign that `signs` allows then digits.
std::optional<int32_t> fixed_field(std::string_view text, FieldSign signs = FieldSign::PlusOnly) {
    int32_t sign = 1;
    size_t i = 0;
    if (text[0] == '+' || (signs == FieldSign::PlusOrMinus && text[0] == '-')) {
        sign = text[0] == '-' ? -1 : 1;
        i = 1;
    }
    if (i == text.size()) return std::nullopt;
    int32_t value = 0;
    for (; i < text.size(); ++i) {
        if (!ascii_digit(text[i])) return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return sign * value;
}

}  // namespace

std::optional<int64_t> parse_epg_timestamp(const std::optional<std::string>& raw) {
    if (!raw) return std::nullopt;
    std::string text(trim_space(to_valid_utf8(*raw)));
    if (text.empty()) return std::nullopt;
    if (auto whole = parse_decimal_i64(text)) return *whole > 1'000'000'000'000 ? *whole / 1000 : *whole;
    std::replace(text.begin(), text.end(), ' ', 'T');
    if (text.size() < 19) return std::nullopt;
    std::string_view v(text);
    auto year = fixed_field(v.substr(0, 4), FieldSign::PlusOrMinus);
    auto month = fixed_field(v.substr(5, 2));
    auto day = fixed_field(v.substr(8, 2));
    auto hour = fixed_field(v.substr(11, 2));
    auto minute = fixed_field(v.substr(14, 2));
    auto second = fixed_field(v.substr(17, 2));
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    auto days = days_from_civil(*year, *month, *day);
    if (!days) return std::nullopt;
    return *days * 86400 + int64_t{*hour} * 3600 + int64_t{*minute} * 60 + *second;
}

void sort_by_start(std::vector<LiveEpgProgramDto>& programs) {
    std::vector<std::pair<std::optional<int64_t>, LiveEpgProgramDto>> keyed;
    keyed.reserve(programs.size());
    for (auto& p : programs) keyed.emplace_back(parse_epg_timestamp(p.start), std::move(p));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    programs.clear();
    for (auto& k : keyed) programs.push_back(std::move(k.second));
}

NowNext pick_now_next(const std::vector<LiveEpgProgramDto>& programs, int64_t now) {
    NowNext out;
    if (programs.empty()) return out;
    std::vector<std::optional<int64_t>> starts;
    starts.reserve(programs.size());
    for (const auto& p : programs) starts.push_back(parse_epg_timestamp(p.start));
    std::optional<size_t> current;
    for (size_t i = 0; i < programs.size() && !current; ++i) {
        if (!starts[i] || *starts[i] > now) continue;
        if (auto end = parse_epg_timestamp(programs[i].end)) {
            if (now < *end) current = i;
        } else if (i + 1 == programs.size() || !starts[i + 1] || now < *starts[i + 1]) {
            current = i;
        }
    }
    for (size_t i = 0; i < programs.size() && !current; ++i)
        if (starts[i] && *starts[i] >= now) current = i;
    // Nothing on air and nothing to come: every timed programme has ended, and an ended
    // programme is never shown as the current one. Only a programme whose start is unknown
    // and which has not ended by its own end may still stand in.
    for (size_t i = 0; i < programs.size() && !current; ++i) {
        if (starts[i]) continue;
        auto end = parse_epg_timestamp(programs[i].end);
        if (!end || now < *end) current = i;
    }
    if (!current) return out;
    out.now = programs[*current];
    // The next programme is the first after the current one that has not ended by its own
    // end: an overlapping listing, or a timed one after a stand-in, may be long over.
    for (size_t i = *current + 1; i < programs.size(); ++i) {
        auto end = parse_epg_timestamp(programs[i].end);
        if (end && *end <= now) continue;
        out.next = programs[i];
        break;
    }
    return out;
}

int64_t current_unix_time() {
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return std::max<int64_t>(0, secs.count());
}

}  // namespace brivanta::live
