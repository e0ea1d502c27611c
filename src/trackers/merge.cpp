#include "trackers/merge.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/text.h"
#include <cstdint>

namespace brivanta::trackers {

namespace {

// A key points into the input items, which outlive the merge, so building one allocates nothing.
struct Key {
    std::string_view tmdb;  // trimmed
    std::string_view kind;
    int32_t season = 0;
    int32_t episode = 0;
    bool operator==(const Key&) const = default;
};

struct KeyHash {
    size_t operator()(const Key& k) const {
        size_t h = std::hash<std::string_view>()(k.tmdb);
        h ^= std::hash<std::string_view>()(k.kind) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        h ^= (static_cast<uint64_t>(static_cast<uint32_t>(k.season)) << 32 | static_cast<uint32_t>(k.episode)) +
             0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};

using KeySet = std::unordered_set<Key, KeyHash>;

bool is_movie(const TrackerItem& item) { return item.kind == "movie"; }

std::string_view trimmed_tmdb(const TrackerItem& item) {
    return trim_space(item.tmdb);
}

Key title_key(const TrackerItem& item) { return Key{trimmed_tmdb(item), item.kind, 0, 0}; }

std::optional<Key> episode_key(const TrackerItem& item) {
    if (trimmed_tmdb(item).empty()) return std::nullopt;
    if (is_movie(item)) return title_key(item);
    if (item.season < 1 || item.episode < 1) return std::nullopt;
    return Key{trimmed_tmdb(item), item.kind, item.season, item.episode};
}

bool has(const KeySet& set, const Key& key) { return set.count(key) > 0; }

std::vector<ProgressItem> candidates(const std::vector<ProgressItem>& list) {
    std::vector<ProgressItem> out;
    for (const auto& p : list)
        if (p.progress >= 2 && p.progress <= 90) out.push_back(p);
    return out;
}

struct WatchedSets {
    KeySet movies;
    KeySet shows;
    KeySet episodes;

    void add(const std::vector<TrackerItem>& list) {
        for (const auto& item : list) {
            if (trimmed_tmdb(item).empty()) continue;
            if (is_movie(item)) {
                movies.insert(title_key(item));
            } else if (auto key = episode_key(item)) {
                shows.insert(title_key(item));
                episodes.insert(*key);
            }
        }
    }
};

void drop_watched(std::vector<ProgressItem>& list, const WatchedSets& watched) {
    std::erase_if(list, [&](const ProgressItem& p) {
        if (trimmed_tmdb(p.item).empty()) return false;
        if (is_movie(p.item)) return has(watched.movies, title_key(p.item));
        auto key = episode_key(p.item);
        return key && has(watched.episodes, *key);
    });
}

std::vector<TrackerItem> filter_watchlist(const std::vector<TrackerItem>& list, const WatchedSets& watched,
                                          const KeySet& movies_in_progress, const KeySet& active_shows) {
    std::vector<TrackerItem> out;
    for (const auto& item : list) {
        if (trimmed_tmdb(item).empty()) continue;
        Key key = title_key(item);
        bool known = is_movie(item) ? has(watched.movies, key) || has(movies_in_progress, key)
                                    : has(active_shows, key) || has(watched.shows, key);
        if (!known) out.push_back(item);
    }
    return out;
}

// The entries of `from` whose key `other` lacks, the first of each key, at most `limit`.
template <typename KeyOf>
std::vector<TrackerItem> missing_from(const std::vector<TrackerItem>& from, const std::vector<TrackerItem>& other,
                                      KeyOf key_of, size_t limit) {
    KeySet other_keys;
    other_keys.reserve(other.size());
    for (const auto& item : other)
        if (auto key = key_of(item)) other_keys.insert(std::move(*key));
    KeySet taken;
    taken.reserve(from.size());
    std::vector<TrackerItem> out;
    for (const auto& item : from) {
        if (out.size() >= limit) break;
        auto key = key_of(item);
        if (!key || has(other_keys, *key)) continue;
        if (taken.insert(*key).second) out.push_back(item);
    }
    return out;
}

struct ProgressMap {
    std::vector<std::pair<Key, const ProgressItem*>> order;
    std::unordered_map<Key, const ProgressItem*, KeyHash> by_key;

    explicit ProgressMap(const std::vector<ProgressItem>& list) {
        by_key.reserve(list.size());
        for (const auto& p : list) {
            auto key = episode_key(p.item);
            if (!key) continue;
            if (by_key.emplace(*key, &p).second) order.emplace_back(*key, &p);
        }
    }
    const ProgressItem* find(const Key& key) const {
        auto it = by_key.find(key);
        return it == by_key.end() ? nullptr : it->second;
    }
};

}  // namespace

LibraryMergeResult merge_tracker_library(const std::vector<TrackerItem>& cloud_watchlist,
                                         const std::vector<TrackerItem>& tracker_watchlist,
                                         const std::vector<TrackerItem>& cloud_watched,
                                         const std::vector<TrackerItem>& tracker_watched,
                                         const std::vector<ProgressItem>& cloud_progress,
                                         const std::vector<ProgressItem>& tracker_progress,
                                         const std::vector<TrackerItem>& tracker_watching) {
    LibraryMergeResult result;

    auto cloud_candidates = candidates(cloud_progress);
    auto tracker_candidates = candidates(tracker_progress);

    WatchedSets watched;
    watched.add(cloud_watched);
    watched.add(tracker_watched);
    drop_watched(cloud_candidates, watched);
    drop_watched(tracker_candidates, watched);

    KeySet movies_in_progress;
    KeySet active_shows;
    for (const auto& item : tracker_watching)
        if (!is_movie(item) && !trimmed_tmdb(item).empty()) active_shows.insert(title_key(item));
    for (const auto* list : {&cloud_candidates, &tracker_candidates})
        for (const auto& p : *list) {
            if (trimmed_tmdb(p.item).empty()) continue;
            (is_movie(p.item) ? movies_in_progress : active_shows).insert(title_key(p.item));
        }

    auto cloud_list = filter_watchlist(cloud_watchlist, watched, movies_in_progress, active_shows);
    auto tracker_list = filter_watchlist(tracker_watchlist, watched, movies_in_progress, active_shows);
    auto by_title = [](const TrackerItem& item) -> std::optional<Key> { return title_key(item); };
    result.cloud_watchlist_adds = missing_from(tracker_list, cloud_list, by_title, SIZE_MAX);
    result.tracker_watchlist_adds = missing_from(cloud_list, tracker_list, by_title, kMaxTrackerWatchlistAdds);

    auto by_episode = [](const TrackerItem& item) { return episode_key(item); };
    result.cloud_watched_adds = missing_from(tracker_watched, cloud_watched, by_episode, SIZE_MAX);
    result.tracker_history_adds = missing_from(cloud_watched, tracker_watched, by_episode, SIZE_MAX);

    ProgressMap cloud_map(cloud_candidates);
    ProgressMap tracker_map(tracker_candidates);
    for (const auto& [key, tracker] : tracker_map.order) {
        const ProgressItem* cloud = cloud_map.find(key);
        if (!cloud) {
            result.cloud_progress.push_back(*tracker);
        } else if (tracker->updated_at > 0 && cloud->updated_at > 0 && tracker->updated_at != cloud->updated_at) {
            if (tracker->updated_at > cloud->updated_at)
                result.cloud_progress.push_back(*tracker);
            else
                result.tracker_progress.push_back(*cloud);
        } else {
            int64_t diff = static_cast<int64_t>(tracker->progress) - cloud->progress;
            if (diff >= 5)
                result.cloud_progress.push_back(*tracker);
            else if (diff <= -5)
                result.tracker_progress.push_back(*cloud);
        }
    }
    for (const auto& [key, cloud] : cloud_map.order)
        if (!tracker_map.find(key)) result.tracker_progress.push_back(*cloud);
    if (result.tracker_progress.size() > kMaxTrackerProgress) result.tracker_progress.resize(kMaxTrackerProgress);
    return result;
}

}  // namespace brivanta::trackers
