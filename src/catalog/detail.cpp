#include "catalog/detail.h"

#include "core/result.h"
#include "cloud/endpoints.h"
#include "cloud/envelope.h"
#include "cloud/request.h"
#include "cloud/session.h"
#include "catalog/tmdb.h"
#include "library/watchlist.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "net/url.h"

namespace brivanta::catalog {

namespace {

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

bool all_digits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

Result<TmdbId> parse_tmdb_id(std::string_view raw) {
    std::string id(trim_space(to_valid_utf8(raw)));
    if (id.empty()) return fail("Empty media id");
    auto parts = split(id, ':');
    if (parts.size() == 3 && parts[0] == "tmdb" && !parts[2].empty()) {
        bool tv = parts[1] == "series" || parts[1] == "show" || parts[1] == "tv";
        return TmdbId{tv ? "tv" : "movie", parts[2]};
    }
    if (parts.size() == 1 && all_digits(id)) return TmdbId{"movie", id};
    return fail("Unsupported id '" + id + "' — expected tmdb:movie:ID or tmdb:tv:ID");
}

std::optional<std::string> first_result_id(const json& value, std::string_view member_name) {
    const json* list = member(value, member_name);
    if (!list || !list->is_array() || list->empty()) return std::nullopt;
    const json& first = (*list)[0];
    if (!first.is_object()) return std::nullopt;
    return id_text(member(first, "id"));
}

Result<json> fetch_cloud_detail(const cloud::CloudClient& cloud, const std::string& token, const std::string& media_type,
                                const std::string& tmdb_id, const std::optional<std::string>& imdb_id) {
    std::string v1 = cloud::endpoints().cloud_v1;
    auto url = imdb_id && !imdb_id->empty()
                   ? net::fill_url("{}/detail/{}?tmdb={}&imdb={}", v1, {media_type, tmdb_id, *imdb_id})
                   : net::fill_url("{}/detail/{}?tmdb={}", v1, {media_type, tmdb_id});
    return get_cloud_data(cloud, token, url, false);
}

Result<DetailDto> detail_fetch(const cloud::CloudClient& cloud, const std::string& arg) {
    if (!cloud.tmdb_key) return fail("TMDB key missing — cannot load Detail");
    const std::string& key = *cloud.tmdb_key;

    TmdbId title;
    if (auto parsed = parse_tmdb_id(arg)) {
        title = *parsed;
    } else {
        std::string imdb(trim_space(to_valid_utf8(arg)));
        if (imdb.size() >= 5 && imdb.compare(0, 5, "imdb:") == 0) imdb.erase(0, 5);
        if (imdb.size() < 5 || imdb.compare(0, 2, "tt") != 0)
            return fail("Unsupported id '" + arg + "' — expected tmdb:movie:ID, tmdb:tv:ID, or imdb:tt…");
        BRV_TRY(std::string find, tmdb_path("find/{}?api_key={}&external_source=imdb_id", {imdb, key}));
        BRV_TRY(json found, tmdb_get_json(cloud, find));
        if (auto id = first_result_id(found, "movie_results")) title = {"movie", *id};
        else if (auto tv = first_result_id(found, "tv_results")) title = {"tv", *tv};
        else return fail("No TMDB title for " + imdb);
    }

    std::string language = profile_language();
    std::string append = title.media_type == "tv" ? "content_ratings,credits,videos,images,external_ids"
                                                  : "release_dates,credits,videos,images,external_ids";
    auto path = tmdb_path(title.media_type + "/{}?api_key={}&language={}&append_to_response=" + append,
                          {title.id, key, language});
    if (!path) return fail(path.error());
    auto reply = tmdb_get_json(cloud, *path);
    Result<DetailDto> record =
        reply ? tmdb_detail_to_record(*reply, title.media_type) : Result<DetailDto>(fail(reply.error()));

    if (!record) {
        std::string tmdb_error = record.error();
        BRV_TRY(std::optional<std::string> token, cloud::session_access_token());
        if (!token) return fail(tmdb_error);
        auto data = fetch_cloud_detail(cloud, *token, title.media_type, title.id, std::nullopt);
        if (!data) return fail(tmdb_error);
        record = cloud_detail_to_record(*data, title.media_type, title.id);
        if (!record) return fail(record.error());
    }

    DetailDto& d = *record;
    auto token = cloud::session_access_token();
    if (!token || !*token) return std::move(d);
    auto completion = fetch_cloud_detail(cloud, **token, title.media_type, title.id, d.imdb);
    if (completion) merge_cloud_detail(d, *completion);
    else d.partial = true;
    auto state = library::get_watchlist_status(cloud, **token, title.media_type, title.id, d.imdb);
    if (state) {
        d.in_watchlist = state->status;
        d.watchlist_id = state->id;
    } else {
        d.partial = true;
    }
    return std::move(d);
}

Result<SeasonDto> detail_season_fetch(const cloud::CloudClient& cloud, const std::string& tmdb, int32_t season) {
    if (season < 0) return fail("Invalid season");
    if (!cloud.tmdb_key) return fail("TMDB key missing");
    std::string language = profile_language();
    std::string id(trim_space(to_valid_utf8(tmdb)));
    BRV_TRY(std::string path, tmdb_path("tv/{}/season/{}?api_key={}&language={}",
                                        {id, std::to_string(season), *cloud.tmdb_key, language}));
    BRV_TRY(json reply, tmdb_get_json(cloud, path));
    return season_from_reply(reply, season);
}

Result<std::vector<TitleCard>> detail_recommendations_fetch(const cloud::CloudClient& cloud, const std::string& id) {
    BRV_TRY(TmdbId title, parse_tmdb_id(id));
    if (!cloud.tmdb_key) return std::vector<TitleCard>{};
    std::string language = profile_language();
    BRV_TRY(std::string path, tmdb_path(title.media_type + "/{}/recommendations?api_key={}&language={}&page=1",
                                        {title.id, *cloud.tmdb_key, language}));
    auto reply = tmdb_get_json(cloud, path);
    if (!reply) return std::vector<TitleCard>{};
    auto cards = tmdb_results_to_items(page_results(*reply), title.media_type, 18);
    std::string self = "tmdb:" + title.media_type + ":" + title.id;
    std::erase_if(cards, [&](const TitleCard& c) { return c.id == self; });
    return cards;
}

}  // namespace brivanta::catalog
