// PikPak account access. A PikPak resolver row's key is either "e-mail:password" or a PikPak
// refresh token; `pikpak_sign_in` turns it into tokens (signing in or renewing), trying the
// two service domains in order. Renewed refresh tokens are remembered process-wide per
// credential (at most 8 pairs, memory only) so the resolver commands can store the token in
// place of a password. Drive requests carry the PikPak Android client's headers.
//
// The client id and secret are settings, never built in: BRIVANTA_PIKPAK_CLIENT_ID and
// BRIVANTA_PIKPAK_CLIENT_SECRET, else the app-secrets record's extra keys "pikpak_client_id"
// and "pikpak_client_secret". Without them every sign-in fails with one sentence.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.h"
#include "core/result.h"
#include "net/http_client.h"

namespace brivanta::debrid {

struct PikPakAuth {
    std::string access_token;
    std::string refresh_token;
    std::string domain;  // the service domain whose sign-in host answered
    std::optional<std::string> user_id;
};

inline constexpr std::string_view kPikPakNotConfigured =
    "PikPak sign-in is not set up: its client id and secret are missing from the settings";
inline constexpr std::string_view kPikPakCaptcha =
    "PikPak asked for a captcha. Paste a refresh token instead of email and password.";

Result<PikPakAuth> pikpak_sign_in(const net::HttpClient& http, std::string_view credential);

// Removes and gives the refresh token remembered for exactly this credential.
std::optional<std::string> take_pikpak_refresh_token(std::string_view credential);
// Records that the credential now goes with this refresh token (nothing when they are equal).
void remember_pikpak_refresh_token(std::string_view credential, std::string_view refresh_token);

// One POST to the sign-in service, on the first domain that answers: its domain and reply.
Result<std::pair<std::string, json>> pikpak_auth_request(const net::HttpClient& http, std::string_view path,
                                                         const json& body, std::string_view secret);
// Reads a sign-in or renewal reply; a reply that leaves no refresh token (none given and no
// previous one) fails with "PikPak returned no refresh token".
Result<PikPakAuth> parse_pikpak_auth_reply(const json& reply, std::string_view previous_refresh_token,
                                           std::string_view domain);

// The 36-character "X-Device-Id" derived from a refresh token.
std::string pikpak_device_id(std::string_view refresh_token);

// One drive request: `path` (with its query) below the drive host of `auth.domain`.
Result<json> pikpak_request(const net::HttpClient& http, std::string method, std::string_view path,
                            const std::optional<json>& body, const PikPakAuth& auth, std::string_view device_id);

}  // namespace brivanta::debrid
