// Connecting Trakt (device code) or Simkl (PIN) without a password in the program:
// `metadata_connect_start` asks the tracker for a user code and a page, keeps the sign-in as the
// one pending sign-in and answers it; `metadata_connect_poll` asks the tracker once whether the
// user approved and, once approved, saves the tokens as the profile's active connection and
// runs the first library synchronisation.
//
// The Simkl PIN requests carry the client id only (percent-encoded); the client secret is never
// put into a URL, where proxies and server logs would keep it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/client.h"
#include "core/json.h"
#include "core/result.h"
#include "trackers/connection_rows.h"
#include "trackers/connections.h"
#include "trackers/pending_login.h"

namespace brivanta::trackers {

inline constexpr std::string_view kTraktActivatePage = "https://trakt.tv/activate";
inline constexpr std::string_view kSimklPinPage = "https://simkl.com/pin";

// The value, trimmed, when it is 8 to 299 bytes, begins with "https://" and holds no white
// space; else `fallback`.
std::string verification_url_or_default(std::string_view value, std::string_view fallback);

// Reads the tracker's answer to the code request into a sign-in (without its login id),
// expiring `now` plus the lifetime. Texts: "{provider} did not return a user code.",
// "Trakt did not return a device code.".
Result<PendingDeviceLogin> read_login_start_reply(std::string_view provider, const json& body,
                                                  LoginClock::time_point now);

// The command: starts a sign-in for "trakt" or "simkl" and answers it.
Result<DeviceLoginDto> metadata_connect_start(const cloud::CloudClient& cloud, std::string_view provider);

// The answer of a poll: "idle", "pending", "expired", "error" or "connected", a sentence for
// the user (none only with "idle"), and the connection rows after a connect.
struct DeviceLoginPollDto {
    std::string status;
    std::optional<std::string> message;
    std::vector<MetadataConnectionDto> items;
};
ordered_json to_json(const DeviceLoginPollDto& dto);

inline constexpr std::string_view kWaitingForApproval = "Waiting for approval…";
inline constexpr std::string_view kCodeExpired = "The code expired. Connect again.";
inline constexpr std::string_view kAuthorizationDenied = "Authorization was denied.";
inline constexpr std::string_view kConnectedMerged = "Connected. Library merged.";
inline constexpr std::string_view kConnectedUnmerged =
    "Connected. Library sync did not finish. Disable and enable the tracker to try again.";

// Simkl's answer to one PIN poll: 401/403 refuse the app; a result word "error" or "denied"
// denies; a token without a result word or with "ok" connects; else 200, 400 and 404 are still
// pending and any other status fails.
TokenReplyOutcome classify_simkl_pin_reply(long status, const json& body);

// What one poll's classified answer means for the sign-in.
struct PollOutcome {
    enum class Kind { Pending, SlowDown, Expired, Denied, Failed, Connected, CommandFailure } kind = Kind::Pending;
    std::string message;  // Failed: the sentence; CommandFailure: the error text
    std::string access_token;
    std::string refresh_token;  // empty for Simkl
};
PollOutcome device_poll_outcome(const TokenReplyOutcome& reply, const json& body, std::string_view provider);

// The command: asks the tracker once (at most once per poll interval) whether the user
// approved; on approval saves the tokens as the active connection and runs the first pull.
Result<DeviceLoginPollDto> metadata_connect_poll(const cloud::CloudClient& cloud);

}  // namespace brivanta::trackers
