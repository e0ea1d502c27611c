// The search box: one TMDB search page of films, series or both (up to 20 cards with TMDB's
// paging numbers), or the day's trending titles for an empty query; every result passes the
// profile's content filter first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/client.h"
#include "catalog/content_filter.h"
#include "catalog/title_card.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::catalog {

struct SearchResultDto {
    std::string query;
    std::string media_filter;
    uint32_t page = 1;
    uint32_t total_pages = 1;
    uint32_t total_results = 0;
    bool suggestions = false;
    std::vector<TitleCard> items;
};
ordered_json to_json(const SearchResultDto& result);

// "tv", "movie" or "all" for the mediaFilter argument (trimmed, ASCII-lowercased).
std::string search_media_filter(const std::optional<std::string>& argument);

// The results that pass the filter, in order; the media word is the filter's ("tv",
// "movie") or, for "all", the result's "media_type" (else "movie").
json retain_passing_results(const json& results, std::string_view media_filter, const ContentFilter& filter);

// A JSON integer from 0 up, capped at 4,294,967,295; none for any other value.
std::optional<uint32_t> capped_count(const json* value);

Result<SearchResultDto> search_query(const cloud::CloudClient& cloud, const std::string& query,
                                     std::optional<uint32_t> page, const std::optional<std::string>& media_filter);

}  // namespace brivanta::catalog
