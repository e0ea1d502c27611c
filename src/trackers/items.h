// Titles as the trackers speak of them (`TrackerItem`) and the JSON bodies sent to Trakt and
// Simkl for them: the ids object, the list bodies (watchlist, list add, history) and the
// scrobble body. Pure functions; every assembled object has its keys in sorted order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"

namespace brivanta::trackers {

struct TrackerItem {
    std::string tmdb;  // trimmed, never empty nor "0"; a show's id for episodes
    std::string kind;  // "tv" or "movie"
    std::optional<std::string> imdb;  // never empty when present
    int32_t season = 0;
    int32_t episode = 0;

    bool operator==(const TrackerItem&) const = default;
};

// None when the trimmed TMDB id is empty or "0"; an empty IMDb id counts as none; the kind is
// `tracker_kind` of the type word.
std::optional<TrackerItem> make_tracker_item(const std::string& tmdb, const std::optional<std::string>& imdb,
                                             const std::string& type, int32_t season, int32_t episode);

// True for a "tv" item that names one episode (episode 1 or more, season 0 or more).
bool is_episode(const TrackerItem& item);

// The TMDB and IMDb ids of an item a tracker returns: from its "ids" object when it has one,
// else from the value itself. "tmdb" as a non-empty text or an integer in decimal.
std::pair<std::string, std::optional<std::string>> tracker_item_ids(const json& value);

// {"imdb"?, "tmdb"}: "tmdb" a number when the text is a whole decimal number within 64 bits.
json ids_json(const std::string& tmdb, const std::optional<std::string>& imdb);
// The same; in the Simkl form "tmdb" is always the text.
json scrobble_ids_json(const TrackerItem& item, bool simkl_form);

// {"movies": [{"ids"}], "shows": [{"ids"}]}, both always present.
json items_body(const std::vector<TrackerItem>& items);
json single_item_body(const TrackerItem& item);
// Like `items_body`, each element also {"to": list}.
json list_add_body(const std::vector<TrackerItem>& items, const std::string& list);
// Movies as {"ids"}; shows grouped by TMDB id in ascending byte order as {"ids", "seasons":
// [{"number", "episodes": [{"number"}]}]}. A show item that names no episode stands for the
// whole show and is sent as {"ids"} alone.
json history_body(const std::vector<TrackerItem>& items);
// {"show": {"ids"}, "episode": {"season", "number"|"episode"}, "progress"} for "tv", else
// {"movie": {"ids"}, "progress"}; the progress sent is 1 below 2 and at most 99.
json scrobble_body(const TrackerItem& item, int32_t progress, bool simkl_form);

}  // namespace brivanta::trackers
