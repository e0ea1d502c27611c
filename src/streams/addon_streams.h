// An add-on's "streams" answer as stream items: each stream object becomes a direct item
// (an http, https, ftp, ftps or rtmp address), a torrent item (an info hash, from the hash
// keys or a magnet link) or an external item (a web page to open, http or https only);
// anything else is dropped. Pure functions, no network and no state.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "streams/records.h"

namespace brivanta::streams {

// One element at `position` of the array; none when it is dropped. Its id is
// "addon:{id key}:{position}", the id key being the package's (`package_id_keys`), or the
// label's safe form when none is given.
std::optional<StreamItem> normalize_addon_stream(const std::string& label, size_t position, const json& element,
                                                 const std::optional<std::string>& id_key = std::nullopt);

// Every element that is not dropped, in array order.
std::vector<StreamItem> collect_addon_streams(const std::string& label, const json& streams,
                                              const std::optional<std::string>& id_key = std::nullopt);

}  // namespace brivanta::streams
