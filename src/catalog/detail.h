// The title page: `detail_fetch` (TMDB first, the cloud service's detail as fallback and as
// completion, the watchlist state for a signed-in user), `detail_season_fetch` (one season's
// episodes) and `detail_recommendations_fetch` (up to 18 recommended titles), with the reader
// of the program's TMDB title ids and the cloud detail request.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cloud/client.h"
#include "catalog/detail_record.h"
#include "catalog/title_card.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::catalog {

struct TmdbId {
    std::string media_type;  // "movie" or "tv"
    std::string id;
};

// "tmdb:{kind}:{id}" (kinds tv, series and show give "tv", any other "movie") or a bare
// number of ASCII digits (a movie); fails with "Empty media id" or "Unsupported id '{}' —
// expected tmdb:movie:ID or tmdb:tv:ID".
Result<TmdbId> parse_tmdb_id(std::string_view id);

// The decimal id of the first element of `value[member]`, or its non-empty text id.
std::optional<std::string> first_result_id(const json& value, std::string_view member_name);

// GET {v1}/detail/{type}?tmdb={}[&imdb={}] once; the envelope's data or an error text.
Result<json> fetch_cloud_detail(const cloud::CloudClient& cloud, const std::string& token, const std::string& media_type,
                                const std::string& tmdb_id, const std::optional<std::string>& imdb_id);

Result<DetailDto> detail_fetch(const cloud::CloudClient& cloud, const std::string& id);
Result<SeasonDto> detail_season_fetch(const cloud::CloudClient& cloud, const std::string& tmdb, int32_t season);
Result<std::vector<TitleCard>> detail_recommendations_fetch(const cloud::CloudClient& cloud, const std::string& id);

}  // namespace brivanta::catalog
