#include "trackers/merge.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/arena.h"
#include "core/text.h"

namespace brivanta::trackers {

namespace {

// A key points into its share's text (Share::copy) or at the literal kinds "movie" and "tv";
// the shares outlive every table of the merge, so building a key allocates nothing.
struct Key {
    std::string_view tmdb;  // trimmed, in the share's text
    std::string_view kind;  // a literal, or in the share's text after the id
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
    KeyTable(size_t expected, std::pmr::memory_resource* memory) : slots_(memory), entries_(memory) {
        rehash(capacity_for(expected));
        entries_.reserve(expected);
    }

    // The value kept for the key (valid until the next insert, which may move the entries),
    // and whether the key was new (then `value` is stored).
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

    std::pmr::vector<Slot> slots_;
    std::pmr::vector<Entry> entries_;
};

using KeySet = KeyTable<>;

// How far ahead of its visit an item's key is made and its slot asked for, then its entry,
// then the entry's texts.
constexpr size_t kAhead = 16;
constexpr size_t kAheadEntry = 8;
constexpr size_t kAheadText = 4;

// What a share holds of an entry: its TMDB id (trimmed) and kind, copied into the share's
// text, and where the entry sits in its input list. Kept small, since a share holds every
// entry of its part of the library at once.
struct Item {
    const char* tmdb = nullptr;
    uint32_t tmdb_size = 0;
    uint32_t kind = 0;  // kMovie, kTv, or the size of the kind's text, which follows the id's
    int32_t season = 0;
    int32_t episode = 0;
    uint32_t position = 0;
};

// The two kinds nearly every entry has, which are not copied.
constexpr uint32_t kMovie = UINT32_MAX;
constexpr uint32_t kTv = UINT32_MAX - 1;

// A progress record as a share holds it.
struct Record {
    Item item;
    int64_t updated_at = 0;
    int32_t progress = 0;
};

bool is_movie(const Item& item) { return item.kind == kMovie; }
bool has_tmdb(const Item& item) { return item.tmdb_size > 0; }

std::string_view kind_of(const Item& item) {
    if (item.kind == kMovie) return "movie";
    if (item.kind == kTv) return "tv";
    return std::string_view(item.tmdb + item.tmdb_size, item.kind);
}

Key title_key(const Item& item) { return Key{std::string_view(item.tmdb, item.tmdb_size), kind_of(item), 0, 0}; }

std::optional<Key> episode_key(const Item& item) {
    if (!has_tmdb(item)) return std::nullopt;
    if (is_movie(item)) return title_key(item);
    if (item.season < 1 || item.episode < 1) return std::nullopt;
    return Key{std::string_view(item.tmdb, item.tmdb_size), kind_of(item), item.season, item.episode};
}

std::optional<HashedKey> hashed(const std::optional<Key>& k) {
    return k ? std::optional<HashedKey>(hashed(*k)) : std::nullopt;
}

// Visits positions 0 to `count` - 1 in order, each with what `make(i)` answers for it (its
// keys). Each position's keys are made once, `kAhead`
// positions before its visit, into a small ring, so no list of keys is ever held; `ahead(j,
// made, stage)` asks, on the way, for what the visit of position j will touch: its slots
// (stage 0), its entries (stage 1) and the entries' texts (stage 2).
template <typename Make, typename Ahead, typename Visit>
void each_ahead(size_t count, Make make, Ahead ahead, Visit visit) {
    using Made = decltype(make(size_t{0}));
    constexpr size_t kRing = 32;
    static_assert(kAhead < kRing && (kRing & (kRing - 1)) == 0);
    std::array<Made, kRing> ring{};
    auto at = [&](size_t j) -> const Made& { return ring[j & (kRing - 1)]; };
    size_t made = 0;
    for (size_t i = 0; i < count; ++i) {
        for (; made < count && made <= i + kAhead; ++made) ring[made & (kRing - 1)] = make(made);
        if (i + kAhead < count) ahead(i + kAhead, at(i + kAhead), 0);
        if (i + kAheadEntry < count) ahead(i + kAheadEntry, at(i + kAheadEntry), 1);
        if (i + kAheadText < count) ahead(i + kAheadText, at(i + kAheadText), 2);
        visit(i, at(i));
    }
}

// A share's lists, and all a share's merge builds, live in arenas that are given back whole.
using Items = std::pmr::vector<Item>;
using Records = std::pmr::vector<Record>;

// The records that take part in the merge (progress 2 to 90).
Records candidates(const Records& list, std::pmr::memory_resource* memory) {
    Records out(memory);
    out.reserve(list.size());
    for (const Record& p : list)
        if (p.progress >= 2 && p.progress <= 90) out.push_back(p);
    return out;
}

struct WatchedSets {
    KeySet movies;
    KeySet shows;
    KeySet episodes;

    // Sized for a quarter of the items: episodes share their show, and a table grows when it
    // must.
    WatchedSets(const Items& a, const Items& b, std::pmr::memory_resource* memory)
        : movies((a.size() + b.size()) / 4, memory),
          shows((a.size() + b.size()) / 4, memory),
          episodes(a.size() + b.size(), memory) {
        add(a);
        add(b);
    }
    void add(const Items& list) {
        // A movie's title key, or a show's title and episode keys; nothing for the others.
        struct Keys {
            bool movie = false;
            std::optional<HashedKey> title;
            std::optional<HashedKey> episode;
        };
        each_ahead(
            list.size(),
            [&](size_t i) {
                const Item& item = list[i];
                Keys keys;
                if (!has_tmdb(item)) return keys;
                keys.movie = is_movie(item);
                if (keys.movie) {
                    keys.title = hashed(title_key(item));
                } else if (auto episode = hashed(episode_key(item))) {
                    keys.title = hashed(title_key(item));
                    keys.episode = episode;
                }
                return keys;
            },
            [&](size_t, const Keys& keys, int stage) {
                if (!keys.title) return;
                if (keys.movie) {
                    movies.prefetch(*keys.title, stage);
                } else {
                    shows.prefetch(*keys.title, stage);
                    episodes.prefetch(*keys.episode, stage);
                }
            },
            [&](size_t, const Keys& keys) {
                if (!keys.title) return;
                if (keys.movie) {
                    movies.insert(*keys.title);
                } else {
                    shows.insert(*keys.title);
                    episodes.insert(*keys.episode);
                }
            });
    }
};

// The record's key for the watched test: a movie's title, a show's episode; none without one.
std::optional<HashedKey> watched_key(const Record& p) {
    if (!has_tmdb(p.item)) return std::nullopt;
    if (is_movie(p.item)) return hashed(title_key(p.item));
    return hashed(episode_key(p.item));
}

// Drops the records whose movie or episode is watched, keeping the order of the others.
void drop_watched(Records& list, const WatchedSets& watched) {
    // A record's table is read from the list before the kept records are moved down over it:
    // they only ever move to positions already visited.
    auto table = [&](size_t i) -> const KeySet& { return is_movie(list[i].item) ? watched.movies : watched.episodes; };
    size_t kept = 0;
    each_ahead(
        list.size(), [&](size_t i) { return watched_key(list[i]); },
        [&](size_t j, const std::optional<HashedKey>& key, int stage) { if (key) table(j).prefetch(*key, stage); },
        [&](size_t i, const std::optional<HashedKey>& key) {
            if (!key || !table(i).contains(*key)) list[kept++] = list[i];
        });
    list.resize(kept);
}

Items filter_watchlist(const Items& list, const WatchedSets& watched, const KeySet& movies_in_progress,
                       const KeySet& active_shows, std::pmr::memory_resource* memory) {
    Items out(memory);
    out.reserve(list.size());
    each_ahead(
        list.size(),
        [&](size_t i) {
            return !has_tmdb(list[i]) ? std::nullopt : std::optional<HashedKey>(hashed(title_key(list[i])));
        },
        [&](size_t j, const std::optional<HashedKey>& key, int stage) {
            if (!key) return;
            if (is_movie(list[j])) {
                watched.movies.prefetch(*key, stage);
                movies_in_progress.prefetch(*key, stage);
            } else {
                active_shows.prefetch(*key, stage);
                watched.shows.prefetch(*key, stage);
            }
        },
        [&](size_t i, const std::optional<HashedKey>& key) {
            if (!key) return;
            bool known = is_movie(list[i]) ? watched.movies.contains(*key) || movies_in_progress.contains(*key)
                                          : active_shows.contains(*key) || watched.shows.contains(*key);
            if (!known) out.push_back(list[i]);
        });
    return out;
}

// Calls `found(entry)` for each entry of `from` whose key `other` lacks, the first of each key.
template <typename KeyOf, typename Found>
void missing_from(const Items& from, const Items& other, KeyOf key_of, Found found,
                  std::pmr::memory_resource* memory) {
    KeySet other_set(other.size(), memory);
    each_ahead(
        other.size(), [&](size_t i) { return hashed(key_of(other[i])); },
        [&](size_t, const std::optional<HashedKey>& key, int stage) { if (key) other_set.prefetch(*key, stage); },
        [&](size_t, const std::optional<HashedKey>& key) {
            if (key) other_set.insert(*key);
        });
    KeySet taken(from.size(), memory);
    each_ahead(
        from.size(), [&](size_t i) { return hashed(key_of(from[i])); },
        [&](size_t, const std::optional<HashedKey>& key, int stage) {
            if (!key) return;
            other_set.prefetch(*key, stage);
            taken.prefetch(*key, stage);
        },
        [&](size_t i, const std::optional<HashedKey>& key) {
            if (key && !other_set.contains(*key) && taken.insert(*key).second) found(from[i]);
        });
}

// Each side's records by episode key, the first record of a key kept, in first-seen order. The
// record pointers point into the list the map was built from, which is not changed after.
struct ProgressMap {
    std::pmr::vector<std::pair<HashedKey, const Record*>> order;
    KeyTable<const Record*> by_key;

    ProgressMap(const Records& list, std::pmr::memory_resource* memory) : order(memory), by_key(list.size(), memory) {
        order.reserve(list.size());
        each_ahead(
            list.size(), [&](size_t i) { return hashed(episode_key(list[i].item)); },
            [&](size_t, const std::optional<HashedKey>& key, int stage) { if (key) by_key.prefetch(*key, stage); },
            [&](size_t i, const std::optional<HashedKey>& key) {
                if (key && by_key.insert(*key, &list[i]).second) order.emplace_back(*key, &list[i]);
            });
    }
    const Record* find(const HashedKey& key) const {
        auto found = by_key.find(key);
        return found ? *found : nullptr;
    }
};

// Adds the title of every record to the movies in progress or the active shows.
void add_titles_in_progress(const Records& list, KeySet& movies, KeySet& shows) {
    auto table = [&](size_t i) -> KeySet& { return is_movie(list[i].item) ? movies : shows; };
    each_ahead(
        list.size(),
        [&](size_t i) {
            const Item& item = list[i].item;
            return !has_tmdb(item) ? std::nullopt : std::optional<HashedKey>(hashed(title_key(item)));
        },
        [&](size_t j, const std::optional<HashedKey>& key, int stage) { if (key) table(j).prefetch(*key, stage); },
        [&](size_t i, const std::optional<HashedKey>& key) {
            if (key) table(i).insert(*key);
        });
}

// The entries of one share of the library: those whose TMDB id falls in the share, copied
// with their texts. Every key holds its entry's TMDB id, so each decision of the merge is
// taken within one share, and a share, small, is merged without leaving the caches.
struct Share {
    Items cloud_watchlist, tracker_watchlist, cloud_watched, tracker_watched, watching;
    Records cloud_progress, tracker_progress;

    explicit Share(std::pmr::memory_resource* memory)
        : cloud_watchlist(memory),
          tracker_watchlist(memory),
          cloud_watched(memory),
          tracker_watched(memory),
          watching(memory),
          cloud_progress(memory),
          tracker_progress(memory),
          memory_(memory) {}

    // Copies an entry's trimmed TMDB id and kind into the share's text, which takes blocks of
    // its own from the arena, so that a share's texts lie together while it is merged.
    Item copy(const TrackerItem& item, std::string_view tmdb, uint32_t position) {
        uint32_t kind = item.kind == "movie" ? kMovie : item.kind == "tv" ? kTv : static_cast<uint32_t>(item.kind.size());
        size_t size = tmdb.size() + (kind == kMovie || kind == kTv ? 0 : kind);
        if (!text_ || size > room_) {
            size_t block = std::max(kBlock, size);
            text_ = static_cast<char*>(memory_->allocate(block, 1));
            room_ = block;
        }
        char* at = text_;
        std::memcpy(at, tmdb.data(), tmdb.size());
        if (kind != kMovie && kind != kTv) std::memcpy(at + tmdb.size(), item.kind.data(), item.kind.size());
        text_ += size;
        room_ -= size;
        return Item{at, static_cast<uint32_t>(tmdb.size()), kind, item.season, item.episode, position};
    }

private:
    static constexpr size_t kBlock = 16 * 1024;
    std::pmr::memory_resource* memory_;
    char* text_ = nullptr;
    size_t room_ = 0;
};

// What the merge decided, by the position of each entry in its input list; the answer lists
// are then read off in input order.
struct Decisions {
    // What a tracker record's key (its first record) brings: nothing, the record itself to
    // the account, or the account's record of the key to the tracker.
    enum Progress : uint8_t { kNone, kToCloud, kToTracker };

    std::vector<uint8_t> cloud_watchlist_adds;    // by tracker watchlist entry
    std::vector<uint8_t> tracker_watchlist_adds;  // by account watchlist entry
    std::vector<uint8_t> cloud_watched_adds;      // by tracker watched entry
    std::vector<uint8_t> tracker_history_adds;    // by account watched entry
    std::vector<uint8_t> tracker_progress;        // by tracker record
    std::vector<uint32_t> cloud_counterpart;      // by tracker record, for kToTracker
    std::vector<uint8_t> cloud_only;              // by account record
};

// Merges one share; what it builds on the way is taken from `memory`.
void merge_share(const Share& in, Decisions& out, std::pmr::memory_resource* memory) {
    auto cloud_candidates = candidates(in.cloud_progress, memory);
    auto tracker_candidates = candidates(in.tracker_progress, memory);

    WatchedSets watched(in.cloud_watched, in.tracker_watched, memory);
    drop_watched(cloud_candidates, watched);
    drop_watched(tracker_candidates, watched);

    size_t progress_items = cloud_candidates.size() + tracker_candidates.size();
    KeySet movies_in_progress(progress_items, memory);
    KeySet active_shows(progress_items / 4 + in.watching.size(), memory);
    for (const Item& item : in.watching)
        if (!is_movie(item) && has_tmdb(item)) active_shows.insert(hashed(title_key(item)));
    add_titles_in_progress(cloud_candidates, movies_in_progress, active_shows);
    add_titles_in_progress(tracker_candidates, movies_in_progress, active_shows);

    auto cloud_list = filter_watchlist(in.cloud_watchlist, watched, movies_in_progress, active_shows, memory);
    auto tracker_list = filter_watchlist(in.tracker_watchlist, watched, movies_in_progress, active_shows, memory);
    auto by_title = [](const Item& item) -> std::optional<Key> { return title_key(item); };
    missing_from(
        tracker_list, cloud_list, by_title, [&](const Item& e) { out.cloud_watchlist_adds[e.position] = 1; }, memory);
    missing_from(
        cloud_list, tracker_list, by_title, [&](const Item& e) { out.tracker_watchlist_adds[e.position] = 1; }, memory);

    auto by_episode = [](const Item& item) { return episode_key(item); };
    missing_from(
        in.tracker_watched, in.cloud_watched, by_episode, [&](const Item& e) { out.cloud_watched_adds[e.position] = 1; },
        memory);
    missing_from(
        in.cloud_watched, in.tracker_watched, by_episode,
        [&](const Item& e) { out.tracker_history_adds[e.position] = 1; }, memory);

    ProgressMap cloud_map(cloud_candidates, memory);
    ProgressMap tracker_map(tracker_candidates, memory);
    const auto& tracker_order = tracker_map.order;
    for (size_t i = 0; i < tracker_order.size(); ++i) {
        if (i + kAhead < tracker_order.size()) cloud_map.by_key.prefetch(tracker_order[i + kAhead].first, 0);
        if (i + kAheadEntry < tracker_order.size()) cloud_map.by_key.prefetch(tracker_order[i + kAheadEntry].first, 1);
        if (i + kAheadText < tracker_order.size()) cloud_map.by_key.prefetch(tracker_order[i + kAheadText].first, 2);
        const Record* tracker = tracker_order[i].second;
        const Record* cloud = cloud_map.find(tracker_order[i].first);
        uint32_t at = tracker->item.position;
        auto to_tracker = [&] {
            out.tracker_progress[at] = Decisions::kToTracker;
            out.cloud_counterpart[at] = cloud->item.position;
        };
        if (!cloud) {
            out.tracker_progress[at] = Decisions::kToCloud;
        } else if (tracker->updated_at > 0 && cloud->updated_at > 0 && tracker->updated_at != cloud->updated_at) {
            if (tracker->updated_at > cloud->updated_at)
                out.tracker_progress[at] = Decisions::kToCloud;
            else
                to_tracker();
        } else {
            int64_t diff = static_cast<int64_t>(tracker->progress) - cloud->progress;
            if (diff >= 5)
                out.tracker_progress[at] = Decisions::kToCloud;
            else if (diff <= -5)
                to_tracker();
        }
    }
    for (const auto& [key, cloud] : cloud_map.order)
        if (!tracker_map.find(key)) out.cloud_only[cloud->item.position] = 1;
}

// About how many entries a share holds: few enough that the share, its texts and its tables
// stay in the processor's caches while it is merged, so that a library ten times larger costs
// about ten times as much.
constexpr size_t kShareItems = 32768;

}  // namespace

LibraryMergeResult merge_tracker_library(const std::vector<TrackerItem>& cloud_watchlist,
                                         const std::vector<TrackerItem>& tracker_watchlist,
                                         const std::vector<TrackerItem>& cloud_watched,
                                         const std::vector<TrackerItem>& tracker_watched,
                                         const std::vector<ProgressItem>& cloud_progress,
                                         const std::vector<ProgressItem>& tracker_progress,
                                         const std::vector<TrackerItem>& tracker_watching) {
    Decisions d;
    d.cloud_watchlist_adds.resize(tracker_watchlist.size());
    d.tracker_watchlist_adds.resize(cloud_watchlist.size());
    d.cloud_watched_adds.resize(tracker_watched.size());
    d.tracker_history_adds.resize(cloud_watched.size());
    d.tracker_progress.resize(tracker_progress.size());
    d.cloud_counterpart.resize(tracker_progress.size());
    d.cloud_only.resize(cloud_progress.size());

    size_t total = cloud_watchlist.size() + tracker_watchlist.size() + cloud_watched.size() + tracker_watched.size() +
                   cloud_progress.size() + tracker_progress.size() + tracker_watching.size();
    size_t count = 1;
    while (count * kShareItems < total) count *= 2;
    // The shares' lists and texts, and what each share's merge builds, which the next share's
    // merge builds again in the same memory. Both are sized from the library (the second from
    // a first guess, grown when a share needs more), so that a large library is held in a few
    // blocks of huge pages, faulted in 2 MB at a time, rather than mapped and given back to the
    // system 4 KB at a time on every merge.
    Arena share_memory(total * (sizeof(Record) + 8) + count * 32 * 1024);
    Arena merge_memory(total / count * 128);

    // Each entry goes to the share of its trimmed TMDB id's hash, in input order, in one pass
    // over the input.
    std::vector<Share> shares;
    shares.reserve(count);
    for (size_t i = 0; i < count; ++i) shares.emplace_back(&share_memory);
    auto share_of = [&](std::string_view tmdb) -> Share& {
        return shares[mix(std::hash<std::string_view>()(tmdb)) & (count - 1)];
    };
    // A share's list is reserved for its part of the list and a little over, as the ids do
    // not spread quite evenly; memory outgrown in an arena is not reused.
    auto reserve = [&](size_t size, auto Share::*to) {
        size_t expected = count == 1 ? size : size / count + size / count / 8 + 16;
        for (Share& share : shares) (share.*to).reserve(expected);
    };
    auto split = [&](const std::vector<TrackerItem>& list, Items Share::*to) {
        reserve(list.size(), to);
        for (size_t i = 0; i < list.size(); ++i) {
            std::string_view tmdb = trim_space(list[i].tmdb);
            Share& share = share_of(tmdb);
            (share.*to).push_back(share.copy(list[i], tmdb, static_cast<uint32_t>(i)));
        }
    };
    auto split_records = [&](const std::vector<ProgressItem>& list, Records Share::*to) {
        reserve(list.size(), to);
        for (size_t i = 0; i < list.size(); ++i) {
            std::string_view tmdb = trim_space(list[i].item.tmdb);
            Share& share = share_of(tmdb);
            (share.*to).push_back(
                Record{share.copy(list[i].item, tmdb, static_cast<uint32_t>(i)), list[i].updated_at, list[i].progress});
        }
    };
    split(cloud_watchlist, &Share::cloud_watchlist);
    split(tracker_watchlist, &Share::tracker_watchlist);
    split(cloud_watched, &Share::cloud_watched);
    split(tracker_watched, &Share::tracker_watched);
    split(tracker_watching, &Share::watching);
    split_records(cloud_progress, &Share::cloud_progress);
    split_records(tracker_progress, &Share::tracker_progress);
    for (const Share& share : shares) {
        merge_memory.rewind();
        merge_share(share, d, &merge_memory);
    }

    LibraryMergeResult result;
    auto read_off = [](const std::vector<TrackerItem>& list, const std::vector<uint8_t>& marks, size_t limit) {
        std::vector<TrackerItem> out;
        out.reserve(std::min<size_t>(std::count(marks.begin(), marks.end(), 1), limit));
        for (size_t i = 0; i < list.size() && out.size() < limit; ++i)
            if (marks[i]) out.push_back(list[i]);
        return out;
    };
    result.cloud_watchlist_adds = read_off(tracker_watchlist, d.cloud_watchlist_adds, SIZE_MAX);
    result.tracker_watchlist_adds = read_off(cloud_watchlist, d.tracker_watchlist_adds, kMaxTrackerWatchlistAdds);
    result.cloud_watched_adds = read_off(tracker_watched, d.cloud_watched_adds, SIZE_MAX);
    result.tracker_history_adds = read_off(cloud_watched, d.tracker_history_adds, SIZE_MAX);
    result.cloud_progress.reserve(std::count(d.tracker_progress.begin(), d.tracker_progress.end(), Decisions::kToCloud));
    for (size_t i = 0; i < tracker_progress.size(); ++i) {
        if (d.tracker_progress[i] == Decisions::kToCloud)
            result.cloud_progress.push_back(tracker_progress[i]);
        else if (d.tracker_progress[i] == Decisions::kToTracker)
            result.tracker_progress.push_back(cloud_progress[d.cloud_counterpart[i]]);
    }
    // Only the first records go to the tracker; later ones would be cut below anyway.
    for (size_t i = 0; i < cloud_progress.size() && result.tracker_progress.size() < kMaxTrackerProgress; ++i)
        if (d.cloud_only[i]) result.tracker_progress.push_back(cloud_progress[i]);
    if (result.tracker_progress.size() > kMaxTrackerProgress) result.tracker_progress.resize(kMaxTrackerProgress);
    return result;
}

}  // namespace brivanta::trackers
