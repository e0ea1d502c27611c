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

}  // namespace brivanta::trackers
