/*
 * Builds one guide request, sends it and turns the panel's answer into programmes. Transport,
 * status and JSON faults fail the whole call, while a listing without a usable title is dropped
 * alone and the rest are kept. Titles and descriptions go through the same base64 guess, and times
 * are passed on as text. Sorting comes last, once the whole list is gathered.
 */
#include "live/short_guide.h"

#include <algorithm>
#include <chrono>

#include "core/base64.h"
#include "cloud/envelope.h"
#include "core/text.h"
#include "live/guide_rules.h"
#include "net/http_status.h"
#include "net/url.h"

namespace brivanta::live {

std::string decode_base64_text(std::string_view text) {
    std::string trimmed(trim_space(to_valid_utf8(text)));
    // Nothing marks a text as encoded, so the decoded bytes must prove themselves. "TmV3cw=="
    // decodes to "News" and is replaced. A plain "News" is also well-formed base64, but its bytes
    // 35 EC 2C are not UTF-8, so it stays as it is.
    if (auto bytes = base64_decode(trimmed); bytes && is_valid_utf8(*bytes)) {
        std::string decoded(trim_space(*bytes));
        if (!decoded.empty()) return decoded;
    }
    return trimmed;
}

namespace {

std::optional<std::string> time_text(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) {
        // Without this check the signed read below would wrap: 9223372036854775808 would come out
        // as a negative time.
        if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX)) return std::nullopt;
        return std::to_string(value.get<int64_t>());
    }
    return std::nullopt;
}

// The value under the first present key of `keys`.
std::optional<std::string> first_time(const json& listing, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        auto it = listing.find(key);
        // The first key present decides, even when its value gives no text: with "end" null and
        // "stop" filled, the result is none and "stop" is not tried.
        if (it != listing.end()) return time_text(*it);
    }
    return std::nullopt;
}

// A panel writes "start"/"end" in its own zone, which nothing in the answer names, while
// "start_timestamp"/"stop_timestamp" are Unix times; so a timestamp that reads as a time
// wins, and the texts stand in only without one.
std::optional<std::string> listing_time(const json& listing, const char* timestamp_key,
                                        std::initializer_list<const char*> text_keys) {
    if (auto it = listing.find(timestamp_key); it != listing.end()) {
        auto stamp = time_text(*it);
        if (parse_epg_timestamp(stamp)) return stamp;
    }
    return first_time(listing, text_keys);
}

}  // namespace

std::optional<iptv::LiveEpgProgramDto> parse_short_epg_listing(const json& listing) {
    if (!listing.is_object()) return std::nullopt;
    auto title_it = listing.find("title");
    std::string title = title_it != listing.end() && title_it->is_string() ? title_it->get<std::string>() : "";
    if (trim_space(to_valid_utf8(title)).empty()) return std::nullopt;
    iptv::LiveEpgProgramDto program;
    program.title = decode_base64_text(title);
    if (program.title.empty()) return std::nullopt;
    program.start = listing_time(listing, "start_timestamp", {"start"});
    program.end = listing_time(listing, "stop_timestamp", {"end", "stop"});
    auto desc = listing.find("description");
    if (desc != listing.end() && desc->is_string()) {
        std::string text = decode_base64_text(desc->get<std::string>());
        if (!text.empty()) program.description = std::move(text);
    }
    return program;
}

std::string short_epg_url(const iptv::PlaylistSource& source, int64_t stream_id, int32_t limit) {
    limit = std::clamp(limit, 1, 12);
    std::string base = source.base_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    // Encoding keeps a "&" or "#" inside the username or password from ending its parameter early.
    return base + "/player_api.php?username=" + net::percent_encode(source.username) +
           "&password=" + net::percent_encode(source.password) + "&action=get_short_epg&stream_id=" +
           std::to_string(stream_id) + "&limit=" + std::to_string(limit);
}

Result<std::vector<iptv::LiveEpgProgramDto>> fetch_short_epg(const net::HttpClient& http,
                                                              const iptv::PlaylistSource& source,
                                                              int64_t stream_id, int32_t limit,
                                                              std::shared_ptr<net::BodyBudget> shared) {
    net::HttpRequest request;
    request.url = short_epg_url(source, stream_id, limit);
    request.timeout = std::chrono::seconds(20);
    // Twelve listings take a few kilobytes.
    request.max_body_bytes = size_t{1} << 20;
    request.body_name = "Short guide answer";
    request.shared_budget = std::move(shared);
    BRV_TRY(net::HttpResponse response, http.send(request));
    // The status is checked before parsing, so an HTML error page is reported by its status and
    // opening text, not as a JSON fault.
    if (response.status < 200 || response.status > 299)
        return fail("get_short_epg HTTP " + net::http_status_text(response.status) + ": " +
                    cut_text(to_valid_utf8(response.body), 160));
    // Nesting, numbers out of range and every other fault become one positioned sentence.
    BRV_TRY(json answer, cloud::parse_cloud_json(response.body));
    // Points into `answer`, which must stay alive and unchanged until the loop below is done. It
    // stays null for an object without an "epg_listings" array or for a bare value, and the call
    // then succeeds with no programmes.
    const json* listings = nullptr;
    if (answer.is_array()) listings = &answer;
    else if (answer.is_object()) {
        auto it = answer.find("epg_listings");
        if (it != answer.end() && it->is_array()) listings = &*it;
    }
    std::vector<iptv::LiveEpgProgramDto> programs;
    if (listings)
        for (const auto& listing : *listings)
            if (auto program = parse_short_epg_listing(listing)) programs.push_back(std::move(*program));
    sort_by_start(programs);
    return programs;
}

}  // namespace brivanta::live
