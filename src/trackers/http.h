// Requests to the Trakt and Simkl APIs through the shared HTTP client (its User-Agent and time
// limit apply; nothing here sets its own). Paths are relative to each API base of the
// endpoints record, without a leading "/".
//
// Headers: Trakt "trakt-api-version: 2", "trakt-api-key: {client id}", "Authorization: Bearer
// {token}"; Simkl "simkl-api-key: {client id}", "Authorization: Bearer {token}"; a POST adds
// "Content-Type: application/json". A Simkl URL carries the query
// "client_id={id}&app-name=brivanta&app-version=128" after "?" (or "&" when the path has a query
// already), the client id percent-encoded. No client secret ever goes into a URL.
//
// Texts: "Could not reach Trakt." / "Could not reach Simkl." for a request that could not be
// completed (a header value the client refuses included), "Trakt request failed (HTTP {code
// reason})", "Simkl request failed (HTTP {code reason}) path={path}", "Trakt response was not
// valid." / "Simkl response was not valid." for a body that is not JSON, "Could not read Trakt's
// answer" for a page of a paged read that is not a JSON list. A Simkl request with a
// blank client id fails with "Simkl app credentials are not on this device." and sends nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cloud/client.h"
#include "cloud/request.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::trackers {

inline constexpr std::string_view kCouldNotReachTrakt = "Could not reach Trakt.";
inline constexpr std::string_view kCouldNotReachSimkl = "Could not reach Simkl.";
inline constexpr std::string_view kTraktReplyInvalid = "Trakt response was not valid.";
inline constexpr std::string_view kSimklReplyInvalid = "Simkl response was not valid.";
inline constexpr std::string_view kTraktAnswerUnreadable = "Could not read Trakt's answer";
inline constexpr std::string_view kSimklIdMissing = "Simkl app credentials are not on this device.";

// At most this many pages of this many elements are read by `trakt_get_paged`.
inline constexpr int kTraktMaxPages = 10;
inline constexpr int kTraktPageLimit = 100;

// "Trakt request failed (HTTP 409 Conflict)".
std::string trakt_status_error(long status);
// "Simkl request failed (HTTP 404 Not Found) path=sync/history".
std::string simkl_status_error(long status, std::string_view path);

// The Trakt header set (without Content-Type).
cloud::Headers trakt_headers(const std::string& client_id, const std::string& access_token);

// The Simkl URL of `path` with its client query.
std::string simkl_url(std::string_view path, std::string_view client_id);

// Sends one tracker request; a header value the client would refuse, or a transport failure,
// gives `unreachable`.
Result<net::HttpResponse> send_tracker_request(const cloud::CloudClient& cloud, std::string method,
                                               std::string url, cloud::Headers headers, std::string body,
                                               std::string_view unreachable);

// JSON POSTs; any 2xx is success and the body is not read.
Status trakt_post(const cloud::CloudClient& cloud, const std::string& client_id, const std::string& access_token,
                  std::string_view path, const json& body);
Status simkl_post(const cloud::CloudClient& cloud, const std::string& client_id, const std::string& access_token,
                  std::string_view path, const json& body);

// Pages of "{path}?page={n}&limit=100", n from 1: the elements of every array page in order.
// Reading goes on while a page gave 100 elements, up to page 10 or the page count of a valid
// "x-pagination-page-count" header. A page that is not a JSON array fails the whole read
// (`kTraktAnswerUnreadable`), as a refused one does.
Result<std::vector<json>> trakt_get_paged(const cloud::CloudClient& cloud, const std::string& client_id,
                                          const std::string& access_token, std::string_view path);

// One GET each; any JSON value (null too) is a success.
Result<json> trakt_get(const cloud::CloudClient& cloud, const std::string& client_id,
                       const std::string& access_token, std::string_view path);
Result<json> simkl_get(const cloud::CloudClient& cloud, const std::string& client_id,
                       const std::string& access_token, std::string_view path);

}  // namespace brivanta::trackers
