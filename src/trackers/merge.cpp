#include "trackers/merge.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"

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

uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

// A key with its hash, computed once per item and used for every table the item meets.
struct HashedKey {
    Key key;
    uint64_t hash = 0;
};

HashedKey hashed(const Key& k) {
    uint64_t h = std::hash<std::string_view>()(k.tmdb);
    h = mix(h ^ (std::hash<std::string_view>()(k.kind) + 0x9e3779b97f4a7c15ULL));
    h = mix(h ^ (static_cast<uint64_t>(static_cast<uint32_t>(k.season)) << 32 | static_cast<uint32_t>(k.episode)));
    return {k, h};
}

struct NoValue {};

// Keys (each with a value) in one flat open-addressing table: eight bytes a slot (a tag from
// the hash's high bits and the entry's position), no node per key. The loops below ask for a
// key's slot a few items ahead of its lookup (`prefetch`), so a table too large for the
// processor's caches costs about what a small one does and the merge stays linear.
template <typename Value = NoValue>
class KeyTable {
public:
    explicit KeyTable(size_t expected) {
        rehash(capacity_for(expected));
        entries_.reserve(expected);
    }

    // The value kept for the key, and whether the key was new (then `value` is stored).
    std::pair<const Value*, bool> insert(const HashedKey& k, Value value = {}) {
        if ((entries_.size() + 1) * 2 > slots_.size()) rehash(slots_.size() * 2);
        size_t at = probe(k);
        if (slots_[at].index) return {&entries_[slots_[at].index - 1].value, false};
        entries_.push_back({k, std::move(value)});
        slots_[at] = {tag_of(k.hash), static_cast<uint32_t>(entries_.size())};
        return {&entries_.back().value, true};
    }
    const Value* find(const HashedKey& k) const {
        size_t at = probe(k);
        return slots_[at].index ? &entries_[slots_[at].index - 1].value : nullptr;
    }
    bool contains(const HashedKey& k) const { return find(k) != nullptr; }
    // Asks for the key's first slot (`stage` 0); once that slot is near, for the entry its tag
    // points to (`stage` 1); once the entry is near, for the texts its key points into (`stage`
    // 2), which a lookup that finds the key compares.
    void prefetch(const HashedKey& k, int stage) const {
        const Slot& s = slots_[k.hash & (slots_.size() - 1)];
        if (stage == 0) {
            __builtin_prefetch(&s);
            return;
        }
        if (!s.index || s.tag != tag_of(k.hash)) return;
        const Entry& e = entries_[s.index - 1];
        if (stage == 1) {
            __builtin_prefetch(&e);
        } else if (e.key.hash == k.hash) {
            __builtin_prefetch(e.key.key.tmdb.data());
            __builtin_prefetch(e.key.key.kind.data());
        }
    }

private:
    struct Slot {
        uint32_t tag = 0;
        uint32_t index = 0;  // entry position + 1; 0 for an empty slot
    };
    struct Entry {
        HashedKey key;
        Value value;
    };

    static uint32_t tag_of(uint64_t h) { return static_cast<uint32_t>(h >> 32); }
    static size_t capacity_for(size_t n) {
        size_t cap = 16;
        while (cap < n * 2) cap <<= 1;
        return cap;
    }
    // The slot holding the key, or the empty slot where it belongs.
    size_t probe(const HashedKey& k) const {
        size_t mask = slots_.size() - 1;
        uint32_t tag = tag_of(k.hash);
        for (size_t at = k.hash & mask;; at = (at + 1) & mask) {
            const Slot& s = slots_[at];
            if (!s.index) return at;
            if (s.tag == tag) {
                const HashedKey& other = entries_[s.index - 1].key;
                if (other.hash == k.hash && other.key == k.key) return at;
            }
        }
    }
    void rehash(size_t capacity) {
        slots_.assign(capacity, Slot{});
        size_t mask = capacity - 1;
        for (size_t i = 0; i < entries_.size(); ++i) {
            size_t at = entries_[i].key.hash & mask;
            while (slots_[at].index) at = (at + 1) & mask;
            slots_[at] = {tag_of(entries_[i].key.hash), static_cast<uint32_t>(i + 1)};
        }
    }

    std::vector<Slot> slots_;
    std::vector<Entry> entries_;
};

using KeySet = KeyTable<>;

// How far ahead of its lookup an item's slot, then its entry, then the entry's texts are
// asked for.
constexpr size_t kAhead = 16;
constexpr size_t kAheadEntry = 8;
constexpr size_t kAheadText = 4;

bool is_movie(const TrackerItem& item) { return item.kind == "movie"; }

std::string_view trimmed_tmdb(const TrackerItem& item) { return trim_space(item.tmdb); }

Key title_key(const TrackerItem& item) { return Key{trimmed_tmdb(item), item.kind, 0, 0}; }

std::optional<Key> episode_key(const TrackerItem& item) {
    if (trimmed_tmdb(item).empty()) return std::nullopt;
    if (is_movie(item)) return title_key(item);
    if (item.season < 1 || item.episode < 1) return std::nullopt;
    return Key{trimmed_tmdb(item), item.kind, item.season, item.episode};
}

// One item of a list with its hashed key, or no key.
struct Keyed {
    const TrackerItem* item;
    std::optional<HashedKey> key;
};

template <typename KeyOf>
std::vector<Keyed> keyed(const std::vector<const TrackerItem*>& items, KeyOf key_of) {
    std::vector<Keyed> out;
    out.reserve(items.size());
    for (const TrackerItem* item : items) {
        std::optional<Key> key = key_of(*item);
        out.push_back({item, key ? std::optional<HashedKey>(hashed(*key)) : std::nullopt});
    }
    return out;
}

std::vector<const TrackerItem*> pointers(const std::vector<TrackerItem>& list) {
    std::vector<const TrackerItem*> out;
    out.reserve(list.size());
    for (const auto& item : list) out.push_back(&item);
    return out;
}

// Calls `visit(i)` for every position of `list` in order, after `ahead(j, stage)` has asked
// for what the later items will need: their slots (stage 0), their entries (stage 1) and the
// entries' texts (stage 2).
template <typename List, typename Ahead, typename Visit>
void each_ahead(const List& list, Ahead ahead, Visit visit) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (i + kAhead < list.size()) ahead(i + kAhead, 0);
        if (i + kAheadEntry < list.size()) ahead(i + kAheadEntry, 1);
        if (i + kAheadText < list.size()) ahead(i + kAheadText, 2);
        visit(i);
    }
}

// The records that take part in the merge (progress 2 to 90), as pointers into the input.
std::vector<const ProgressItem*> candidates(const std::vector<ProgressItem>& list) {
    std::vector<const ProgressItem*> out;
    out.reserve(list.size());
    for (const auto& p : list)
        if (p.progress >= 2 && p.progress <= 90) out.push_back(&p);
    return out;
}

struct WatchedSets {
    KeySet movies;
    KeySet shows;
    KeySet episodes;

    // Sized for a quarter of the items: episodes share their show, and a table grows when it
    // must.
    WatchedSets(const std::vector<TrackerItem>& a, const std::vector<TrackerItem>& b)
        : movies((a.size() + b.size()) / 4), shows((a.size() + b.size()) / 4), episodes(a.size() + b.size()) {
        add(a);
        add(b);
    }
    void add(const std::vector<TrackerItem>& list) {
        // A movie's title key, or a show's title and episode keys; nothing for the others.
        struct Keys {
            bool movie;
            HashedKey title;
            std::optional<HashedKey> episode;
        };
        std::vector<Keys> keys;
        keys.reserve(list.size());
        for (const auto& item : list) {
            if (trimmed_tmdb(item).empty()) continue;
            if (is_movie(item)) {
                keys.push_back({true, hashed(title_key(item)), std::nullopt});
            } else if (auto key = episode_key(item)) {
                keys.push_back({false, hashed(title_key(item)), hashed(*key)});
            }
        }
        each_ahead(
            keys,
            [&](size_t i, int stage) {
                if (keys[i].movie) {
                    movies.prefetch(keys[i].title, stage);
                } else {
                    shows.prefetch(keys[i].title, stage);
                    episodes.prefetch(*keys[i].episode, stage);
                }
            },
            [&](size_t i) {
                if (keys[i].movie) {
                    movies.insert(keys[i].title);
                } else {
                    shows.insert(keys[i].title);
                    episodes.insert(*keys[i].episode);
                }
            });
    }
};

// The record's key for the watched test: a movie's title, a show's episode; none without one.
std::optional<HashedKey> watched_key(const ProgressItem& p) {
    if (trimmed_tmdb(p.item).empty()) return std::nullopt;
    if (is_movie(p.item)) return hashed(title_key(p.item));
    auto key = episode_key(p.item);
    return key ? std::optional<HashedKey>(hashed(*key)) : std::nullopt;
}

void drop_watched(std::vector<const ProgressItem*>& list, const WatchedSets& watched) {
    std::vector<std::optional<HashedKey>> keys;
    keys.reserve(list.size());
    for (const ProgressItem* p : list) keys.push_back(watched_key(*p));
    auto table = [&](size_t i) -> const KeySet& { return is_movie(list[i]->item) ? watched.movies : watched.episodes; };
    std::vector<bool> drop(list.size());
    each_ahead(
        keys, [&](size_t i, int stage) { if (keys[i]) table(i).prefetch(*keys[i], stage); },
        [&](size_t i) { drop[i] = keys[i] && table(i).contains(*keys[i]); });
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (!drop[i]) list[kept++] = list[i];
    list.resize(kept);
}

std::vector<const TrackerItem*> filter_watchlist(const std::vector<TrackerItem>& list, const WatchedSets& watched,
                                                 const KeySet& movies_in_progress, const KeySet& active_shows) {
    std::vector<const TrackerItem*> listed;
    listed.reserve(list.size());
    for (const auto& item : list)
        if (!trimmed_tmdb(item).empty()) listed.push_back(&item);
    auto keys = keyed(listed, [](const TrackerItem& item) -> std::optional<Key> { return title_key(item); });
    std::vector<const TrackerItem*> out;
    out.reserve(keys.size());
    each_ahead(
        keys,
        [&](size_t i, int stage) {
            const HashedKey& k = *keys[i].key;
            if (is_movie(*keys[i].item)) {
                watched.movies.prefetch(k, stage);
                movies_in_progress.prefetch(k, stage);
            } else {
                active_shows.prefetch(k, stage);
                watched.shows.prefetch(k, stage);
            }
        },
        [&](size_t i) {
            const HashedKey& k = *keys[i].key;
            bool known = is_movie(*keys[i].item) ? watched.movies.contains(k) || movies_in_progress.contains(k)
                                                 : active_shows.contains(k) || watched.shows.contains(k);
            if (!known) out.push_back(keys[i].item);
        });
    return out;
}

// The entries of `from` whose key `other` lacks, the first of each key, at most `limit`.
template <typename KeyOf>
std::vector<TrackerItem> missing_from(const std::vector<const TrackerItem*>& from,
                                      const std::vector<const TrackerItem*>& other, KeyOf key_of, size_t limit) {
    auto other_keys = keyed(other, key_of);
    KeySet other_set(other_keys.size());
    each_ahead(
        other_keys, [&](size_t i, int stage) { if (other_keys[i].key) other_set.prefetch(*other_keys[i].key, stage); },
        [&](size_t i) { if (other_keys[i].key) other_set.insert(*other_keys[i].key); });
    auto from_keys = keyed(from, key_of);
    KeySet taken(from_keys.size());
    std::vector<TrackerItem> out;
    out.reserve(std::min(from_keys.size(), limit));
    for (size_t i = 0; i < from_keys.size() && out.size() < limit; ++i) {
        for (auto [j, stage] : {std::pair{i + kAhead, 0}, std::pair{i + kAheadEntry, 1}, std::pair{i + kAheadText, 2}})
            if (j < from_keys.size() && from_keys[j].key) {
                other_set.prefetch(*from_keys[j].key, stage);
                taken.prefetch(*from_keys[j].key, stage);
            }
        const auto& key = from_keys[i].key;
        if (!key || other_set.contains(*key)) continue;
        if (taken.insert(*key).second) out.push_back(*from_keys[i].item);
    }
    return out;
}

// Each side's records by episode key, the first record of a key kept, in first-seen order.
struct ProgressMap {
    std::vector<std::pair<HashedKey, const ProgressItem*>> order;
    KeyTable<const ProgressItem*> by_key;

    explicit ProgressMap(const std::vector<const ProgressItem*>& list) : by_key(list.size()) {
        std::vector<std::pair<HashedKey, const ProgressItem*>> keys;
        keys.reserve(list.size());
        for (const ProgressItem* p : list)
            if (auto key = episode_key(p->item)) keys.emplace_back(hashed(*key), p);
        order.reserve(keys.size());
        each_ahead(
            keys, [&](size_t i, int stage) { by_key.prefetch(keys[i].first, stage); },
            [&](size_t i) {
                if (by_key.insert(keys[i].first, keys[i].second).second) order.push_back(keys[i]);
            });
    }
    const ProgressItem* find(const HashedKey& key) const {
        auto found = by_key.find(key);
        return found ? *found : nullptr;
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

    WatchedSets watched(cloud_watched, tracker_watched);
    drop_watched(cloud_candidates, watched);
    drop_watched(tracker_candidates, watched);

    size_t progress_items = cloud_candidates.size() + tracker_candidates.size();
    KeySet movies_in_progress(progress_items);
    KeySet active_shows(progress_items / 4 + tracker_watching.size());
    for (const auto& item : tracker_watching)
        if (!is_movie(item) && !trimmed_tmdb(item).empty()) active_shows.insert(hashed(title_key(item)));
    for (const auto* list : {&cloud_candidates, &tracker_candidates})
        for (const ProgressItem* p : *list) {
            if (trimmed_tmdb(p->item).empty()) continue;
            (is_movie(p->item) ? movies_in_progress : active_shows).insert(hashed(title_key(p->item)));
        }

    auto cloud_list = filter_watchlist(cloud_watchlist, watched, movies_in_progress, active_shows);
    auto tracker_list = filter_watchlist(tracker_watchlist, watched, movies_in_progress, active_shows);
    auto by_title = [](const TrackerItem& item) -> std::optional<Key> { return title_key(item); };
    result.cloud_watchlist_adds = missing_from(tracker_list, cloud_list, by_title, SIZE_MAX);
    result.tracker_watchlist_adds = missing_from(cloud_list, tracker_list, by_title, kMaxTrackerWatchlistAdds);

    auto by_episode = [](const TrackerItem& item) { return episode_key(item); };
    auto cloud_watched_items = pointers(cloud_watched);
    auto tracker_watched_items = pointers(tracker_watched);
    result.cloud_watched_adds = missing_from(tracker_watched_items, cloud_watched_items, by_episode, SIZE_MAX);
    result.tracker_history_adds = missing_from(cloud_watched_items, tracker_watched_items, by_episode, SIZE_MAX);

    ProgressMap cloud_map(cloud_candidates);
    ProgressMap tracker_map(tracker_candidates);
    const auto& tracker_order = tracker_map.order;
    for (size_t i = 0; i < tracker_order.size(); ++i) {
        if (i + kAhead < tracker_order.size()) cloud_map.by_key.prefetch(tracker_order[i + kAhead].first, 0);
        if (i + kAheadEntry < tracker_order.size()) cloud_map.by_key.prefetch(tracker_order[i + kAheadEntry].first, 1);
        if (i + kAheadText < tracker_order.size()) cloud_map.by_key.prefetch(tracker_order[i + kAheadText].first, 2);
        const ProgressItem* tracker = tracker_order[i].second;
        const ProgressItem* cloud = cloud_map.find(tracker_order[i].first);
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
    // Only the first records go to the tracker; later ones would be cut below anyway.
    for (const auto& [key, cloud] : cloud_map.order) {
        if (result.tracker_progress.size() >= kMaxTrackerProgress) break;
        if (!tracker_map.find(key)) result.tracker_progress.push_back(*cloud);
    }
    if (result.tracker_progress.size() > kMaxTrackerProgress) result.tracker_progress.resize(kMaxTrackerProgress);
    return result;
}

}  // namespace brivanta::trackers
