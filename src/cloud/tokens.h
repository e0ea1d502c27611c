// The token reply of sign-in, registration, renewal and profile selection (`AccessTokenData`),
// its check (`read_token_response`) and its merge into the stored session
// (`apply_access_token`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cloud/envelope.h"
#include "store/vault.h"
#include "core/result.h"
#include "net/http_client.h"

namespace brivanta::cloud {

// Keys matched exactly; null counts as absent for the optional ones; a key given twice, a
// missing or null access_token, or an expires_in that is not a JSON integer in the signed
// 64-bit range rejects the reply.
struct AccessTokenData {
    std::string access_token;
    std::optional<std::string> refresh_token;
    std::optional<int64_t> expires_in;
    std::optional<std::string> token_type;
    std::optional<std::string> profile_id;
};

extern const RecordShape kAccessTokenShape;
Result<AccessTokenData> read_access_token_data(const RecordView& view);

// The envelope check with the data read as AccessTokenData (texts in request.h).
Result<AccessTokenData> read_token_response(const net::HttpResponse& response);

// Values of expires_in above this are absolute Unix times; up to it, seconds from now.
inline constexpr int64_t kAbsoluteExpiryFloor = 1'000'000'000;

// Merges a reply into the session in memory (the caller saves): accessToken always; a
// non-empty refresh_token replaces, an empty one removes, none keeps; token_type when given;
// expires_in as above (now + seconds saturating at the largest 64-bit value); a non-empty
// profile_id. `now` is the current Unix time in seconds (0 before 1970).
void apply_access_token(store::StoredSession& session, const AccessTokenData& token);
void apply_access_token(store::StoredSession& session, const AccessTokenData& token, int64_t now);

}  // namespace brivanta::cloud
