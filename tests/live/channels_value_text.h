// The channel list answer built as an ordered JSON value, key by key, and written as the bridge
// writes a value: what the answer written from the records must equal byte for byte.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "iptv/cache.h"
#include "live/commands.h"

namespace brivanta::testing {

inline std::string channels_value_text(const std::vector<iptv::LiveChannelDto>& channels, const std::string& source,
                                       bool partial, const std::optional<std::string>& message = std::nullopt) {
    ordered_json list = ordered_json::array();
    for (const auto& c : channels) list.push_back(iptv::live_channel_json(c));
    ordered_json out;
    out["channels"] = std::move(list);
    out["groups"] = live::live_channel_groups(channels);
    out["source"] = source;
    out["partial"] = partial;
    if (message) out["message"] = *message;
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace brivanta::testing
