// What every debrid flow is built from: the records a flow works with (the torrent request,
// the account's resolver row, a candidate file, the result), the pacing of the flows that
// poll (a clock and a sleeper that tests replace), and the shared steps: info-hash and
// magnet handling, the one provider request with its error texts and key masking, the file
// choice, the link check and two small readers.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "streams/info_hash.h"
#include "core/json.h"
#include "core/result.h"
#include "net/http_client.h"

namespace brivanta::debrid {

// ---- records -----------------------------------------------------------------------------

// The torrent the page wants played.
struct DebridResolveRequest {
    std::string info_hash;  // bare hash or magnet URI, as sent
    std::optional<uint64_t> file_idx;
    std::optional<std::string> file_name;
    std::optional<std::string> title;
    std::vector<std::string> trackers;
};

// One active debrid account row of the signed-in account.
struct ActiveResolver {
    std::string name;
    std::string api_key;
    int64_t id = 0;
    bool add_to_cloud = true;
};

// One candidate file of a torrent or transfer, in the provider's order.
struct ProviderFile {
    std::string name;
    std::string id;
    int64_t size = 0;
};

struct DebridResolveResult {
    std::string play_url;
    std::string resolver;
    std::string file_name;
    std::optional<int64_t> torrent_id;
    std::optional<int64_t> file_id;
    bool cached = false;
};

// The answer record in its field order.
ordered_json to_json(const DebridResolveResult& result);

// ---- pacing ------------------------------------------------------------------------------

// The monotonic clock and the pause of the polling flows. The system one sleeps; tests hand
// in one whose pause only moves its clock.
class Pacer {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~Pacer() = default;
    virtual Clock::time_point now() = 0;
    virtual void pause(std::chrono::milliseconds length) = 0;
};

Pacer& system_pacer();

inline constexpr std::chrono::milliseconds kPollDeadline{45000};
inline constexpr std::chrono::milliseconds kPollPause{1500};

// The deadline of one polling flow, set when the provider accepted the torrent.
class PollDeadline {
public:
    explicit PollDeadline(Pacer& pacer) : pacer_(pacer), deadline_(pacer.now() + kPollDeadline) {}
    // After a status read that was neither ready nor failed: true when the deadline has come
    // (the flow then fails with its time-out text); otherwise waits one pause and gives false.
    bool expired_or_wait();

private:
    Pacer& pacer_;
    Pacer::Clock::time_point deadline_;
};

// What one provider flow receives.
struct ProviderJob {
    std::string provider;  // canonical provider id
    std::shared_ptr<net::HttpClient> http;
    std::string access_token;  // the cloud session's, for flows that write back to the account
    ActiveResolver resolver;
    std::string info_hash;  // canonical
    DebridResolveRequest request;
    std::string magnet;
    Pacer* pacer = nullptr;

    Pacer& pace() const { return pacer ? *pacer : system_pacer(); }
};

// ---- hashes and magnets ------------------------------------------------------------------

// The info hash of a bare hash or magnet URI is the sources' reader: streams::normalize_info_hash.
using streams::normalize_info_hash;

// "magnet:?xt=urn:btih:{hash}" with "&dn=" (non-empty title) and one "&tr=" per non-blank
// tracker, values percent-encoded.
std::string build_magnet_uri(std::string_view hash, const std::optional<std::string>& title,
                             const std::vector<std::string>& trackers);

// Every byte but A-Z a-z 0-9 "-" "." "_" "~" as "%XX".
std::string percent_encode_component(std::string_view text);

// ---- provider requests -------------------------------------------------------------------

inline constexpr std::string_view kMask = "••••";

// Every occurrence of `key` (and of its percent-encoded form) replaced by "••••" when the key
// is longer than 7 bytes.
std::string mask_key(std::string text, std::string_view key);

// A text of at most `budget` bytes at a character boundary, "…" appended when cut.
std::string clip_debrid_text(std::string_view text, size_t budget);

// A request to a provider: a header value with a control byte fails with "failed to parse
// header value" before anything is sent. Then, with every quoted text masked by `key`:
//   transport failure           the client's text
//   empty body                  null for 2xx, else "{label} HTTP {status}"
//   body not JSON               "{label} HTTP {status}: {body, masked then cut to 160 bytes}"
//   status outside 200-299      "{label} HTTP {status}: {provider_error_message or cut body}"
//   body past its limit         "{label} answer is larger than {limit}"
// The status reads "404 Not Found".
Result<json> provider_request(const net::HttpClient& http, const net::HttpRequest& request, std::string_view label,
                              std::string_view key);

// The reading half of `provider_request`, for a flow that sends by itself.
Result<json> read_provider_reply(const net::HttpResponse& response, std::string_view label, std::string_view key);

// "failed to parse header value" when `value` holds a control byte (below 32 but tab, or 127).
Status check_header_values(std::string_view value);

// The error text inside a provider's JSON answer: the first of "error_description",
// "detail", "message", "error" holding a non-empty text, or an object with a text "message".
std::optional<std::string> provider_error_message(const json& value);

// Request helpers: "Authorization: Bearer {key}"; a bare request of `method` whose answer is
// held to 8 MB ("Debrid answer is larger than 8 MB", room for the longest torrent and file
// lists), which the builders of a form body, a JSON body and query pairs start from.
std::pair<std::string, std::string> bearer(std::string_view key);
net::HttpRequest debrid_request(std::string method, std::string url);
net::HttpRequest form_post(std::string url, const std::vector<std::pair<std::string, std::string>>& fields);
net::HttpRequest json_post(std::string url, const json& body);
net::HttpRequest get_with_query(std::string url, const std::vector<std::pair<std::string, std::string>>& query);

// ---- files and results -------------------------------------------------------------------

// By position when `file_idx` is below the count, else the first file whose id is its
// decimal; then the first name holding the trimmed, lower-cased `file_name`; else the largest
// video file (equal sizes: the later), or the largest file. Empty list: "Provider returned no
// files".
Result<ProviderFile> pick_torrent_file(const std::vector<ProviderFile>& files, std::optional<uint64_t> file_idx,
                                       const std::optional<std::string>& file_name);

bool is_video_file(std::string_view name, const std::optional<std::string>& mimetype);

// The result with the trimmed link, which must begin "http://" or "https://"; otherwise
// "{provider} returned a non-HTTP link".
Result<DebridResolveResult> debrid_result(std::string_view provider, std::string_view link, std::string file_name,
                                          bool cached, std::optional<int64_t> torrent_id);

// An integer, or a text of an optional sign and digits within the signed 64-bit range; 0
// for everything else, an absent value (nullptr) included.
int64_t json_int_or_zero(const json* value);

// A link value: a text longer than 3 bytes beginning with "http" (exact case), tested and
// given trimmed of white space when `trim` is set, else as it is.
std::optional<std::string> usable_link(const json* value, bool trim);

// The value at a path of object keys and array positions ("0", "1", ...), or nullptr.
const json* json_at(const json& value, std::initializer_list<std::string_view> path);

// The member's text, else `fallback` (also when the member is absent or not a text).
std::string text_or(const json* value, std::string_view fallback);

}  // namespace brivanta::debrid
