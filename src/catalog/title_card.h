// The title card, the record of every catalogue list, and the rows and catalogue items built
// from it; the readers that turn TMDB result objects into cards; TMDB picture addresses; and
// the release-year reader of service meta items. All pure: no requests, no files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace brivanta::catalog {

struct EpisodeProgress {
    int32_t season = 0;
    int32_t episode = 0;
    int32_t progress = 0;
    bool operator==(const EpisodeProgress&) const = default;
};

// Written with its keys in field order; absent optional fields (and an empty
// episodeProgress) are left out.
struct TitleCard {
    std::string id;
    std::string title;
    std::string poster;
    std::optional<std::string> backdrop;
    std::optional<int32_t> year;
    std::string type;  // "movie" or "series"
    std::string overview;
    std::optional<std::string> tmdb;
    std::optional<std::string> imdb;
    std::optional<int32_t> progress;
    std::optional<int32_t> season;
    std::optional<int32_t> episode;
    std::vector<EpisodeProgress> episode_progress;
    std::optional<double> rating_tmdb;
};

// A card of a full catalogue page: the card's keys, then genreIds and genres (each left out
// when empty).
struct CatalogItem {
    TitleCard card;
    std::vector<int32_t> genre_ids;
    std::vector<std::string> genres;
};

// A titled row of cards: {id, title, items}.
struct CatalogRow {
    std::string id;
    std::string title;
    std::vector<TitleCard> items;
};

ordered_json to_json(const TitleCard& card);
ordered_json to_json(const CatalogItem& item);
ordered_json to_json(const CatalogRow& row);
ordered_json to_json(const std::vector<TitleCard>& cards);
ordered_json to_json(const std::vector<CatalogRow>& rows);

// Picture sizes of TMDB's image host.
inline constexpr std::string_view kPosterSize = "/t/p/w500";
inline constexpr std::string_view kBackdropSize = "/t/p/w1280";
// The image host, the size path and TMDB's own path ("/abc.jpg"), joined without encoding.
std::string tmdb_image_url(std::string_view size, std::string_view path);

// One TMDB result as a card, or none (no integer id, no poster_path text). A media hint, even
// an empty one, decides the kind; without one "media_type", else the presence of "title".
std::optional<TitleCard> tmdb_result_to_item(const json& result, const std::optional<std::string>& media_hint);
// The cards of `results` in order, skipping results that give none, at most `limit`.
std::vector<TitleCard> tmdb_results_to_items(const json& results, const std::optional<std::string>& media_hint,
                                             size_t limit);
// A TMDB result as a catalogue item: the card plus its integer genre ids.
std::optional<CatalogItem> tmdb_result_to_catalog_item(const json& result, const std::string& media_type);

// The release year of a service meta item: an integer "year" from 1900 to 2099, else the
// first four ASCII digits of the first of "released", "release_date", "first_air_date",
// "year" that the item has (which must be a text), when they read 1900 to 2099.
std::optional<int32_t> title_year(const json& item);

// "series" for the media type "tv", "movie" for any other.
std::string type_word(std::string_view media_type);

}  // namespace brivanta::catalog
