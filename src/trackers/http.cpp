/*
 * Turns a tracker call into HTTP requests and their outcome into a result or an error text. The
 * post and get functions build headers and URL, pass them to send_tracker_request, fail on a
 * status outside 200 to 299 and, for a read, parse the body. The order matters: an error reply is
 * reported by its status, and its body is not parsed as an answer. No state is kept between calls;
 * client id and access token come in with each one.
 */
#include "trackers/http.h"

#include <limits>
#include <optional>

#include "core/result.h"
#include "core/identity.h"
#include "cloud/endpoints.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "net/http_status.h"
#include "net/url.h"

namespace brivanta::trackers {

namespace {

bool is_success(long status) { return status >= 200 && status <= 299; }

cloud::Headers simkl_headers(const std::string& client_id, const std::string& access_token) {
    return {{"simkl-api-key", client_id}, {"Authorization", "Bearer " + access_token}};
}

// A page count is only taken from a header of visible ASCII: an optional "+" and digits that
// fit an unsigned 32-bit number.
std::optional<uint32_t> page_count(const net::HttpResponse& response) {
    auto value = response.header("x-pagination-page-count");
    if (!value) return std::nullopt;
    for (unsigned char c : *value)
        if (c < 0x21 || c > 0x7e) return std::nullopt;
    std::string_view digits = *value;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    // An empty value or a lone "+" has no digits and must not be read as 0, which would end a
    // paged read after its first page.
    if (digits.empty()) return std::nullopt;
    uint64_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<uint64_t>(c - '0');
        // Checked after every digit, so n is at most 4294967295 before the next step and n * 10 +
        // 9 cannot overflow 64 bits. "4294967296" gives none, "+12" gives 12.
        if (n > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    }
    return static_cast<uint32_t>(n);
}

Result<json> read_json_reply(const net::HttpResponse& response, std::string_view invalid) {
    auto value = parse_remote_json(response.body);
    if (!value) return fail(std::string(invalid));
    return std::move(*value);
}

}  // namespace

std::string trakt_status_error(long status) {
    return "Trakt request failed (HTTP " + net::http_status_text(status) + ")";
}

std::string simkl_status_error(long status, std::string_view path) {
    // The path is the one the caller gave, not the full URL, so the client id in the query stays
    // out of the text.
    return "Simkl request failed (HTTP " + net::http_status_text(status) + ") path=" + std::string(path);
}

cloud::Headers trakt_headers(const std::string& client_id, const std::string& access_token) {
    return {{"trakt-api-version", "2"}, {"trakt-api-key", client_id}, {"Authorization", "Bearer " + access_token}};
}

std::string simkl_url(std::string_view path, std::string_view client_id) {
    std::string url = cloud::endpoints().simkl_api_base;
    url += path;
    url += path.find('?') == std::string_view::npos ? '?' : '&';
    // Encoding keeps a character such as "&" in the id from starting another query parameter.
    url += "client_id=" + net::percent_encode(client_id) + "&app-name=brivanta&app-version=" +
           std::to_string(kBuildNumber);
    return url;
}

Result<net::HttpResponse> send_tracker_request(const cloud::CloudClient& cloud, std::string method,
                                               std::string url, cloud::Headers headers, std::string body,
                                               std::string_view unreachable) {
    // Checked while the headers are still here, since the call below moves them away. One refused
    // value stops the request before anything is sent.
    for (const auto& header : headers)
        if (!cloud::is_valid_header_value(header.second)) return fail(std::string(unreachable));
    // A tracker's whole library (Simkl's "all items") can run to megabytes.
    auto response = cloud::send_cloud(cloud, std::move(method), std::move(url), std::move(headers), std::move(body),
                                      {size_t{32} << 20, "Tracker answer"});
    // An answer beyond the 32 MiB limit (33554432 bytes) keeps its own error, since the tracker
    // was reached; other failures become `unreachable`. The status is left for the callers to
    // check.
    if (!response && response.error_kind() != ErrorKind::TooLarge) return fail(std::string(unreachable));
    return response;
}

Status trakt_post(const cloud::CloudClient& cloud, const std::string& client_id, const std::string& access_token,
                  std::string_view path, const json& body) {
    auto headers = trakt_headers(client_id, access_token);
    headers.emplace_back("Content-Type", "application/json");
    BRV_TRY(auto response, send_tracker_request(cloud, "POST", cloud::endpoints().trakt_api_base + std::string(path),
                                                std::move(headers), body.dump(), kCouldNotReachTrakt));
    if (!is_success(response.status)) return fail(trakt_status_error(response.status));
    return {};
}

Status simkl_post(const cloud::CloudClient& cloud, const std::string& client_id, const std::string& access_token,
                  std::string_view path, const json& body) {
    // Tested before the URL is built, because the id goes into both the query and a header.
    if (trim_space(client_id).empty()) return fail(std::string(kSimklIdMissing));
    auto headers = simkl_headers(client_id, access_token);
    headers.emplace_back("Content-Type", "application/json");
    BRV_TRY(auto response, send_tracker_request(cloud, "POST", simkl_url(path, client_id), std::move(headers),
                                                body.dump(), kCouldNotReachSimkl));
    if (!is_success(response.status)) return fail(simkl_status_error(response.status, path));
    return {};
}

// A list of 250 elements arrives as pages of 100, 100 and 50, and the short page ends the reading.
// A failure on a later page drops what was already read. The path must not hold a query of its
// own, since "?page=" is appended to it directly.
Result<std::vector<json>> trakt_get_paged(const cloud::CloudClient& cloud, const std::string& client_id,
                                          const std::string& access_token, std::string_view path) {
    std::vector<json> elements;
    for (int page = 1; page <= kTraktMaxPages; ++page) {
        std::string url = cloud::endpoints().trakt_api_base + std::string(path) + "?page=" + std::to_string(page) +
                          "&limit=" + std::to_string(kTraktPageLimit);
        BRV_TRY(auto response, send_tracker_request(cloud, "GET", std::move(url), trakt_headers(client_id, access_token),
                                                    {}, kCouldNotReachTrakt));
        if (!is_success(response.status)) return fail(trakt_status_error(response.status));
        auto count = page_count(response);
        // A page that is no list (a proxy's HTML page, a cut or too deeply nested body) is not
        // an empty list: reading on as if it were would make the tracker's list look empty.
        auto value = parse_remote_json(response.body);
        if (!value || !value->is_array()) return fail(std::string(kTraktAnswerUnreadable));
        size_t got = value->size();
        for (auto& element : *value) elements.push_back(std::move(element));
        if (got < static_cast<size_t>(kTraktPageLimit)) break;
        // Saves a request when the last page is full: 200 elements with a page count of 2 end
        // here, while without the header an empty page 3 would be fetched first.
        if (count && static_cast<uint32_t>(page) >= *count) break;
    }
    return elements;
}

// Unlike in trakt_get_paged, the path is used as it stands, so it may carry its own query.
Result<json> trakt_get(const cloud::CloudClient& cloud, const std::string& client_id,
                       const std::string& access_token, std::string_view path) {
    BRV_TRY(auto response, send_tracker_request(cloud, "GET", cloud::endpoints().trakt_api_base + std::string(path),
                                                trakt_headers(client_id, access_token), {}, kCouldNotReachTrakt));
    if (!is_success(response.status)) return fail(trakt_status_error(response.status));
    return read_json_reply(response, kTraktReplyInvalid);
}

Result<json> simkl_get(const cloud::CloudClient& cloud, const std::string& client_id,
                       const std::string& access_token, std::string_view path) {
    if (trim_space(client_id).empty()) return fail(std::string(kSimklIdMissing));
    BRV_TRY(auto response, send_tracker_request(cloud, "GET", simkl_url(path, client_id),
                                                simkl_headers(client_id, access_token), {}, kCouldNotReachSimkl));
    if (!is_success(response.status)) return fail(simkl_status_error(response.status, path));
    return read_json_reply(response, kSimklReplyInvalid);
}

}  // namespace brivanta::trackers
