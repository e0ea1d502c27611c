// The canonical form of a torrent info hash given bare or as a magnet URI: 40 hexadecimal
// digits or 32 ASCII letters and digits, lowercase. Shared by the add-on stream reader and
// the debrid resolution.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace brivanta::streams {

// Trims, drops every leading "magnet:?xt=urn:btih:" and then one "urn:btih:", keeps the part
// before the first "&", trims and lowercases. Fails with "Invalid infoHash characters" or
// "Invalid infoHash length {n}".
Result<std::string> normalize_info_hash(std::string_view text);

}  // namespace brivanta::streams
