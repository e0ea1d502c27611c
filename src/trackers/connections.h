// The profile's tracker connection, kept by the cloud service as the account's "metadatas"
// rows (tracker name, tokens, active flag): reading and writing a row, choosing the connection
// the sync and the push work with, discarding a profile's queue when it has none, the short
// safe error texts of the metadatas endpoint, and renewing an expired Trakt access token.
//
// Trakt's refresh tokens are single-use: a renewed pair is stored in the account before it is
// used. When that store fails, the pair is kept in this process, used by this run, and stored
// again by the next call of `tracker_connections`, which prefers it over the row's stale
// tokens; so a failed store never strands the connection with a spent refresh token.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cloud/client.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::trackers {

inline constexpr size_t kMetadataErrorBudget = 180;
inline constexpr std::string_view kMetadataRejected = "The metadata service rejected the request.";
inline constexpr std::string_view kRequestFailed = "Request failed";

// GET {account}/metadatas: the envelope's data when it is an array, else no rows. Texts: the
// client's, "HTTP {code reason}: {body cut to 200 bytes}", "Bad envelope: {}", the message.
Result<std::vector<json>> list_metadatas(const cloud::CloudClient& cloud, const std::string& access_token);

struct MetadataRow {
    int64_t id = 0;
    std::string name;           // trimmed
    std::string token;          // "api_key", "apikey", "access_token" or "token", trimmed
    std::string refresh_token;  // "refresh_token" or "refreshToken", trimmed
    bool is_active = false;
};

MetadataRow parse_metadata_row(const json& row);
// The first of "is_active", "isActive", "active" present decides: a boolean, a non-zero
// integer, or one of the texts "1", "yes", "true" (trimmed, any case).
bool row_is_active(const json& row);

struct TrackerConnection {
    std::string provider;  // "trakt" or "simkl"
    std::string access_token;
    std::string refresh_token;
    std::string client_id;
    int64_t row_id = 0;
};

// The signed-in profile's connection: the first active row of a known tracker with a token
// decides; none when there is no such row or its app client id is not on this device.
Result<std::optional<TrackerConnection>> tracker_connections(const cloud::CloudClient& cloud);

// {"api_key", "client_id": "", "client_secret": "", "id" (-1 below 1), "is_active", "name",
// "refresh_token"}.
json build_metadata_row(int64_t row_id, const std::string& name, const std::string& access_token,
                        const std::string& refresh_token, bool active);
// POST {account}/metadatas with the row.
Status post_metadata_row(const cloud::CloudClient& cloud, const std::string& session_token, const json& row);
Status save_metadata_row(const cloud::CloudClient& cloud, const std::string& session_token, int64_t row_id,
                         const std::string& name, const std::string& access_token, const std::string& refresh_token,
                         bool active);

// The safe text of a refused metadatas request body: its "message", else its "error",
// sanitised; "Request failed" otherwise.
std::string metadata_error_text(std::string_view body);
// "The metadata service rejected the request." for a text naming a credential key, else the
// trimmed text cut to 180 bytes ("Request failed" when empty).
std::string sanitize_metadata_error(std::string_view text);
std::string cut_error_text(std::string_view text);

enum class TokenReply { pending, slow_down, connected, expired, denied, failed };
struct TokenReplyOutcome {
    TokenReply kind = TokenReply::failed;
    std::string message;  // for `failed`
};
TokenReplyOutcome classify_token_reply(long status, const json& body);

// The trimmed text under `key` of an object; empty otherwise.
std::string json_text_field(const json& value, std::string_view key);

// Renews the connection's Trakt access token and answers the new one (already stored, or kept
// for a later store; see above).
Result<std::string> refresh_tracker_token(const cloud::CloudClient& cloud, const TrackerConnection& connection);
// The exchange at "oauth/token"; answers (access token, refresh token).
Result<std::pair<std::string, std::string>> refresh_trakt_token(const cloud::CloudClient& cloud,
                                                                const std::string& client_id,
                                                                const std::string& client_secret,
                                                                const std::string& refresh_token, int64_t row_id);
// Stores a renewed pair in the account's row (active, "trakt") under the cloud retry rule.
Status save_refreshed_trakt_tokens(const cloud::CloudClient& cloud, int64_t row_id, const std::string& access_token,
                                   const std::string& refresh_token);

// Empties the signed-in profile's queue (its cursors stay). Silent.
void clear_pending_tracker_actions();

}  // namespace brivanta::trackers
