#include "catalog/tmdb.h"

#include "core/result.h"
#include "cloud/endpoints.h"
#include "store/vault.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "net/http_status.h"
#include "net/url.h"

namespace brivanta::catalog {

namespace {

constexpr size_t kErrorBodyBudget = 200;
// A detail with everything appended to it is well under a megabyte.
constexpr size_t kTmdbAnswerLimit = size_t{8} << 20;
constexpr size_t kTmdbSetLimit = size_t{32} << 20;

struct Attempt {
    enum Kind { Answer, Retry, Stop } kind;
    Result<json> value;
};

// Reads one base's answer: a parsed reply, a failure that lets the next base try, or a
// failure that ends the call.
Attempt read_attempt(const std::string& base, const Result<net::HttpResponse>& response) {
    // A body past its limit was read from this base: the call ends with that sentence.
    if (!response && response.error_kind() == ErrorKind::TooLarge) return {Attempt::Stop, fail(response.failure())};
    if (!response) return {Attempt::Retry, fail("TMDB connect (" + base + "): " + response.error())};
    std::string body = to_valid_utf8(response->body);
    if (response->status >= 200 && response->status <= 299) {
        auto parsed = parse_remote_json(body);
        return {parsed ? Attempt::Answer : Attempt::Stop, std::move(parsed)};
    }
    return {Attempt::Retry, fail("TMDB HTTP " + net::http_status_text(response->status) + " (" + base +
                                 "): " + cut_text(body, kErrorBodyBudget))};
}

Result<json> masked(const cloud::CloudClient& cloud, Result<json> r) {
    if (r) return r;
    return fail(mask_tmdb_key(cloud, r.error()));
}

}  // namespace

std::string mask_tmdb_key(const cloud::CloudClient& cloud, std::string text) {
    if (!cloud.tmdb_key || cloud.tmdb_key->empty()) return text;
    const std::string mask = "•••";
    // The key travels percent-encoded in the query, so a peer may quote either form.
    for (const std::string& key : {*cloud.tmdb_key, net::percent_encode(*cloud.tmdb_key)})
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + mask.size()))
            text.replace(at, key.size(), mask);
    return text;
}

Result<std::string> tmdb_path(std::string_view pattern, std::initializer_list<std::string_view> values) {
    return net::fill_url("{}" + std::string(pattern), "", values);
}

Result<json> tmdb_get_json(const cloud::CloudClient& cloud, std::string_view path) {
    return std::move(tmdb_get_json_all(cloud, {std::string(path)})[0]);
}

std::vector<Result<json>> tmdb_get_json_all(const cloud::CloudClient& cloud, const std::vector<std::string>& paths) {
    std::vector<Result<json>> results(paths.size(), fail(""));
    std::vector<size_t> pending;
    for (size_t i = 0; i < paths.size(); ++i) pending.push_back(i);
    cloud::Endpoints ep = cloud::endpoints();
    // The answers of one call (a home page's rails, a row of titles) share one limit besides
    // each answer's own.
    auto budget = std::make_shared<net::BodyBudget>(kTmdbSetLimit, "The set of TMDB answers");
    for (const std::string& base : {ep.tmdb_api_base, ep.tmdb_api_alt_base}) {
        if (pending.empty()) break;
        std::vector<net::HttpRequest> requests;
        for (size_t i : pending) {
            net::HttpRequest r{.url = base + "/" + paths[i]};
            r.max_body_bytes = kTmdbAnswerLimit;
            r.body_name = "TMDB answer";
            r.shared_budget = budget;
            requests.push_back(std::move(r));
        }
        auto responses = cloud.http->send_all(requests);
        std::vector<size_t> still;
        for (size_t k = 0; k < pending.size(); ++k) {
            Attempt a = read_attempt(base, responses[k]);
            results[pending[k]] = masked(cloud, std::move(a.value));
            if (a.kind == Attempt::Retry) still.push_back(pending[k]);
        }
        pending = std::move(still);
    }
    return results;
}

std::string profile_language() {
    auto session = store::load_session();
    if (session && session->language) {
        std::string lang(trim_space(to_valid_utf8(*session->language)));
        if (!lang.empty()) return lang;
    }
    return "en-US";
}

std::string tmdb_list_page_path(std::string_view list_path, std::string_view key, std::string_view language) {
    return std::string(list_path) + tmdb_path("?api_key={}&language={}&page=1", {key, language}).value();
}

std::string tmdb_discover_page_path(std::string_view media_type, std::string_view key, std::string_view language,
                                    std::string_view sort, std::string_view extra, const ContentFilter& filter) {
    std::string path = "discover/" + std::string(media_type) +
                       tmdb_path("?api_key={}&language={}&page=1", {key, language}).value() +
                       "&sort_by=" + std::string(sort) + std::string(extra);
    append_kids_filter(path, media_type);
    path += without_genres_param(blocked_genres_for(filter, media_type));
    return path;
}

json page_results(const json& reply) {
    const json* results = member(reply, "results");
    return results && results->is_array() ? *results : json::array();
}

Result<json> tmdb_list_page(const cloud::CloudClient& cloud, std::string_view list_path, std::string_view key,
                            std::string_view language) {
    BRV_TRY(json reply, tmdb_get_json(cloud, tmdb_list_page_path(list_path, key, language)));
    return page_results(reply);
}

Result<json> tmdb_discover_page(const cloud::CloudClient& cloud, std::string_view media_type, std::string_view key,
                                std::string_view language, std::string_view sort, std::string_view extra,
                                const ContentFilter& filter) {
    BRV_TRY(json reply,
            tmdb_get_json(cloud, tmdb_discover_page_path(media_type, key, language, sort, extra, filter)));
    return page_results(reply);
}

const std::array<ProviderRail, 6>& provider_rails() {
    static const std::array<ProviderRail, 6> kRails = {{
        {"provider:trending_movie", "Trending Movies", "trending/movie/day", "movie", "Trending", "popularity.desc", ""},
        {"provider:trending_tv", "Hot TV Shows", "trending/tv/day", "tv", "Trending", "popularity.desc", ""},
        {"provider:now_playing", "In Theaters", "movie/now_playing", "movie", "In theaters",
         "primary_release_date.desc", ""},
        {"provider:airing_today", "New Episodes", "tv/airing_today", "tv", "New episodes", "first_air_date.desc", ""},
        {"provider:top_rated_movie", "Hall of Fame", "movie/top_rated", "movie", "Top rated", "vote_average.desc",
         "&vote_count.gte=50"},
        {"provider:top_rated_tv", "Best of TV", "tv/top_rated", "tv", "Top rated", "vote_average.desc",
         "&vote_count.gte=50"},
    }};
    return kRails;
}

const ProviderRail* provider_rail(std::string_view id) {
    for (const auto& rail : provider_rails())
        if (rail.id == id) return &rail;
    return nullptr;
}

HomeRails tmdb_home_rails(const cloud::CloudClient& cloud) {
    HomeRails out;
    if (!cloud.tmdb_key) return out;
    const std::string& key = *cloud.tmdb_key;
    std::string language = profile_language();
    ContentFilter filter = load_content_filter();

    std::vector<std::string> paths;
    for (const auto& rail : provider_rails())
        paths.push_back(filter.kids ? tmdb_discover_page_path(rail.media_type, key, language, rail.kids_sort,
                                                              rail.kids_extra, filter)
                                    : tmdb_list_page_path(rail.list_path, key, language));
    auto replies = tmdb_get_json_all(cloud, paths);

    for (size_t i = 0; i < provider_rails().size(); ++i) {
        if (!replies[i]) continue;
        const ProviderRail& rail = provider_rails()[i];
        json kept = json::array();
        for (const auto& r : page_results(*replies[i]))
            if (passes_content_filter(r, rail.media_type, filter)) kept.push_back(r);
        auto cards = tmdb_results_to_items(kept, std::string(rail.media_type), 20);
        if (!cards.empty()) out.rows.push_back({std::string(rail.id), std::string(rail.title), std::move(cards)});
    }
    out.has_tmdb = !out.rows.empty();
    out.tmdb_missing = out.rows.empty();
    return out;
}

}  // namespace brivanta::catalog
