#include "library/watched.h"

#include "core/result.h"
#include "cloud/endpoints.h"
#include "cloud/envelope.h"
#include "cloud/request.h"
#include "core/text.h"

namespace brivanta::library {

namespace {

constexpr int64_t kSecondsLimit = 1'000'000'000'000;  // 10^12

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// `count` digits at `at`, or none.
std::optional<int> digits(std::string_view s, size_t at, size_t count) {
    if (at + count > s.size()) return std::nullopt;
    int v = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (!is_digit(s[i])) return std::nullopt;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar (month 1-12; a
// day past the month's end runs on into the next month).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + (d - 1);
}

std::optional<int64_t> date_time_millis(std::string_view s) {
    if (s.size() < 19) return std::nullopt;
    std::optional<int> year;
    if (s[0] == '+' || s[0] == '-') {
        auto y = digits(s, 1, 3);
        if (y) year = s[0] == '-' ? -*y : *y;
    } else {
        year = digits(s, 0, 4);
    }
    auto month = digits(s, 5, 2), day = digits(s, 8, 2);
    auto hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
    if (!year || s[4] != '-' || !month || s[7] != '-' || !day || (s[10] != 'T' && s[10] != ' ') || !hour ||
        s[13] != ':' || !minute || s[16] != ':' || !second)
        return std::nullopt;
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    size_t i = 19;
    int64_t millis = 0;
    if (i < s.size() && s[i] == '.') {
        size_t start = ++i;
        while (i < s.size() && is_digit(s[i])) ++i;
        if (i == start) return std::nullopt;
        for (size_t k = 0; k < 3; ++k) millis = millis * 10 + (start + k < i ? s[start + k] - '0' : 0);
    }
    int64_t offset_minutes = 0;
    std::string_view zone = s.substr(i);
    if (zone == "Z" || zone == "z" || zone.empty()) {
    } else if (zone[0] == '+' || zone[0] == '-') {
        std::optional<int> zh = digits(zone, 1, 2), zm = 0;
        if (zone.size() == 3) {
        } else if (zone.size() == 5) {
            zm = digits(zone, 3, 2);
        } else if (zone.size() == 6 && zone[3] == ':') {
            zm = digits(zone, 4, 2);
        } else {
            return std::nullopt;
        }
        if (!zh || !zm || *zh > 23 || *zm > 59) return std::nullopt;
        offset_minutes = (*zh * 60 + *zm) * (zone[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    int64_t days = days_from_civil(*year, *month, *day);
    int64_t total;
    int64_t clock = ((*hour * 60 + *minute) * 60 + *second) * 1000 + millis - offset_minutes * 60'000;
    if (__builtin_mul_overflow(days, int64_t{86'400'000}, &total) || __builtin_add_overflow(total, clock, &total))
        return std::nullopt;
    return total;
}

std::optional<int64_t> time_of(const json& v) {
    if (v.is_number_unsigned()) {
        uint64_t u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        int64_t t = static_cast<int64_t>(u);
        return t < kSecondsLimit ? t * 1000 : t;
    }
    if (v.is_number_integer()) {
        int64_t t = v.get<int64_t>();
        return (t > -kSecondsLimit && t < kSecondsLimit) ? t * 1000 : t;
    }
    if (!v.is_string()) return std::nullopt;
    const std::string& raw = v.get_ref<const std::string&>();
    std::string_view s = trim_space(raw);
    if (s.empty()) return std::nullopt;
    bool all_digits = true;
    for (char c : s) all_digits = all_digits && is_digit(c);
    if (!all_digits) return date_time_millis(s);
    int64_t n = 0;
    for (char c : s)
        if (__builtin_mul_overflow(n, int64_t{10}, &n) || __builtin_add_overflow(n, int64_t{c - '0'}, &n))
            return std::nullopt;
    return s.size() > 12 ? n : n * 1000;
}

}  // namespace

Status post_meta_watched(const cloud::CloudClient& cloud, const std::string& access_token, std::string_view path,
                         const std::string& media_type, const std::string& tmdb,
                         const std::optional<std::string>& imdb, std::optional<int32_t> season,
                         std::optional<int32_t> episode) {
    json ids = {{"tmdb", tmdb}};
    if (imdb && !imdb->empty()) ids["imdb"] = *imdb;
    json body = {{"ids", ids}, {"type", media_type}};
    if (season) body["season"] = *season;
    if (episode) body["episode"] = *episode;
    BRV_TRY(cloud::Headers headers, cloud::cloud_headers(access_token, false));
    BRV_TRY(auto response, cloud::send_cloud(cloud, "POST", cloud::endpoints().cloud_v1 + "/" + std::string(path), headers,
                                      body.dump(-1, ' ', false, json::error_handler_t::replace)));
    return cloud::expect_cloud_success(response);
}

Result<json> fetch_meta_watched(const cloud::CloudClient& cloud, const std::string& access_token) {
    BRV_TRY(cloud::Headers headers, cloud::cloud_headers(access_token, false));
    BRV_TRY(auto response, cloud::send_cloud(cloud, "GET", cloud::endpoints().cloud_v1 + "/meta/watched", headers));
    std::string body = cloud::response_text(response);
    if (response.status < 200 || response.status > 299) return cloud::cloud_status_failure(response.status, body);
    auto value = cloud::parse_cloud_json(body);
    if (!value) return fail(cloud::bad_envelope_text(value.error(), body));
    if (value->is_array()) return std::move(*value);
    if (value->is_object() && !value->empty()) {
        auto success = value->find("success");
        if (success != value->end() && success->is_boolean() && success->get<bool>()) {
            auto data = value->find("data");
            return data == value->end() ? json::array() : *data;
        }
        auto message = value->find("message");
        if (message != value->end() && message->is_string() && !message->get_ref<const std::string&>().empty()) {
            cloud::note_cloud_refusal(0, message->get_ref<const std::string&>());
            return fail(message->get<std::string>());
        }
    }
    cloud::note_cloud_refusal(0, cloud::kCloudRequestFailed);
    return fail(std::string(cloud::kCloudRequestFailed));
}

Result<std::vector<json>> fetch_playback_histories(const cloud::CloudClient& cloud, const std::string& access_token) {
    BRV_TRY(cloud::Headers headers, cloud::cloud_headers(access_token, false));
    BRV_TRY(auto response, cloud::send_cloud(cloud, "GET", cloud::endpoints().cloud_v2 + "/account/playback/histories", headers));
    std::string body = cloud::response_text(response);
    if (response.status < 200 || response.status > 299) return cloud::cloud_status_failure(response.status, body);
    auto envelope = cloud::parse_envelope(body);
    if (!envelope) return fail("Bad envelope: " + envelope.error());
    if (!envelope->success) return fail(cloud::cloud_refusal_text(*envelope, "Histories request failed"));
    std::vector<json> items;
    if (envelope->data && envelope->data->is_array())
        for (auto& item : *envelope->data) items.push_back(std::move(item));
    return items;
}

std::optional<int64_t> history_item_timestamp(const json& item) {
    if (!item.is_object() || item.empty()) return std::nullopt;
    for (const char* key : {"last_update", "lastUpdate", "last_updated", "updated_at", "paused_at", "last_watched_at"}) {
        auto it = item.find(key);
        if (it == item.end()) continue;
        if (auto t = time_of(*it)) return t;
    }
    return std::nullopt;
}

}  // namespace brivanta::library
