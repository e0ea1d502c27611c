// Switching a tracker connection on or off. At most one tracker is active: activating one
// saves its tokens in the first row of that tracker (a new row when there is none) and turns
// the other trackers' active rows off. Every activation runs one library pull at once, inside
// the calling command, then starts the push of queued actions; switching off drops the
// selected profile's queued actions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/client.h"
#include "core/result.h"
#include "trackers/connection_rows.h"
#include "trackers/connections.h"

namespace brivanta::trackers {

inline constexpr std::string_view kNoConnectionToken = "This connection has no token. Connect again.";
inline constexpr std::string_view kEnabledSyncUnfinished =
    "Enabled, but library sync did not finish. Turn the tracker off and on to try again.";

// Equal after `normalize_provider`.
bool same_provider(std::string_view a, std::string_view b);

// Saves `provider`'s tokens as the active connection and answers the rows listed afresh.
Result<std::vector<MetadataConnectionDto>> activate_tracker_connection(const cloud::CloudClient& cloud,
                                                                       const std::string& session_token,
                                                                       const std::string& provider,
                                                                       const std::string& access_token,
                                                                       const std::string& refresh_token);
// Saves the row inactive (tokens kept) and answers the rows listed afresh.
Result<std::vector<MetadataConnectionDto>> deactivate_tracker_connection(const cloud::CloudClient& cloud,
                                                                         const std::string& session_token,
                                                                         const MetadataRow& row);

// Takes the sync guard for the selected profile, pulls the tracker's library, releases the
// guard, and starts the push when the pull succeeded. "No profile selected." leaves the guard.
Status run_activation_sync(const cloud::CloudClient& cloud, const std::string& provider,
                           const std::string& access_token, const std::string& client_id);

// The command: switches the row `id` on or off and answers the rows.
Result<std::vector<MetadataConnectionDto>> metadata_set_active(const cloud::CloudClient& cloud, int64_t id,
                                                               bool active);

}  // namespace brivanta::trackers
