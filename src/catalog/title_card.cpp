/*
 * Converts TMDB results to cards and writes cards and rows as JSON. Each result goes through
 * tmdb_result_to_item, whether in a list cut at a limit or as a catalogue item that adds genre
 * ids; a result without an integer id or a text poster path yields no card. The to_json overloads
 * build on each other, from rows down to the single card, so a new card field needs adding in one
 * place only.
 */
#include "catalog/title_card.h"

#include "cloud/endpoints.h"
#include "core/remote_json.h"

namespace brivanta::catalog {

// Optional fields without a value are left out rather than written as null. Poster and overview
// are plain strings and are written even when empty.
ordered_json to_json(const TitleCard& c) {
    ordered_json o;
    o["id"] = c.id;
    o["title"] = c.title;
    o["poster"] = c.poster;
    if (c.backdrop) o["backdrop"] = *c.backdrop;
    if (c.year) o["year"] = *c.year;
    o["type"] = c.type;
    o["overview"] = c.overview;
    if (c.tmdb) o["tmdb"] = *c.tmdb;
    if (c.imdb) o["imdb"] = *c.imdb;
    if (c.progress) o["progress"] = *c.progress;
    if (c.season) o["season"] = *c.season;
    if (c.episode) o["episode"] = *c.episode;
    if (!c.episode_progress.empty()) {
        ordered_json list = ordered_json::array();
        for (const auto& e : c.episode_progress)
            list.push_back(ordered_json{{"season", e.season}, {"episode", e.episode}, {"progress", e.progress}});
        o["episodeProgress"] = std::move(list);
    }
    if (c.rating_tmdb) o["ratingTmdb"] = *c.rating_tmdb;
    return o;
}

ordered_json to_json(const CatalogItem& item) {
    // Starts from the card's own object, so an item reads as a card with up to two more keys.
    ordered_json o = to_json(item.card);
    if (!item.genre_ids.empty()) o["genreIds"] = item.genre_ids;
    if (!item.genres.empty()) o["genres"] = item.genres;
    return o;
}

ordered_json to_json(const CatalogRow& row) {
    ordered_json o;
    o["id"] = row.id;
    o["title"] = row.title;
    o["items"] = to_json(row.items);
    return o;
}

ordered_json to_json(const std::vector<TitleCard>& cards) {
    ordered_json list = ordered_json::array();
    for (const auto& c : cards) list.push_back(to_json(c));
    return list;
}

ordered_json to_json(const std::vector<CatalogRow>& rows) {
    ordered_json list = ordered_json::array();
    for (const auto& r : rows) list.push_back(to_json(r));
    return list;
}

// The parts are joined as they are, with no slash added, so the path must begin with its own, as
// TMDB's image paths do.
std::string tmdb_image_url(std::string_view size, std::string_view path) {
    std::string url = cloud::endpoints().tmdb_image_base;
    url += size;
    url += path;
    return url;
}

// Expects TMDB's word: only an exact "tv" gives "series".
std::string type_word(std::string_view media_type) { return media_type == "tv" ? "series" : "movie"; }

std::optional<TitleCard> tmdb_result_to_item(const json& result, const std::optional<std::string>& media_hint) {
    if (!result.is_object()) return std::nullopt;
    auto id = as_int64(member(result, "id"));
    if (!id) return std::nullopt;

    std::string media;
    // The caller's hint comes first, then the result's "media_type", then a guess from the keys: a
    // result with only a "name" is taken for a series.
    if (media_hint) {
        media = *media_hint;
    } else if (const std::string* m = as_string(member(result, "media_type"))) {
        media = *m;
    } else {
        media = member(result, "title") ? "movie" : "tv";
    }
    // Any other word counts as a movie, "person" included, which is why search_query drops people
    // before converting.
    bool series = media == "tv" || media == "series";

    // TMDB sends null for a title without a poster; that is no string, so the result is dropped.
    const std::string* poster_path = as_string(member(result, "poster_path"));
    if (!poster_path) return std::nullopt;

    TitleCard card;
    const json* title = member(result, "title");
    if (!title) title = member(result, "name");
    const std::string* title_text = as_string(title);
    card.title = title_text ? *title_text : "Untitled";
    card.poster = tmdb_image_url(kPosterSize, *poster_path);
    if (auto b = non_empty_string(member(result, "backdrop_path"))) card.backdrop = tmdb_image_url(kBackdropSize, *b);
    const std::string* overview = as_string(member(result, "overview"));
    card.overview = overview ? *overview : "";

    // Films have "release_date" and series "first_air_date"; the second is read only when the
    // first is absent.
    const json* date = member(result, "release_date");
    if (!date) date = member(result, "first_air_date");
    if (const std::string* d = as_string(date)) card.year = leading_year(*d);

    if (auto v = as_double(member(result, "vote_average")); v && *v > 0 && *v <= 10) card.rating_tmdb = *v;

    card.type = series ? "series" : "movie";
    card.id = std::string("tmdb:") + (series ? "tv" : "movie") + ":" + std::to_string(*id);
    card.tmdb = std::to_string(*id);
    return card;
}

std::vector<TitleCard> tmdb_results_to_items(const json& results, const std::optional<std::string>& media_hint,
                                             size_t limit) {
    std::vector<TitleCard> cards;
    if (!results.is_array()) return cards;
    for (const auto& r : results) {
        // The limit counts cards, not results: with a limit of 20 and three results lacking a
        // poster, reading goes on to the 23rd result if there is one.
        if (cards.size() >= limit) break;
        if (auto card = tmdb_result_to_item(r, media_hint)) cards.push_back(std::move(*card));
    }
    return cards;
}

// The media type is passed on as the hint, so it overrides a result's own "media_type". Genre
// names stay empty; only the ids are filled, and entries that aren't integers are skipped.
std::optional<CatalogItem> tmdb_result_to_catalog_item(const json& result, const std::string& media_type) {
    auto card = tmdb_result_to_item(result, media_type);
    if (!card) return std::nullopt;
    CatalogItem item{std::move(*card), {}, {}};
    if (const json* ids = member(result, "genre_ids"); ids && ids->is_array())
        for (const auto& g : *ids)
            if (auto n = as_int64(&g)) item.genre_ids.push_back(low_32(*n));
    return item;
}

std::optional<int32_t> title_year(const json& item) {
    if (!item.is_object()) return std::nullopt;
    // A number outside 1900 to 2099 isn't final: the text fields below still get a chance.
    if (auto y = as_int64(member(item, "year")); y && *y >= 1900 && *y <= 2099) return static_cast<int32_t>(*y);
    const json* source = first_member(item, {"released", "release_date", "first_air_date", "year"});
    const std::string* text = as_string(source);
    if (!text) return std::nullopt;
    int value = 0, digits = 0;
    // Collects the first four digits and skips everything between them. "2019-05-03" gives 2019,
    // but "05/2019" gives 0, 5, 2, 0, which is 520 and falls to the range check. Stopping at four
    // digits also keeps the value from overflowing on long text.
    for (char ch : *text) {
        if (ch < '0' || ch > '9') continue;
        value = value * 10 + (ch - '0');
        if (++digits == 4) break;
    }
    if (digits < 4 || value < 1900 || value > 2099) return std::nullopt;
    return value;
}

}  // namespace brivanta::catalog
