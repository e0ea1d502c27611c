// Discover: TMDB discover pages by media type, sort order, genre, years and minimum rating,
// the genre lists, and the cloud service's own rails (originals, world cinema, collections).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/client.h"
#include "catalog/title_card.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::catalog {

// "tv" or "movie" for a mediaType argument (trimmed, ASCII-lowercased), or
// "Unsupported discover media_type: {}".
Result<std::string> discover_media_type(std::string_view text);

// The sort order sent to TMDB for a sortBy argument and a media type.
std::string discover_sort(const std::optional<std::string>& sort_by, std::string_view media_type);

// A number in plain decimal: no exponent, no trailing zeros ("7", "6.5").
std::string plain_decimal(double value);

struct DiscoverRequest {
    std::string media_type;  // the argument as given
    std::optional<uint32_t> page;
    std::optional<std::string> sort_by;
    std::optional<int32_t> genre_id;
    std::optional<int32_t> year_from;
    std::optional<int32_t> year_to;
    std::optional<double> vote_average_min;
};

struct DiscoverPage {
    std::string media_type;  // "movie" or "series"
    uint32_t page = 1;
    uint32_t total_pages = 1;
    uint32_t total_results = 0;
    std::string sort_by;
    std::optional<int32_t> genre_id;
    std::optional<int32_t> year_from;
    std::optional<int32_t> year_to;
    std::optional<double> vote_average_min;
    std::vector<TitleCard> items;
};
ordered_json to_json(const DiscoverPage& page);

struct GenreEntry {
    int64_t id = 0;
    std::string name;
};
struct GenreList {
    std::string media_type;  // "movie" or "series"
    std::vector<GenreEntry> genres;
};
ordered_json to_json(const GenreList& list);

Result<DiscoverPage> discover_fetch(const cloud::CloudClient& cloud, const DiscoverRequest& request);
Result<GenreList> discover_genres(const cloud::CloudClient& cloud, std::string_view media_type);

// --- the cloud service's rails -------------------------------------------------------------

// One service meta item as a card for a rail whose media word is `rail_media`, or none.
std::optional<TitleCard> meta_item_to_card(const json& item, std::string_view rail_media);

// The rails the service offers for "movie" or "tv", each at most 12 cards; never fails. Each
// request goes out with the stored access token under the one-retry rule (a refused token is
// renewed once); a request that still fails leaves its rail out.
std::vector<CatalogRow> fetch_cloud_rails(const cloud::CloudClient& cloud, std::string_view media_type,
                                          std::string_view language_code);

// The command: "Not signed in" without a token; otherwise the rows (possibly none).
Result<std::vector<CatalogRow>> discover_cloud_rails(const cloud::CloudClient& cloud, std::string_view media_type);

}  // namespace brivanta::catalog
