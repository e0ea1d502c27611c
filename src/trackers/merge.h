// The library merge of the account (cloud) and a tracker: given both sides' watchlists,
// watched titles and playback progress, and the tracker's shows being watched, it decides
// what each side lacks. It only adds, never removes. Pure: no requests, no files, no failure;
// the lists it answers hold copies of input entries.
//
// Keys: a title by its trimmed TMDB id and kind; an episode by TMDB id, kind, season and
// episode, only for a show item with season and episode both above 0 (a movie's episode key
// is its title with season and episode 0). Every membership test is a hash lookup, and a large
// library is merged in shares by TMDB id, each small enough to stay in the processor's caches,
// so the merge stays linear in the sizes of its lists.
#pragma once

#include <cstdint>
#include <vector>

#include "trackers/items.h"

namespace brivanta::trackers {

// One continue-watching entry: a movie or an episode, when it was recorded (Unix ms, 0 when
// unknown) and how much was watched (0 to 100).
struct ProgressItem {
    TrackerItem item;
    int64_t updated_at = 0;
    int32_t progress = 0;

    bool operator==(const ProgressItem&) const = default;
};

struct LibraryMergeResult {
    std::vector<TrackerItem> cloud_watchlist_adds;
    std::vector<TrackerItem> tracker_watchlist_adds;  // at most 200
    std::vector<TrackerItem> cloud_watched_adds;
    std::vector<TrackerItem> tracker_history_adds;
    std::vector<ProgressItem> cloud_progress;
    std::vector<ProgressItem> tracker_progress;  // at most 100
};

inline constexpr size_t kMaxTrackerWatchlistAdds = 200;
inline constexpr size_t kMaxTrackerProgress = 100;

// Progress from 2 to 90 takes part; watched movies and episodes drop their progress and, with
// progress and the tracker's watching list, keep their titles out of the watchlist exchange;
// a conflict between both sides' progress goes to the newer record when both times are known
// and differ, else to the higher progress when they differ by 5 or more.
LibraryMergeResult merge_tracker_library(const std::vector<TrackerItem>& cloud_watchlist,
                                         const std::vector<TrackerItem>& tracker_watchlist,
                                         const std::vector<TrackerItem>& cloud_watched,
                                         const std::vector<TrackerItem>& tracker_watched,
                                         const std::vector<ProgressItem>& cloud_progress,
                                         const std::vector<ProgressItem>& tracker_progress,
                                         const std::vector<TrackerItem>& tracker_watching);

}  // namespace brivanta::trackers
