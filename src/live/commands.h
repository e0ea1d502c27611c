// The Live TV commands, task commands with the shared `CloudClient` unless noted:
// live_channels {} → {channels, groups, source, partial, message?} (written as JSON text
// straight from the channel records);
// live_epg {channelId} → {channelId, now?, next?, available, message?};
// live_epg_grid {channelIds} → {rows, windowStart, windowEnd, partial, message?};
// live_logo_trace {line} → null (synchronous, keeps nothing).
// Each renews an expired access token once, as the other cloud calls do.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dispatch/commands.h"
#include "iptv/cache.h"
#include "iptv/records.h"

namespace brivanta::live {

// Distinct non-empty groups in ascending byte order.
std::vector<std::string> live_channel_groups(const std::vector<iptv::LiveChannelDto>& channels);
// The sentence for a failed read, chosen by the status form ("HTTP 404", "HTTP 401", "HTTP
// 403") in the failure text; the playlist's address is shown without credentials or path.
std::string live_panel_error_message(std::string_view failure, const iptv::PlaylistSource& source);

void add_live_commands(dispatch::CommandTable& table);

}  // namespace brivanta::live
