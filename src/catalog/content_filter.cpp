#include "catalog/content_filter.h"

#include <algorithm>

#include "platform/folders.h"
#include "store/prefs.h"
#include "store/vault.h"
#include "core/files.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "iptv/catalog_scan.h"

namespace brivanta::catalog {

namespace {

std::vector<int64_t> positive_ids(const json& stored, std::string_view key) {
    std::vector<int64_t> ids;
    const json* list = member(stored, key);
    if (!list || !list->is_array()) return ids;
    for (const auto& v : *list)
        if (auto n = as_int64(&v); n && *n >= 1) ids.push_back(*n);
    return ids;
}

void append_missing(std::vector<int64_t>& ids, int64_t id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

bool contains(const std::vector<int64_t>& ids, int64_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

ContentFilter content_filter_from_value(const json& stored, bool kids) {
    ContentFilter f;
    if (stored.is_object()) {
        const json* hide = member(stored, "hideAdult");
        f.hide_adult = hide && hide->is_boolean() ? hide->get<bool>() : true;
        f.blocked_movie_genre_ids = positive_ids(stored, "blockedMovieGenreIds");
        f.blocked_tv_genre_ids = positive_ids(stored, "blockedTvGenreIds");
    }
    if (kids) {
        f.kids = true;
        f.hide_adult = true;
        append_missing(f.blocked_movie_genre_ids, kGenreHorror);
        append_missing(f.blocked_movie_genre_ids, kGenreThriller);
        append_missing(f.blocked_tv_genre_ids, kGenreHorror);
    }
    return f;
}

ContentFilter load_content_filter() {
    auto session = store::load_session();
    bool kids = session.ok() && session->is_kid_profile;
    json stored;  // null: the defaults
    if (session.ok() && session->profile_id) {
        std::string id(trim_space(to_valid_utf8(*session->profile_id)));
        if (!id.empty()) {
            std::string key = "settings.profile." + sanitize_file_key(id) + ".content.v1";
            auto prefs = platform::prefs_dir();
            auto cache = platform::cache_dir();
            if (prefs && cache) {
                auto value = store::prefs_read(*prefs, *cache, key);
                if (value && *value) stored = std::move(**value);
            }
        }
    }
    return content_filter_from_value(stored, kids);
}

bool passes_content_filter(const json& result, std::string_view media, const ContentFilter& filter) {
    if (filter.hide_adult) {
        const json* adult = member(result, "adult");
        if (adult && adult->is_boolean() && adult->get<bool>()) return false;
    }
    if (filter.kids) {
        const json* title = member(result, "title");
        if (!title) title = member(result, "name");
        const std::string* text = as_string(title);
        if (text && iptv::is_adult_category(*text)) return false;
    }
    const json* genres = member(result, "genre_ids");
    if (!genres || !genres->is_array() || genres->empty()) return true;
    std::vector<int64_t> ids;
    for (const auto& g : *genres)
        if (auto n = as_int64(&g)) ids.push_back(*n);
    if (filter.kids && !ids.empty()) {
        for (auto id : ids)
            if (id == kGenreHorror || id == kGenreThriller) return false;
        std::vector<int64_t> safe = media == "tv" ? std::vector<int64_t>{16, 10751, 10762}
                                                  : std::vector<int64_t>{16, 10751};
        bool any_safe = std::any_of(ids.begin(), ids.end(), [&](int64_t id) { return contains(safe, id); });
        if (!any_safe) return false;
    }
    for (auto id : ids) {
        bool blocked = media == "movie"  ? contains(filter.blocked_movie_genre_ids, id)
                       : media == "tv" ? contains(filter.blocked_tv_genre_ids, id)
                                       : contains(filter.blocked_movie_genre_ids, id) ||
                                             contains(filter.blocked_tv_genre_ids, id);
        if (blocked) return false;
    }
    return true;
}

void append_kids_filter(std::string& query, std::string_view media_type) {
    if (query.find("include_adult=") == std::string::npos) query += "&include_adult=false";
    if (media_type == "tv")
        query += "&certification_country=US&certification.lte=TV-G&with_genres=16|10751|10762";
    else if (media_type == "movie")
        query += "&certification_country=US&certification.lte=PG&with_genres=16|10751";
}

std::string without_genres_param(const std::vector<int64_t>& ids) {
    if (ids.empty()) return "";
    std::string out = "&without_genres=";
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i) out += ",";
        out += std::to_string(ids[i]);
    }
    return out;
}

const std::vector<int64_t>& blocked_genres_for(const ContentFilter& filter, std::string_view media_type) {
    return media_type == "tv" ? filter.blocked_tv_genre_ids : filter.blocked_movie_genre_ids;
}

}  // namespace brivanta::catalog
