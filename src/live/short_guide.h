// The panel's short guide of one channel (player_api.php, action get_short_epg): the request,
// the lenient reading of its listings (titles and descriptions may come in base64), and the
// programmes in start order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "iptv/cache.h"
#include "iptv/records.h"
#include "net/http_client.h"

namespace brivanta::live {

// The trimmed text decoded from strict standard base64 when that gives non-blank UTF-8;
// otherwise the trimmed text unchanged.
std::string decode_base64_text(std::string_view text);
// One listing, or none when it has no usable title.
std::optional<iptv::LiveEpgProgramDto> parse_short_epg_listing(const json& listing);
// The request URL; the limit is clamped to 1-12.
std::string short_epg_url(const iptv::PlaylistSource& source, int64_t stream_id, int32_t limit);
// Fails with the HTTP client's text, "get_short_epg HTTP {status}: {body, cut to 160 bytes}"
// or the JSON reader's text ("{fault} at line {l} column {c}"); an answer of another shape is
// an empty list. The answer is held to 1 MB ("Short guide answer is larger than 1 MB"), and
// to `shared` besides when the guides of several channels are read together.
Result<std::vector<iptv::LiveEpgProgramDto>> fetch_short_epg(const net::HttpClient& http,
                                                              const iptv::PlaylistSource& source,
                                                              int64_t stream_id, int32_t limit,
                                                              std::shared_ptr<net::BodyBudget> shared = {});

}  // namespace brivanta::live
