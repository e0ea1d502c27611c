// The tracker library merge over two library sizes; the ratio of the two times shows whether
// the merge stays linear (about 10 for ten times the items).
//   merge_bench [--small]  →  one line per size and the ratio
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "trackers/merge.h"

using namespace brivanta::trackers;

namespace {

struct Library {
    std::vector<TrackerItem> cloud_watchlist, tracker_watchlist, cloud_watched, tracker_watched, watching;
    std::vector<ProgressItem> cloud_progress, tracker_progress;
};

// `n` items per list; the two sides overlap by half, so every direction has work.
Library make_library(size_t n) {
    Library l;
    auto movie = [](size_t i) { return TrackerItem{std::to_string(100000 + i), "movie", std::nullopt, 0, 0}; };
    auto episode = [](size_t i) {
        return TrackerItem{std::to_string(500000 + i / 20), "tv", std::nullopt, static_cast<int32_t>(1 + i / 10 % 2),
                           static_cast<int32_t>(1 + i % 10)};
    };
    for (size_t i = 0; i < n; ++i) {
        l.cloud_watchlist.push_back(movie(i));
        l.tracker_watchlist.push_back(movie(i + n / 2));
        l.cloud_watched.push_back(episode(i));
        l.tracker_watched.push_back(episode(i + n / 2));
        l.cloud_progress.push_back({movie(3 * n + i), static_cast<int64_t>(i), static_cast<int32_t>(10 + i % 70)});
        l.tracker_progress.push_back(
            {movie(3 * n + i + n / 2), static_cast<int64_t>(i + 7), static_cast<int32_t>(15 + i % 70)});
        if (i % 50 == 0) l.watching.push_back(TrackerItem{std::to_string(900000 + i), "tv", std::nullopt, 0, 0});
    }
    return l;
}

double seconds_of(const Library& l, size_t& outputs) {
    auto start = std::chrono::steady_clock::now();
    auto m = merge_tracker_library(l.cloud_watchlist, l.tracker_watchlist, l.cloud_watched, l.tracker_watched,
                                   l.cloud_progress, l.tracker_progress, l.watching);
    outputs = m.cloud_watchlist_adds.size() + m.tracker_history_adds.size() + m.cloud_progress.size();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    bool small = argc > 1 && std::strcmp(argv[1], "--small") == 0;
    size_t base = small ? 500 : 5000;
    int rounds = small ? 3 : 9;
    Library a = make_library(base), b = make_library(base * 10);
    // The fastest of several rounds of each size: the machine is shared, and a slow round says
    // more about the neighbours than about the merge. The sizes take turns, round by round, so
    // both see the same machine: a process placed on a busy core slows both alike.
    double best_a = 0, best_b = 0;
    size_t out_a = 0, out_b = 0;
    for (int r = 0; r < rounds; ++r) {
        double s = seconds_of(a, out_a);
        if (r == 0 || s < best_a) best_a = s;
        s = seconds_of(b, out_b);
        if (r == 0 || s < best_b) best_b = s;
    }
    std::printf("merge items_per_list=%zu seconds=%.5f (outputs %zu)\n", base, best_a, out_a);
    std::printf("merge items_per_list=%zu seconds=%.5f (outputs %zu)\n", base * 10, best_b, out_b);
    std::printf("merge ratio(10x items)=%.2f (goal <= 11)\n", best_a > 0 ? best_b / best_a : 0.0);
    return 0;
}
