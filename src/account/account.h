// The account's own record, its profiles and the PIN proof at the cloud service. None of these
// reads the session, renews or retries: callers pass the token they hold and decide what a
// failure means.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cloud/client.h"
#include "cloud/envelope.h"
#include "cloud/request.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::account {

// Every field optional (absent or null: unset); a value of the wrong kind makes the envelope bad.
struct AccountInfoData {
    std::optional<int64_t> id;
    std::optional<std::string> email;
    std::optional<std::string> display_name;
};

// GET {v2}/account/information with the Version header; the envelope check's texts.
Result<AccountInfoData> fetch_account_information(const cloud::CloudClient& cloud, const std::string& access_token);

struct AccountProfile {
    std::string profile_id;
    std::string profile_name = "Profile";
    bool is_kid_profile = false;
    bool is_default = false;
    bool pin_enabled = false;
    std::optional<std::string> language;
    std::optional<std::string> avatar_id;

    bool operator==(const AccountProfile&) const = default;
};

// One element of the service's list: camel-case key first, snake-case only when that is
// absent; a present key of the wrong kind gives the fallback (for the id: "profile missing id").
Result<AccountProfile> read_account_profile(const json& element);

// GET {v2}/account/profiles. Texts: the HTTP client's, "HTTP {}: {}", "Bad envelope: {}", the
// message as sent (possibly empty), "No profiles data", "Profiles data is not an array",
// "profile missing id".
Result<std::vector<AccountProfile>> fetch_profiles(const cloud::CloudClient& cloud, const std::string& access_token);

// [{profileId, profileName, isKidProfile, isDefault, pinEnabled, language, avatarId}, …], the
// two optional texts as null when none.
ordered_json serialize_account_profiles(const std::vector<AccountProfile>& profiles);

// "data" of the PIN proof: verified (absent: false; null is a fault), token (null: none),
// message (absent: empty; null is a fault).
struct PinVerifyData {
    bool verified = false;
    std::optional<std::string> token;
    std::string message;
};

// POST {v2}/account/profile/{id}/verify-pin {"deviceId", "pin"}: the PIN token, or the
// envelope check's texts, "PIN verify returned empty token", the service's message or
// "PIN verification failed".
Result<std::string> verify_profile_pin(const cloud::CloudClient& cloud, const std::string& access_token,
                                       const std::string& profile_id, const std::string& pin,
                                       const std::string& device_id);

// `cloud_headers` without Version, plus "X-Profile-Pin-Token" with the PIN token trimmed when
// one is given and not blank.
Result<cloud::Headers> pin_token_headers(const std::string& access_token, const std::optional<std::string>& pin_token);

}  // namespace brivanta::account
