// Turning a torrent into a direct link through the signed-in account's debrid resolvers:
// the session must hold an access token and a profile; the account's active resolver rows
// are read once and tried in order until one flow succeeds. The answer names the row that
// succeeded; when all fail, the last failure is reported with its key masked.
#pragma once

#include "cloud/client.h"
#include "core/result.h"
#include "debrid/toolkit.h"

namespace brivanta::debrid {

inline constexpr std::string_view kSelectProfile = "Select a profile before resolving Debrid";
inline constexpr std::string_view kNoActiveResolvers = "No active Debrid resolvers on this account";

// `pacer` paces the polling flows (the system clock when none is given).
Result<DebridResolveResult> debrid_resolve(const cloud::CloudClient& cloud, const DebridResolveRequest& request,
                                           Pacer* pacer = nullptr);

}  // namespace brivanta::debrid
