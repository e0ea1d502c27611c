// `playlists_vod_posters`: the TMDB poster of up to 40 on-demand items per call, looked up
// four at a time, answered as [{tmdb, poster}] in the order of the accepted ids; items that
// fail or have no poster are left out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cloud/client.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::playlists {

Result<ordered_json> vod_posters(const cloud::CloudClient& cloud, std::string_view kind, const std::vector<std::string>& ids);

}  // namespace brivanta::playlists
