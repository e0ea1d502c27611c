// Readers of the library lists the pull gathers: the account's watchlist, watched marks and
// playback history, and the watchlists, watched titles, shows being watched and playback
// progress of Trakt and Simkl, into `TrackerItem` and `ProgressItem` lists in element order.
// They never fail: an element they cannot use is passed over.
//
// An entry with no TMDB id but an IMDb id is kept with an empty TMDB id, so that
// `map_missing_tmdb_ids` can complete it from TMDB (the history reader keeps only entries with
// a TMDB id). Values: season and episode numbers are JSON integers (else 0); progress is a
// number rounded half away from zero, then 0 below 1 and 100 above 100; times come from
// `history_item_timestamp` of the element, else of its "item", else 0.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "cloud/client.h"
#include "library/watched_items.h"
#include "core/json.h"
#include "trackers/items.h"
#include "trackers/merge.h"

namespace brivanta::trackers {

// The account's lists.
std::optional<TrackerItem> read_cloud_watchlist_entry(const json& element);
std::optional<TrackerItem> read_cloud_watched_item(const library::WatchedItem& item);
std::optional<ProgressItem> read_cloud_history_row(const json& row);

// Trakt's lists (the elements of all pages).
std::vector<TrackerItem> read_trakt_watchlist(const std::vector<json>& elements);
std::vector<TrackerItem> read_trakt_watched_movies(const std::vector<json>& elements);
std::vector<TrackerItem> read_trakt_watched_shows(const std::vector<json>& elements);  // one per episode
std::optional<ProgressItem> read_trakt_playback_entry(const json& element);
std::vector<ProgressItem> read_trakt_playback(const std::vector<json>& elements);

// Simkl's answers.
std::vector<json> simkl_item_list(const json& answer);
std::vector<TrackerItem> read_simkl_list(const json& answer, const std::string& type);
std::vector<TrackerItem> read_simkl_completed_shows(const json& answer);  // one per episode
std::vector<TrackerItem> read_simkl_watching(const json& answer);
void read_simkl_playback_entries(const std::vector<json>& elements, std::vector<ProgressItem>& out);
std::vector<ProgressItem> read_simkl_playback(const json& answer);

// The value readers.
int32_t read_progress(const json* value);
int64_t read_entry_time(const json& element);

// One mapping pass: TMDB ids found per IMDb id, and the lookups made (at most 40).
struct MappingPass {
    std::unordered_map<std::string, std::string> found;
    int lookups = 0;
};
inline constexpr int kMaxTmdbLookups = 40;

// The TMDB id of an IMDb id ("tt" and digits) from TMDB's find request, preferring the kind's
// results; none without a TMDB key, past the pass's budget, or when TMDB gives none.
std::optional<std::string> map_imdb_to_tmdb(const cloud::CloudClient& cloud, MappingPass& pass,
                                            const std::string& imdb, const std::string& kind);

// Entries without a TMDB id get one from their IMDb id; those still without one are dropped.
std::vector<TrackerItem> map_missing_tmdb_ids(const cloud::CloudClient& cloud, std::vector<TrackerItem> list);
std::vector<ProgressItem> map_missing_tmdb_ids(const cloud::CloudClient& cloud, std::vector<ProgressItem> list);

}  // namespace brivanta::trackers
