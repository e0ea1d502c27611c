/*
 * Answers discover queries from TMDB and builds rows of titles from the cloud service. Both routes
 * first reduce the caller's media word to "movie" or "tv", and parameter names, sort orders and
 * candidate rows depend on that word. TMDB results are narrowed twice by the profile's content
 * filter, once through the query and once on the reply. Cloud rows need a stored session; there a
 * failed request or an unusable item costs only its own row or card, not the whole answer.
 */
#include "catalog/discover.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "core/result.h"
#include "catalog/content_filter.h"
#include "cloud/endpoints.h"
#include "cloud/envelope.h"
#include "cloud/request.h"
#include "cloud/session.h"
#include "catalog/search.h"
#include "catalog/tmdb.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "net/url.h"

namespace brivanta::catalog {

namespace {

const char* kKeyMissing = "TMDB key missing — set secrets/tmdb.key or BRIVANTA_TMDB_API_KEY";

}  // namespace

// The text is cleaned, trimmed and lowered before it is compared, so " Shows " gives "tv". An
// empty or unknown word fails, and callers stop before sending a request. The result is one of two
// fixed words and can go into a URL path without escaping.
Result<std::string> discover_media_type(std::string_view text) {
    std::string word = ascii_lower(trim_space(to_valid_utf8(text)));
    if (word == "tv" || word == "show" || word == "shows" || word == "series") return std::string("tv");
    if (word == "movie" || word == "movies") return std::string("movie");
    return fail("Unsupported discover media_type: " + word);
}

// Works as a list of allowed orders: whatever the caller sends, the result is a text from the
// table or the default, so it can be put into the query unescaped. An order that a series query
// lacks is replaced, for example "revenue.desc" gives "popularity.desc" for "tv".
std::string discover_sort(const std::optional<std::string>& sort_by, std::string_view media_type) {
    // Each accepted order and what it sends for movies and for series.
    static const std::map<std::string, std::pair<const char*, const char*>, std::less<>> kSorts = {
        {"popularity.desc", {"popularity.desc", "popularity.desc"}},
        {"popularity.asc", {"popularity.asc", "popularity.asc"}},
        {"vote_average.desc", {"vote_average.desc", "vote_average.desc"}},
        {"vote_average.asc", {"vote_average.asc", "vote_average.asc"}},
        {"revenue.desc", {"revenue.desc", "popularity.desc"}},
        {"primary_release_date.desc", {"primary_release_date.desc", "first_air_date.desc"}},
        {"primary_release_date.asc", {"primary_release_date.asc", "first_air_date.asc"}},
        {"release_date.desc", {"primary_release_date.desc", "first_air_date.desc"}},
        {"release_date.asc", {"primary_release_date.asc", "first_air_date.asc"}},
        {"first_air_date.desc", {"primary_release_date.desc", "first_air_date.desc"}},
        {"first_air_date.asc", {"primary_release_date.asc", "first_air_date.asc"}},
    };
    std::string wanted = sort_by ? std::string(trim_space(to_valid_utf8(*sort_by))) : "popularity.desc";
    auto it = kSorts.find(wanted);
    // Matching is exact after trimming, so an unknown order or one in other letter case falls back
    // to popularity without an error.
    if (it == kSorts.end()) return "popularity.desc";
    return media_type == "tv" ? it->second.second : it->second.first;
}

// Fixed notation keeps an exponent out of the query: 0.0000001 is written in full and not as
// 1e-07, and 7.5 stays "7.5". The buffer has room for the largest double, which takes 309 digits.
std::string plain_decimal(double value) {
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

// The filters of the request are repeated beside the results, and those the caller did not set are
// left out.
ordered_json to_json(const DiscoverPage& p) {
    ordered_json o;
    o["mediaType"] = p.media_type;
    o["page"] = p.page;
    o["totalPages"] = p.total_pages;
    o["totalResults"] = p.total_results;
    o["sortBy"] = p.sort_by;
    if (p.genre_id) o["genreId"] = *p.genre_id;
    if (p.year_from) o["yearFrom"] = *p.year_from;
    if (p.year_to) o["yearTo"] = *p.year_to;
    if (p.vote_average_min) o["voteAverageMin"] = *p.vote_average_min;
    o["items"] = to_json(p.items);
    return o;
}

ordered_json to_json(const GenreList& list) {
    ordered_json genres = ordered_json::array();
    for (const auto& g : list.genres) genres.push_back(ordered_json{{"id", g.id}, {"name", g.name}});
    return ordered_json{{"mediaType", list.media_type}, {"genres", std::move(genres)}};
}

// Checks the input, loads the profile's language and filter, builds one query, then filters and
// converts the reply. An unsupported media type or a missing key ends the call before anything is
// sent.
Result<DiscoverPage> discover_fetch(const cloud::CloudClient& cloud, const DiscoverRequest& req) {
    BRV_TRY(std::string media, discover_media_type(req.media_type));
    // Pages count from 1, so a missing page and page 0 both mean the first.
    uint32_t page = req.page && *req.page > 0 ? *req.page : 1;
    std::string sort = discover_sort(req.sort_by, media);
    std::string language = profile_language();
    ContentFilter filter = load_content_filter();
    // Must stay ahead of the path below, which dereferences the key.
    if (!cloud.tmdb_key) return fail(kKeyMissing);

    std::string path = "discover/" + media + tmdb_path("?api_key={}&language={}", {*cloud.tmdb_key, language}).value() +
                       "&include_adult=" +
                       (filter.hide_adult ? "false" : "true") + "&page=" + std::to_string(page) + "&sort_by=" + sort;
    // A kids profile ignores the genre asked for; append_kids_filter extends its query further
    // down instead.
    if (!filter.kids && req.genre_id && *req.genre_id > 0) path += "&with_genres=" + std::to_string(*req.genre_id);

    bool movie = media == "movie";
    const char* year_param = movie ? "primary_release_year" : "first_air_date_year";
    const char* from_param = movie ? "primary_release_date.gte" : "first_air_date.gte";
    const char* to_param = movie ? "primary_release_date.lte" : "first_air_date.lte";
    // Equal years use the single-year parameter: 2010 and 2010 give primary_release_year=2010 for
    // a movie. With 1999 and 2003 the range runs from 1999-01-01 to 2003-12-31, so both end years
    // count in full. Years before 1900 are not sent.
    if (req.year_from && req.year_to && *req.year_from == *req.year_to && *req.year_from >= 1900) {
        path += std::string("&") + year_param + "=" + std::to_string(*req.year_from);
    } else if (req.year_from && *req.year_from >= 1900) {
        path += std::string("&") + from_param + "=" + std::to_string(*req.year_from) + "-01-01";
        if (req.year_to && *req.year_to >= 1900)
            path += std::string("&") + to_param + "=" + std::to_string(*req.year_to) + "-12-31";
    }
    // The floor of 50 votes goes along with the minimum average, so a title rated highly by a
    // handful of people does not pass.
    if (req.vote_average_min && *req.vote_average_min > 0)
        path += "&vote_average.gte=" + plain_decimal(*req.vote_average_min) + "&vote_count.gte=50";
    if (filter.kids) append_kids_filter(path, media);
    path += without_genres_param(blocked_genres_for(filter, media));

    BRV_TRY(json reply, tmdb_get_json(cloud, path));
    DiscoverPage out;
    out.media_type = type_word(media);
    out.page = page;
    out.sort_by = sort;
    // The filters are returned as the caller gave them, while page and sort order are the values
    // that were really used.
    out.genre_id = req.genre_id;
    out.year_from = req.year_from;
    out.year_to = req.year_to;
    out.vote_average_min = req.vote_average_min;
    if (reply.is_object()) {
        // At least one page is reported even when the reply gives none or 0, whereas the number of
        // results may be 0.
        out.total_pages = std::max<uint32_t>(capped_count(member(reply, "total_pages")).value_or(1), 1);
        out.total_results = capped_count(member(reply, "total_results")).value_or(0);
    }
    // The raw results are checked again before they are converted, since the check needs the
    // reply's own members. The totals above stay as TMDB reports them, so a page can hold fewer
    // items than they suggest.
    json kept = json::array();
    for (const auto& r : page_results(reply))
        if (passes_content_filter(r, media, filter)) kept.push_back(r);
    out.items = tmdb_results_to_items(kept, media, 20);
    return out;
}

// Returns the genre ids that a discover request accepts as its genre. Entries without a
// whole-number id or a text name are skipped, and a reply without a genre list gives an empty
// list, not an error.
Result<GenreList> discover_genres(const cloud::CloudClient& cloud, std::string_view media_type) {
    BRV_TRY(std::string media, discover_media_type(media_type));
    std::string language = profile_language();
    if (!cloud.tmdb_key) return fail(kKeyMissing);
    BRV_TRY(json reply, tmdb_get_json(cloud, "genre/" + media +
                                                 tmdb_path("/list?api_key={}&language={}", {*cloud.tmdb_key, language}).value()));
    GenreList out;
    out.media_type = type_word(media);
    if (const json* genres = member(reply, "genres"); genres && genres->is_array())
        for (const auto& g : *genres) {
            auto id = as_int64(member(g, "id"));
            const std::string* name = as_string(member(g, "name"));
            if (id && name) out.genres.push_back({*id, *name});
        }
    return out;
}

}  // namespace brivanta::catalog

// --- the cloud service's rails ---------------------------------------------------------------

namespace brivanta::catalog {

namespace {

// One possible row: the event to ask for, the title shown when the reply has none, and the fixed
// id of the row. The pointers refer to string literals and stay valid for the whole run.
struct RailCandidate {
    const char* event;
    const char* title;
    const char* row_id;
};

// Order matters, as only the first match for each title is used. The lists are static, so pointers
// to their elements may be kept after the call.
const std::vector<RailCandidate>& rail_candidates(std::string_view media_type) {
    static const std::vector<RailCandidate> kMovie = {
        {"movie_originals", "Originals", "event:movie:originals"},
        {"originals", "Originals", "event:originals"},
        {"world_cinema", "World Cinema", "event:world_cinema"},
        {"movie_world_cinema", "World Cinema", "event:movie:world_cinema"},
        {"collections", "Collections", "event:collections"},
    };
    static const std::vector<RailCandidate> kSeries = {
        {"tv_originals", "Originals", "event:tv:originals"},
        {"originals", "Originals", "event:originals"},
        {"world_cinema", "World Cinema", "event:world_cinema"},
        {"tv_world_cinema", "World Cinema", "event:tv:world_cinema"},
        {"collections", "Collections", "event:collections"},
    };
    return media_type == "tv" ? kSeries : kMovie;
}

// One GET with the versioned bearer headers under the one-retry rule, so an expired token is
// renewed; the envelope's data when the answer is 2xx, a valid envelope, success true and data
// present. Failure texts are never shown.
Result<json> read_cloud_value(const cloud::CloudClient& cloud, const Result<std::string>& url) {
    // The token is a parameter of the callback because a second attempt may bring a renewed one;
    // the URL stays the same for both.
    return cloud::with_session_retry(cloud, [&](const std::string& token) { return get_cloud_data(cloud, token, url, true); });
}

}  // namespace

// Makes a card from one cloud item, or nothing when it has no TMDB id or no poster. The item's own
// type wins over that of the row, and any type that does not name a series is treated as a movie.
std::optional<TitleCard> meta_item_to_card(const json& item, std::string_view rail_media) {
    if (!item.is_object()) return std::nullopt;
    const std::string* type = as_string(member(item, "type"));
    std::string media = type ? *type : std::string(rail_media);
    bool series = media == "series" || media == "show" || media == "tv";

    const json* ids = member(item, "ids");
    std::optional<std::string> tmdb = ids ? id_text(member(*ids, "tmdb")) : std::nullopt;
    // The item's plain id stands in only when "ids" offers no TMDB id.
    if (!tmdb) tmdb = id_text(member(item, "id"));
    if (!tmdb) return std::nullopt;
    auto poster = non_empty_string(member(item, "poster"));
    if (!poster) return std::nullopt;

    TitleCard card;
    card.id = std::string("tmdb:") + (series ? "tv" : "movie") + ":" + *tmdb;
    const json* title = member(item, "name");
    if (!title) title = member(item, "title");
    const std::string* title_text = as_string(title);
    card.title = title_text ? *title_text : "Untitled";
    card.poster = *poster;
    card.backdrop = non_empty_string(member(item, "background"));
    const std::string* description = as_string(member(item, "description"));
    card.overview = description ? *description : "";
    card.year = title_year(item);
    card.type = series ? "series" : "movie";
    card.tmdb = *tmdb;
    if (ids && ids->is_object()) card.imdb = non_empty_string(member(*ids, "imdb"));
    // Only ratings above 0 and up to 10 are taken; a 0 stands for an unrated title and leaves the
    // field absent.
    if (auto v = as_double(member(item, "vote_average")); v && *v > 0 && *v <= 10) card.rating_tmdb = *v;
    return card;
}

// Asks which keys are offered, picks the matching candidates, then fetches them one after another.
// It has no error result: if everything fails, the list is empty.
std::vector<CatalogRow> fetch_cloud_rails(const cloud::CloudClient& cloud, std::string_view media_type,
                                          std::string_view language_code) {
    std::string v2 = cloud::endpoints().cloud_v2;
    std::vector<std::string> offered;
    // When this request fails or lists nothing, offered stays empty and every candidate counts as
    // a match.
    if (auto keys = read_cloud_value(cloud, net::fill_url("{}/catalog/key", v2)); keys && keys->is_array())
        for (const auto& k : *keys)
            if (k.is_string()) offered.push_back(k.get<std::string>());

    std::vector<const RailCandidate*> selected;
    for (const auto& c : rail_candidates(media_type)) {
        std::string_view event = c.event;
        // Either text may contain the other, so the key "originals" matches the event
        // "movie_originals", and a longer key matches the event inside it.
        bool matches = offered.empty() || std::any_of(offered.begin(), offered.end(), [&](const std::string& k) {
                           return k.find(event) != std::string::npos || event.find(k) != std::string_view::npos;
                       });
        // Stops two rows with the same title. With no keys known, a movie query selects
        // movie_originals, world_cinema and collections, which makes three requests and not five.
        bool title_taken = std::any_of(selected.begin(), selected.end(),
                                       [&](const RailCandidate* s) { return std::string_view(s->title) == c.title; });
        if (matches && !title_taken) selected.push_back(&c);
    }

    std::vector<CatalogRow> rows;
    for (const RailCandidate* c : selected) {
        auto data =
            read_cloud_value(cloud, net::fill_url("{}/catalog/key-data?event={}&language={}", v2, {c->event, language_code}));
        if (!data) continue;
        const std::string* title = as_string(member(*data, "title"));
        const std::string* media = as_string(member(*data, "type"));
        CatalogRow row{c->row_id, title ? *title : c->title, {}};
        if (const json* items = member(*data, "data"); items && items->is_array())
            for (const auto& item : *items) {
                // The limit counts finished cards, so items that were skipped do not use up one of
                // the 12 places.
                if (row.items.size() >= 12) break;
                if (auto card = meta_item_to_card(item, media ? *media : "movie")) row.items.push_back(std::move(*card));
            }
        // A row without a single usable card is left out, so callers get no empty rows.
        if (!row.items.empty()) rows.push_back(std::move(row));
    }
    return rows;
}

// Requires a stored session and reports its absence as an error, since fetch_cloud_rails would
// merely return an empty list.
Result<std::vector<CatalogRow>> discover_cloud_rails(const cloud::CloudClient& cloud, std::string_view media_type) {
    BRV_TRY(std::string media, discover_media_type(media_type));
    std::string language = profile_language();
    // Keeps the part before the hyphen: "pt-BR" gives "pt". Without a hyphen find returns npos and
    // the whole text is used.
    std::string code = ascii_lower(language.substr(0, language.find('-')));
    // The token is only tested for presence here; the requests get theirs through
    // with_session_retry.
    BRV_TRY(std::optional<std::string> stored, cloud::session_access_token());
    if (!stored) return fail(std::string(cloud::kNotSignedIn));
    return fetch_cloud_rails(cloud, media, code);
}

}  // namespace brivanta::catalog
