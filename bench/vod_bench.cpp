// The on-demand screens over a saved catalogue of N entries (150,000 by default) in 300
// categories: one category page of 50 in file order (a category early, one in the middle and
// the last one), the same page A to Z, and the category list, each as p50 and p99 over the
// runs and as a ratio of the time to read the whole saved catalogue once; and the peak memory.
//   vod_bench [N] [runs]  →  one line per query
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/files.h"
#include "playlists/vod_catalog.h"
#include "support/test_support.h"

using namespace brivanta;

namespace {

std::string catalog_text(size_t n, size_t categories) {
    std::string out = "{\"fetchedAt\":1,\"kind\":\"movie\",\"entries\":[";
    for (size_t i = 0; i < n; ++i) {
        std::string id = std::to_string(i + 1);
        if (i) out += ',';
        out += "{\"id\":" + id + ",\"name\":\"Movie title number " + id + " (2021)\",\"ext\":\"mkv\",\"tmdb\":\"" + id +
               "\",\"category\":\"Category " + std::to_string(i % categories) + "\",\"url\":\"http://panel/movie/u/p/" + id +
               ".mkv\",\"episodes\":[],\"linksReady\":true}";
    }
    return out + "],\"complete\":true}";
}

double seconds(const std::function<void()>& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void report(const char* what, std::vector<double> times, double whole_read) {
    std::sort(times.begin(), times.end());
    double p50 = times[times.size() / 2], p99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    std::printf("%-28s p50 %8.3f ms (%.3f of a whole read)  p99 %8.3f ms (%.3f)\n", what, p50 * 1e3, p50 / whole_read,
                p99 * 1e3, p99 / whole_read);
}

}  // namespace

int main(int argc, char** argv) {
    size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 150000;
    int runs = argc > 2 ? std::atoi(argv[2]) : 30;
    testing::TempHome home;
    auto path = home.root() / "42_movie.json";
    if (!write_file(path, catalog_text(n, 300))) return 1;
    std::vector<double> reads;
    for (int i = 0; i < runs; ++i) reads.push_back(seconds([&] { (void)read_file(path); }));
    std::sort(reads.begin(), reads.end());
    double whole = reads[reads.size() / 2];
    std::printf("catalogue of %zu entries, %.1f MB, whole read p50 %.3f ms\n", n, double(std::filesystem::file_size(path)) / 1e6,
                whole * 1e3);
    std::string text = read_file(path).value();
    struct Query {
        const char* name;
        std::function<void()> run;
    };
    const Query queries[] = {
        {"page of 50, first category", [&] { playlists::scan_catalog_items(text, 42, "movie", "Category 0", 0, 50, false, true); }},
        {"page of 50, middle category", [&] { playlists::scan_catalog_items(text, 42, "movie", "Category 150", 0, 50, false, true); }},
        {"page of 50, last category", [&] { playlists::scan_catalog_items(text, 42, "movie", "Category 299", 0, 50, false, true); }},
        {"page of 50, A to Z", [&] { playlists::scan_catalog_items(text, 42, "movie", "Category 150", 0, 50, true, true); }},
        {"category list", [&] { playlists::count_catalog_categories(text, true); }},
    };
    for (const Query& q : queries) {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) times.push_back(seconds(q.run));
        report(q.name, times, whole);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}
