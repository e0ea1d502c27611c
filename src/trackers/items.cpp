/*
 * Cleans ids into TrackerItem values and assembles the JSON the trackers receive.
 * make_tracker_item refuses an unusable id, and the body builders rely on that instead of checking
 * again. ids_json supplies the ids object for the bodies; list_body serves the plain lists,
 * history_body groups episodes under their shows and scrobble_body describes a single title with
 * its progress. In the bodies a kind other than "tv" is treated as a movie.
 */
#include "trackers/items.h"

#include <algorithm>
#include <map>

#include "core/remote_json.h"
#include "core/text.h"
#include "library/tracker_action.h"

namespace brivanta::trackers {

std::optional<TrackerItem> make_tracker_item(const std::string& tmdb, const std::optional<std::string>& imdb,
                                             const std::string& type, int32_t season, int32_t episode) {
    std::string id(trim_space(tmdb));
    if (id.empty() || id == "0") return std::nullopt;
    TrackerItem item;
    item.tmdb = std::move(id);
    item.kind = library::tracker_kind(type);
    if (imdb && !imdb->empty()) item.imdb = imdb;
    item.season = season;
    item.episode = episode;
    return item;
}

bool is_episode(const TrackerItem& item) { return item.kind == "tv" && item.season >= 0 && item.episode >= 1; }

std::pair<std::string, std::optional<std::string>> tracker_item_ids(const json& value) {
    const json* container = &value;
    // An "ids" member wins even when it is no object: {"ids": 5, "tmdb": 7} yields an empty id,
    // not "7".
    if (value.is_object())
        if (const json* ids = member(value, "ids")) container = ids;
    if (!container->is_object()) return {"", std::nullopt};
    return {id_text(member(*container, "tmdb")).value_or(""), non_empty_string(member(*container, "imdb"))};
}

json ids_json(const std::string& tmdb, const std::optional<std::string>& imdb) {
    json ids = json::object();
    if (auto n = parse_decimal_i64(tmdb)) ids["tmdb"] = *n;
    else ids["tmdb"] = tmdb;
    if (imdb) ids["imdb"] = *imdb;
    return ids;
}

json scrobble_ids_json(const TrackerItem& item, bool simkl_form) {
    json ids = ids_json(item.tmdb, item.imdb);
    // Overwrites the number ids_json may have stored, so the id 603 goes out as the text "603".
    if (simkl_form) ids["tmdb"] = item.tmdb;
    return ids;
}

namespace {

// Season and episode play no part here and repeats are not merged: two episodes of one show give
// two entries in "shows".
json list_body(const std::vector<TrackerItem>& items, const std::optional<std::string>& list) {
    json movies = json::array(), shows = json::array();
    for (const auto& item : items) {
        json e = {{"ids", ids_json(item.tmdb, item.imdb)}};
        if (list) e["to"] = *list;
        (item.kind == "tv" ? shows : movies).push_back(std::move(e));
    }
    return json{{"movies", std::move(movies)}, {"shows", std::move(shows)}};
}

}  // namespace

json items_body(const std::vector<TrackerItem>& items) { return list_body(items, std::nullopt); }
json single_item_body(const TrackerItem& item) { return items_body({item}); }
json list_add_body(const std::vector<TrackerItem>& items, const std::string& list) { return list_body(items, list); }

json history_body(const std::vector<TrackerItem>& items) {
    json movies = json::array();
    struct Show {
        json ids;
        json seasons = json::array();
        bool whole = false;
    };
    std::map<std::string, Show> shows;  // ascending byte order of the TMDB ids
    for (const auto& item : items) {
        if (item.kind != "tv") {
            movies.push_back({{"ids", ids_json(item.tmdb, item.imdb)}});
            continue;
        }
        auto [it, fresh] = shows.try_emplace(item.tmdb);
        // The ids come from the show's first item; those of later items with the same TMDB id are
        // not looked at.
        if (fresh) it->second.ids = ids_json(item.tmdb, item.imdb);
        Show& show = it->second;
        // A show without an episode means the whole show; "season 0, episode 0" would name
        // an episode that does not exist.
        if (!is_episode(item)) {
            // Wins whatever the order of the items: seasons gathered before or after this one are
            // left out of the body.
            show.whole = true;
            continue;
        }
        // Seasons stay in first-seen order. Season 1 episodes 1 and 2, then season 2 episode 1,
        // give two elements: number 1 with episodes 1 and 2, and number 2 with episode 1.
        auto season = std::find_if(show.seasons.begin(), show.seasons.end(), [&](const json& s) {
            return s["number"].is_number_integer() && s["number"].get<int64_t>() == item.season;
        });
        if (season != show.seasons.end())
            (*season)["episodes"].push_back({{"number", item.episode}});
        else
            show.seasons.push_back({{"number", item.season}, {"episodes", json::array({{{"number", item.episode}}})}});
    }
    json list = json::array();
    for (auto& [id, show] : shows) {
        json o = {{"ids", std::move(show.ids)}};
        if (!show.whole) o["seasons"] = std::move(show.seasons);
        list.push_back(std::move(o));
    }
    return json{{"movies", std::move(movies)}, {"shows", std::move(list)}};
}

json scrobble_body(const TrackerItem& item, int32_t progress, bool simkl_form) {
    // 0 and 1 are sent as 1, 50 as 50 and 100 as 99.
    int32_t sent = progress < 2 ? 1 : std::min(progress, 99);
    json ids = scrobble_ids_json(item, simkl_form);
    if (item.kind == "tv") {
        // Season and episode are not tested with is_episode here, so a "tv" item should already
        // name an episode.
        json episode = {{"season", item.season}, {simkl_form ? "episode" : "number", item.episode}};
        return json{{"episode", std::move(episode)}, {"progress", sent}, {"show", {{"ids", std::move(ids)}}}};
    }
    return json{{"movie", {{"ids", std::move(ids)}}}, {"progress", sent}};
}

}  // namespace brivanta::trackers
