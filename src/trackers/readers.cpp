/*
 * Reads the differently shaped JSON lists of the account, Trakt and Simkl into common items, then
 * fills in missing TMDB ids. Each list reader finds the object holding the title's ids, settles
 * the kind, season and episode, and mostly leaves the choice of keeping or dropping the entry to
 * `entry_item`. That helper can produce items with an empty TMDB id, so lists are meant to go
 * through `map_missing_tmdb_ids` before an item's TMDB id is relied on. The mapping step is the
 * one part that uses the network, and it shares a single lookup budget across a list.
 */
#include "trackers/readers.h"

#include <cmath>
#include <limits>

#include "catalog/tmdb.h"
#include "library/watched.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "library/tracker_action.h"
#include "net/url.h"

namespace brivanta::trackers {

namespace {

using Ids = std::pair<std::string, std::optional<std::string>>;

bool has_key(const json& value, std::string_view key) { return member(value, key) != nullptr; }

int32_t read_int(const json* value) {
    auto n = as_int64(value);
    return n ? low_32(*n) : 0;
}

// The entry rule: an item from its ids, or one with an empty TMDB id when only an IMDb id is
// known (for the mapping step); none with neither.
std::optional<TrackerItem> entry_item(const Ids& ids, const std::string& type, int32_t season, int32_t episode) {
    // The regular builder goes first; the hand-built item below it is for titles known by IMDb id
    // alone. Season and episode are kept there, so filling in the TMDB id later completes the
    // item.
    if (auto item = make_tracker_item(ids.first, ids.second, type, season, episode)) return item;
    if (!ids.second || ids.second->empty()) return std::nullopt;
    return TrackerItem{"", library::tracker_kind(type), ids.second, season, episode};
}

std::optional<ProgressItem> progress_entry(const Ids& ids, const std::string& type, int32_t season, int32_t episode,
                                           const json& element) {
    // `ids` come from the nested title, but time and progress from the outer element.
    // `{"movie":{"ids":...},"progress":42.5}` takes its ids from `movie` and a progress of 43 from
    // the element.
    auto item = entry_item(ids, type, season, episode);
    if (!item) return std::nullopt;
    return ProgressItem{std::move(*item), read_entry_time(element), read_progress(member(element, "progress"))};
}

// The type word of a key: its value when it is a text, else "movie".
std::string type_word(const json* value) {
    const std::string* text = as_string(value);
    return text ? *text : "movie";
}

// One item per episode of a watched show's "seasons".
void read_show_seasons(const json& element, const Ids& show_ids, std::vector<TrackerItem>& out) {
    const json* seasons = member(element, "seasons");
    if (!seasons || !seasons->is_array()) return;
    for (const auto& season : *seasons) {
        if (!season.is_object()) continue;
        int32_t number = read_int(member(season, "number"));
        const json* episodes = member(season, "episodes");
        if (!episodes || !episodes->is_array()) continue;
        for (const auto& episode : *episodes) {
            int32_t e = episode.is_object() ? read_int(member(episode, "number")) : 0;
            // The episodes carry the show's ids, not their own, and differ by season and episode
            // number alone: a season 1 with episodes 1 to 3 gives three items with the same ids.
            if (auto item = entry_item(show_ids, "tv", number, e)) out.push_back(std::move(*item));
        }
    }
}

// Shared by both overloads of `map_missing_tmdb_ids`; `item_of` reaches the `TrackerItem` inside
// either entry type. Input order is kept.
template <typename T>
std::vector<T> map_list(const cloud::CloudClient& cloud, std::vector<T> list, TrackerItem& (*item_of)(T&)) {
    // One pass for the whole list: thirty episodes of a show carry the same IMDb id, and once it
    // is found the rest cost no further request.
    MappingPass pass;
    std::vector<T> out;
    out.reserve(list.size());
    for (auto& entry : list) {
        TrackerItem& item = item_of(entry);
        if (trim_space(item.tmdb).empty() && item.imdb) {
            if (auto tmdb = map_imdb_to_tmdb(cloud, pass, *item.imdb, item.kind)) item.tmdb = *tmdb;
        }
        // An entry whose lookup failed or was beyond the budget still has a blank id and is
        // dropped here. `item` refers into `entry`, so it has to be tested before the move.
        if (!trim_space(item.tmdb).empty()) out.push_back(std::move(entry));
    }
    return out;
}

// Both accessors return a reference, so that the id set in `map_list` lands in the entry itself
// and not in a copy.
TrackerItem& self(TrackerItem& item) { return item; }
TrackerItem& inner(ProgressItem& entry) { return entry.item; }

}  // namespace

int32_t read_progress(const json* value) {
    auto number = as_double(value);
    if (!number) return 0;
    // Rounding comes before the limits: 0.4 becomes 0, 0.5 becomes 1, and 99.5 becomes 100.
    double rounded = std::round(*number);
    // NaN fails both comparisons below and would reach the cast, where converting it to an integer
    // is undefined. The limits guard the cast in the same way against huge values.
    if (std::isnan(rounded)) return 0;
    if (rounded < 1) return 0;
    if (rounded > 100) return 100;
    return static_cast<int32_t>(rounded);
}

int64_t read_entry_time(const json& element) {
    if (auto t = library::history_item_timestamp(element)) return *t;
    if (const json* item = member(element, "item"))
        if (auto t = library::history_item_timestamp(*item)) return *t;
    return 0;
}

std::optional<TrackerItem> read_cloud_watchlist_entry(const json& element) {
    const json* title = first_member(element, {"metaObject", "meta_object", "item"});
    // Without a nested title object the element is itself the title.
    if (!title) title = &element;
    // Ids may sit in the title object or beside it. With an `ids` member on either level the title
    // is read first, and an empty TMDB id then sends the search to the outer element.
    Ids ids = (has_key(*title, "ids") || has_key(element, "ids")) ? tracker_item_ids(*title) : tracker_item_ids(element);
    if (ids.first.empty()) ids = tracker_item_ids(element);
    // A type on the outer element wins over the title's. If it is present but not a text, it
    // counts as "movie" and the title's type is not looked at.
    std::string type = has_key(element, "type") ? type_word(member(element, "type"))
                       : has_key(*title, "type") ? type_word(member(*title, "type"))
                                                 : "movie";
    return entry_item(ids, type, 0, 0);
}

std::optional<TrackerItem> read_cloud_watched_item(const library::WatchedItem& watched) {
    // Numbers stored on a movie are ignored, so a film has season and episode 0 whatever its row
    // holds.
    bool tv = library::tracker_kind(watched.type) == "tv";
    return entry_item({watched.tmdb, watched.imdb}, watched.type, tv ? watched.season.value_or(0) : 0,
                      tv ? watched.episode.value_or(0) : 0);
}

std::optional<ProgressItem> read_cloud_history_row(const json& row) {
    // Only the ids and a fallback type come from the nested title; season, episode and progress
    // are read from the row itself.
    const json* title = has_key(row, "item") ? member(row, "item") : &row;
    Ids ids = has_key(*title, "ids") ? tracker_item_ids(*title) : tracker_item_ids(row);
    const json* type = first_member(row, {"media_type", "type"});
    if (!type) type = member(*title, "type");
    std::string word = type ? type_word(type) : "movie";
    bool movie = library::tracker_kind(word) == "movie";
    int32_t season = movie ? 0 : read_int(member(row, "season"));
    int32_t episode = movie ? 0 : read_int(member(row, "episode"));
    // Calls the item builder directly instead of `entry_item`, so a row without a usable TMDB id
    // is dropped here and does not wait for the mapping step.
    auto item = make_tracker_item(ids.first, ids.second, word, season, episode);
    if (!item) return std::nullopt;
    return ProgressItem{std::move(*item), read_entry_time(row), read_progress(member(row, "progress"))};
}

std::vector<TrackerItem> read_trakt_watchlist(const std::vector<json>& elements) {
    std::vector<TrackerItem> out;
    for (const auto& element : elements) {
        std::optional<TrackerItem> item;
        // `movie` is tried before `show`; an element with neither leaves `item` empty and adds
        // nothing.
        if (const json* movie = member(element, "movie"))
            item = entry_item(tracker_item_ids(*movie), "movie", 0, 0);
        else if (const json* show = member(element, "show"))
            item = entry_item(tracker_item_ids(*show), "tv", 0, 0);
        if (item) out.push_back(std::move(*item));
    }
    return out;
}

std::vector<TrackerItem> read_trakt_watched_movies(const std::vector<json>& elements) {
    std::vector<TrackerItem> out;
    for (const auto& element : elements) {
        // Accepts the title wrapped in `movie` or lying directly in the element.
        const json* movie = member(element, "movie");
        if (auto item = entry_item(tracker_item_ids(movie ? *movie : element), "movie", 0, 0))
            out.push_back(std::move(*item));
    }
    return out;
}

std::vector<TrackerItem> read_trakt_watched_shows(const std::vector<json>& elements) {
    std::vector<TrackerItem> out;
    for (const auto& element : elements) {
        const json* show = member(element, "show");
        // The seasons lie beside `show`, not inside it, so the whole element is passed along with
        // the show's ids. A show without a seasons array adds nothing.
        read_show_seasons(element, tracker_item_ids(show ? *show : element), out);
    }
    return out;
}

std::optional<ProgressItem> read_trakt_playback_entry(const json& element) {
    if (!element.is_object()) return std::nullopt;
    if (const json* movie = member(element, "movie"))
        return progress_entry(tracker_item_ids(*movie), "movie", 0, 0, element);
    const json* show = member(element, "show");
    const json* episode = member(element, "episode");
    // A show without its episode is passed over, because the progress could not be tied to an
    // episode.
    if (!show || !episode) return std::nullopt;
    int32_t season = episode->is_object() ? read_int(member(*episode, "season")) : 0;
    int32_t number = episode->is_object() ? read_int(member(*episode, "number")) : 0;
    return progress_entry(tracker_item_ids(*show), "tv", season, number, element);
}

std::vector<ProgressItem> read_trakt_playback(const std::vector<json>& elements) {
    std::vector<ProgressItem> out;
    for (const auto& element : elements)
        if (auto entry = read_trakt_playback_entry(element)) out.push_back(std::move(*entry));
    return out;
}

// Finds the elements whether the answer is a bare array or an object wrapping one. In an object
// the first listed key that holds an array wins, even an empty one, and the lists are not joined:
// with both `movies` and `shows` filled, only the movies come back.
std::vector<json> simkl_item_list(const json& answer) {
    if (answer.is_array()) return std::vector<json>(answer.begin(), answer.end());
    if (answer.is_object())
        for (const char* key : {"movies", "shows", "tv", "anime", "items", "episodes"})
            if (const json* list = member(answer, key); list && list->is_array())
                return std::vector<json>(list->begin(), list->end());
    return {};
}

std::vector<TrackerItem> read_simkl_list(const json& answer, const std::string& type) {
    std::vector<TrackerItem> out;
    for (const auto& element : simkl_item_list(answer)) {
        // A show with seasons is not taken as one whole title here; `read_simkl_completed_shows`
        // reads it by episode.
        if (has_key(element, "seasons")) continue;
        if (auto item = entry_item(tracker_item_ids(element), type, 0, 0)) out.push_back(std::move(*item));
    }
    return out;
}

std::vector<TrackerItem> read_simkl_completed_shows(const json& answer) {
    std::vector<TrackerItem> out;
    for (const auto& element : simkl_item_list(answer)) read_show_seasons(element, tracker_item_ids(element), out);
    return out;
}

// Yields whole shows, with season and episode 0, even where an element lists its seasons.
std::vector<TrackerItem> read_simkl_watching(const json& answer) {
    std::vector<TrackerItem> out;
    for (const auto& element : simkl_item_list(answer))
        if (auto item = entry_item(tracker_item_ids(element), "tv", 0, 0)) out.push_back(std::move(*item));
    return out;
}

// Appends to `out` without clearing it, so `read_simkl_playback` can gather several lists into
// one.
void read_simkl_playback_entries(const std::vector<json>& elements, std::vector<ProgressItem>& out) {
    for (const auto& element : elements) {
        if (!element.is_object()) continue;
        const json* movie = member(element, "movie");
        const std::string* type = as_string(member(element, "type"));
        std::optional<ProgressItem> entry;
        // Either sign is enough for a movie: the nested object or the type word. Anything else
        // needs an `episode` member, and an element without one adds nothing.
        if (movie || (type && *type == "movie")) {
            entry = progress_entry(tracker_item_ids(movie ? *movie : element), "movie", 0, 0, element);
        } else if (const json* episode = member(element, "episode")) {
            const json* show = member(element, "show");
            int32_t season = 0, number = 0;
            if (episode->is_object()) {
                season = read_int(member(*episode, "season"));
                const json* n = member(*episode, "number");
                // The episode number may be under `number` or `episode`:
                // `{"season":2,"episode":5}` gives season 2, episode 5.
                number = read_int(n ? n : member(*episode, "episode"));
            }
            entry = progress_entry(tracker_item_ids(show ? *show : element), "tv", season, number, element);
        }
        if (entry) out.push_back(std::move(*entry));
    }
}

std::vector<ProgressItem> read_simkl_playback(const json& answer) {
    std::vector<ProgressItem> out;
    if (answer.is_array()) {
        read_simkl_playback_entries(std::vector<json>(answer.begin(), answer.end()), out);
        return out;
    }
    if (!answer.is_object()) return out;
    // The list's key already settles the kind here, so these elements need neither a `movie`
    // member nor a type.
    if (const json* movies = member(answer, "movies"); movies && movies->is_array())
        for (const auto& element : *movies) {
            if (!element.is_object()) continue;
            const json* movie = member(element, "movie");
            if (auto entry = progress_entry(tracker_item_ids(movie ? *movie : element), "movie", 0, 0, element))
                out.push_back(std::move(*entry));
        }
    // Unlike `simkl_item_list`, this reads all three lists when present, and each element still
    // decides for itself whether it is a movie or an episode.
    for (const char* key : {"episodes", "shows", "tv"})
        if (const json* list = member(answer, key); list && list->is_array())
            read_simkl_playback_entries(std::vector<json>(list->begin(), list->end()), out);
    return out;
}

std::optional<std::string> map_imdb_to_tmdb(const cloud::CloudClient& cloud, MappingPass& pass,
                                            const std::string& imdb, const std::string& kind) {
    // The id goes into the request path without encoding, so anything but "tt" followed by digits
    // is turned away first.
    if (imdb.size() < 2 || imdb.compare(0, 2, "tt") != 0) return std::nullopt;
    for (size_t i = 2; i < imdb.size(); ++i)
        if (imdb[i] < '0' || imdb[i] > '9') return std::nullopt;
    // Looked up before the budget test, so an id already found is still answered after the pass
    // has used its 40 lookups.
    if (auto it = pass.found.find(imdb); it != pass.found.end()) return it->second;
    if (pass.lookups >= kMaxTmdbLookups) return std::nullopt;
    // Counted before the request is made, so a failed lookup uses up the budget as well.
    ++pass.lookups;
    if (!cloud.tmdb_key) return std::nullopt;
    auto answer = catalog::tmdb_get_json(
        cloud, "find/" + imdb + "?api_key=" + net::percent_encode(*cloud.tmdb_key) + "&external_source=imdb_id");
    if (!answer) return std::nullopt;
    const char* order[2] = {"movie_results", "tv_results"};
    // Sets a preference, not a filter: for "tv" the show results come first, but a movie result is
    // still taken when they give no id.
    if (kind == "tv") std::swap(order[0], order[1]);
    for (const char* key : order) {
        const json* results = member(*answer, key);
        if (!results || !results->is_array() || results->empty()) continue;
        // Only the first result of a list is considered; if it has no integer id, the other list
        // is tried.
        auto id = as_int64(member(results->front(), "id"));
        if (!id) continue;
        std::string tmdb = std::to_string(*id);
        pass.found.emplace(imdb, tmdb);
        return tmdb;
    }
    return std::nullopt;
}

std::vector<TrackerItem> map_missing_tmdb_ids(const cloud::CloudClient& cloud, std::vector<TrackerItem> list) {
    return map_list(cloud, std::move(list), self);
}

std::vector<ProgressItem> map_missing_tmdb_ids(const cloud::CloudClient& cloud, std::vector<ProgressItem> list) {
    return map_list(cloud, std::move(list), inner);
}

}  // namespace brivanta::trackers
