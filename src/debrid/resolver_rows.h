// The account's debrid resolver rows as the debrid flows need them, read and written through
// the add-on subsystem's resolver records: the active rows in the account's order (read once,
// no session renewal), and the saving of a renewed PikPak credential into its row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cloud/client.h"
#include "core/json.h"
#include "core/result.h"
#include "debrid/toolkit.h"

namespace brivanta::debrid {

inline constexpr std::string_view kSessionRevoked =
    "Session expired or revoked — sign out and sign in again in Settings";

// The active rows in order. Errors: those of the list request, any holding "401" or "invalid
// access token" (any letter case) becoming `kSessionRevoked`; an active row without a
// non-empty api_key fails the whole list with "Active resolver missing api_key".
Result<std::vector<ActiveResolver>> fetch_active_resolvers(const cloud::CloudClient& cloud,
                                                           const std::string& access_token);

// Stores `credential` as the PikPak row's key (row id at least 1), active, keeping its
// add_to_cloud.
Status save_pikpak_credential(const cloud::CloudClient& cloud, const std::string& access_token,
                              const ActiveResolver& row, const std::string& credential);

}  // namespace brivanta::debrid
