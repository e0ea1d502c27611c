// The answer of `live_channels` written as JSON text straight from the channel records, so a
// list of tens of thousands of channels is never built a second time as a JSON value:
// {"channels":[…],"groups":[…],"source":…,"partial":…,"message"?:…}.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "iptv/cache.h"

namespace brivanta::live {

// Byte for byte the text that building the answer as an ordered JSON value (each channel as
// `iptv::live_channel_json`) and writing it compactly gives, invalid UTF-8 replaced by
// U+FFFD as that writer replaces it.
std::string live_channels_answer_text(const std::vector<iptv::LiveChannelDto>& channels,
                                      const std::vector<std::string>& groups, std::string_view source, bool partial,
                                      const std::optional<std::string>& message);

}  // namespace brivanta::live
