// The cloud request routines the account code calls: the API bases and the path builder
// (every id percent-encoded as one segment, an empty id refused), the authorised header set,
// the response envelope with its checks and texts, the token reply and its merge into the
// session, account information, account profiles with the PIN proof, watched marks, and the
// stored access token.
//
// These live in `cloud::calls` for now: the cloud-client work provides the same routines under
// the same names in `cloud`, and this module gives way to it when it lands.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cloud/client.h"
#include "cloud/vault.h"
#include "core/json.h"
#include "core/result.h"
#include "net/http_client.h"

namespace brivanta::cloud::calls {

using Headers = std::vector<std::pair<std::string, std::string>>;

// ---- bases and paths ----------------------------------------------------------------------

enum class Base { Account, V2, V1 };

// The origin of the cloud service: the build setting, or "cloud" of the JSON file named by
// BRIVANTA_ENDPOINTS (tests point it at a loopback fake).
std::string cloud_origin();
// The base followed by each segment, percent-encoded; fails with "Empty id in a cloud path"
// when a segment is empty.
Result<std::string> endpoint(Base base, std::initializer_list<std::string_view> segments);

// ---- headers and envelope -----------------------------------------------------------------

// Authorization "Bearer {}", Content-Type, and "Version: 128" on request;
// "failed to parse header value" for a control character in the token.
Result<Headers> cloud_headers(const std::string& token, bool with_version);

struct Envelope {
    bool success = false;
    std::string message;
    std::optional<json> data;  // absent or null: none
};
// The strict envelope reader; fails with the reader's description.
Result<Envelope> parse_envelope(std::string_view body);

// "404 Not Found", or "599 <unknown status code>".
std::string http_status_text(long status);
// The body as UTF-8, invalid sequences replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The untyped envelope check ("HTTP {}: {}", "Bad envelope: {}; body={}", the message or
// "Cloud request failed").
Status expect_cloud_success(const net::HttpResponse& response);
// The same check handing back the data (none when absent or null).
Result<std::optional<json>> read_cloud_json(const net::HttpResponse& response);

// ---- token replies ------------------------------------------------------------------------

struct AccessTokenData {
    std::string access_token;
    std::optional<std::string> refresh_token;
    std::optional<int64_t> expires_in;
    std::optional<std::string> token_type;
    std::optional<std::string> profile_id;
};
Result<AccessTokenData> read_token_response(const net::HttpResponse& response);
void apply_access_token(StoredSession& session, const AccessTokenData& token);

// ---- account ------------------------------------------------------------------------------

struct AccountInfoData {
    std::optional<int64_t> id;
    std::optional<std::string> email;
    std::optional<std::string> display_name;
};
Result<AccountInfoData> fetch_account_information(const CloudClient& cloud, const std::string& access_token);

struct AccountProfile {
    std::string profile_id;
    std::string profile_name = "Profile";
    bool is_kid_profile = false;
    bool is_default = false;
    bool pin_enabled = false;
    std::optional<std::string> language;
    std::optional<std::string> avatar_id;
};
Result<std::vector<AccountProfile>> fetch_profiles(const CloudClient& cloud, const std::string& access_token);
ordered_json serialize_account_profiles(const std::vector<AccountProfile>& profiles);
Result<std::string> verify_profile_pin(const CloudClient& cloud, const std::string& access_token,
                                       const std::string& profile_id, const std::string& pin,
                                       const std::string& device_id);
Result<Headers> pin_token_headers(const std::string& access_token, const std::optional<std::string>& pin_token);

// ---- watch state --------------------------------------------------------------------------

// POST {v1}/{path} with {"episode","ids":{"imdb","tmdb"},"season","type"}.
Status post_meta_watched(const CloudClient& cloud, const std::string& access_token, const std::string& path,
                         const std::string& media_type, const std::string& tmdb,
                         const std::optional<std::string>& imdb, std::optional<int32_t> season,
                         std::optional<int32_t> episode);

// ---- stored token -------------------------------------------------------------------------

// The stored access token; nullopt when absent or empty.
Result<std::optional<std::string>> session_access_token();
// The stored access token, "Not signed in" when absent or empty.
Result<std::string> require_access_token();

}  // namespace brivanta::cloud::calls
