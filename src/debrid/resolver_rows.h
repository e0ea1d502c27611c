// The account's debrid resolver rows as the debrid commands need them: the active rows in the
// account's order (read once, no session renewal), and the saving of one row.
#pragma once

#include <string>
#include <vector>

#include "cloud/client.h"
#include "core/json.h"
#include "core/result.h"
#include "debrid/toolkit.h"

namespace brivanta::debrid {

inline constexpr std::string_view kSessionRevoked =
    "Session expired or revoked — sign out and sign in again in Settings";

// GET {account}/resolvers. Errors: the client's text, "HTTP {status}: {body cut to 200
// bytes}", "Bad envelope: {fault}", the envelope's message; any of them holding "401" or
// "invalid access token" becomes `kSessionRevoked`. Rows whose is_active is the JSON true are
// kept in order; an active row without a non-empty api_key fails with "Active resolver
// missing api_key".
Result<std::vector<ActiveResolver>> fetch_active_resolvers(const cloud::CloudClient& cloud,
                                                           const std::string& access_token);

// One row as read from the list (defaults for absent or mistyped members).
ActiveResolver read_resolver_row(const json& row);

// POST {account}/resolvers with `fields` as the JSON body: the envelope's data (null when
// none), or "HTTP {status}: {body cut to 240 bytes}", "Bad envelope: {fault}", the
// envelope's message, or the client's text.
Result<json> save_resolver(const cloud::CloudClient& cloud, const std::string& access_token,
                           const ordered_json& fields);

}  // namespace brivanta::debrid
