/*
 * Turns a list of on-demand item ids into a JSON array of poster addresses by asking TMDB about
 * each accepted id. Ids are filtered and capped first, then looked up group by group, and the
 * answers of one group are read before the next group is asked. Only a missing key fails the whole
 * call; an id that yields no path, no answer or no poster just adds no entry, so the array can be
 * shorter than the list or empty.
 */
#include "playlists/vod_posters.h"

#include <algorithm>

#include "catalog/tmdb.h"

namespace brivanta::playlists {

namespace {
constexpr size_t kMaxIds = 40;
constexpr size_t kGroup = 4;
}  // namespace

Result<ordered_json> vod_posters(const cloud::CloudClient& cloud, std::string_view kind, const std::vector<std::string>& ids) {
    std::string media = kind == "series" || kind == "tv" ? "tv" : "movie";
    // Tested before the ids are looked at, so even an empty list is an error without a key. The
    // dereference of the key in the loop relies on this return.
    if (!cloud.tmdb_key) return fail("TMDB key missing \u2014 set secrets/tmdb.key or BRIVANTA_TMDB_API_KEY");
    std::string language = catalog::profile_language();
    std::vector<std::string> accepted;
    for (const auto& id : ids) {
        // The cap counts accepted ids, so malformed ones use up none of the 40 places. Ids past
        // the cap are dropped without an error.
        if (accepted.size() == kMaxIds) break;
        // all_of is true for an empty string, hence the separate test. Duplicates are kept and
        // looked up once for each occurrence.
        if (!id.empty() && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
            accepted.push_back(id);
    }
    ordered_json out = ordered_json::array();
    for (size_t start = 0; start < accepted.size(); start += kGroup) {
        // With 10 accepted ids the groups cover indexes 0 to 3, 4 to 7 and 8 to 9; min ends the
        // last one at the end of the list.
        std::vector<std::string> group(accepted.begin() + start, accepted.begin() + std::min(start + kGroup, accepted.size()));
        std::vector<std::string> paths;
        // Grows in step with paths, so index i names the same item in both even after an id
        // without a path was skipped. The answers are matched to their ids by that index.
        std::vector<std::string> asked;
        for (const auto& id : group) {
            // The language comes from the stored profile: encoded, so it stays one query value.
            auto path = catalog::tmdb_path("{}/{}?api_key={}&language={}", {media, id, *cloud.tmdb_key, language});
            if (!path) continue;
            paths.push_back(std::move(*path));
            asked.push_back(id);
        }
        auto answers = catalog::tmdb_get_json_all(cloud, paths);
        for (size_t i = 0; i < answers.size(); ++i) {
            if (!answers[i] || !answers[i]->is_object()) continue;
            auto poster = answers[i]->find("poster_path");
            // TMDB gives null for a title without a poster, so the type is tested before get,
            // which throws on a value that is not a string.
            if (poster == answers[i]->end() || !poster->is_string() || poster->get<std::string>().empty()) continue;
            ordered_json entry = ordered_json::object();
            entry["tmdb"] = asked[i];
            entry["poster"] = catalog::tmdb_image_url(catalog::kPosterSize, poster->get<std::string>());
            out.push_back(std::move(entry));
        }
    }
    return out;
}

}  // namespace brivanta::playlists
