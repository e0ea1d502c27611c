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

struct Sized {
    size_t n;
    Library library;
    double best = 0;
    size_t outputs = 0;
};

// One merge of the library, timed.
double merge_once(Sized& s) {
    const Library& l = s.library;
    auto start = std::chrono::steady_clock::now();
    auto m = merge_tracker_library(l.cloud_watchlist, l.tracker_watchlist, l.cloud_watched, l.tracker_watched,
                                   l.cloud_progress, l.tracker_progress, l.watching);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    s.outputs = m.cloud_watchlist_adds.size() + m.tracker_history_adds.size() + m.cloud_progress.size();
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    bool small = argc > 1 && std::strcmp(argv[1], "--small") == 0;
    size_t base = small ? 500 : 5000;
    int rounds = small ? 3 : 15;
    Sized a{base, make_library(base)};
    Sized b{base * 10, make_library(base * 10)};
    // The fastest of several rounds: the machine is shared, and a slow round says more about
    // the neighbours than about the merge. The two sizes take turns, so a busy spell touches
    // both, and the small one runs ten times a round (its time is their mean).
    for (int r = 0; r < rounds; ++r) {
        double small_total = 0;
        for (int k = 0; k < 10; ++k) small_total += merge_once(a);
        double large = merge_once(b);
        if (r == 0 || small_total / 10 < a.best) a.best = small_total / 10;
        if (r == 0 || large < b.best) b.best = large;
    }
    for (const Sized* s : {&a, &b})
        std::printf("merge items_per_list=%zu seconds=%.5f (outputs %zu)\n", s->n, s->best, s->outputs);
    std::printf("merge ratio(10x items)=%.2f (goal <= 11)\n", a.best > 0 ? b.best / a.best : 0.0);
    return 0;
}
