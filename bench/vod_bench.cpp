// The on-demand screens over a saved catalogue of N entries (150,000 by default; 15,000 with
// --small) in 300 categories, as the commands answer them from the files: one category page
// of 50 in file order (a category early, one in the middle and the last one), the same page
// A to Z, and the category list, each as p50 and p99 over the runs and as a ratio of the time
// to read the whole saved catalogue once, with its goal; then the same queries by the scan of
// the text (what answers without an index), and the peak memory.
//   vod_bench [--small] [N] [runs]  →  one line per query
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/files.h"
#include "iptv/cache.h"
#include "iptv/catalog.h"
#include "iptv/catalog_index.h"
#include "playlists/vod_catalog.h"
#include "support/test_support.h"

using namespace brivanta;

namespace {

std::string catalog_text(size_t n, size_t categories) {
    std::string out = "{\"fetched_at\":1,\"kind\":\"movie\",\"entries\":[";
    for (size_t i = 0; i < n; ++i) {
        std::string id = std::to_string(i + 1);
        if (i) out += ',';
        out += "{\"id\":" + id + ",\"name\":\"Movie title number " + id + " (2021)\",\"ext\":\"mkv\",\"tmdb\":\"" + id +
               "\",\"category\":\"Category " + std::to_string(i % categories) + "\",\"url\":\"http://panel/movie/u/p/" + id +
               ".mkv\",\"episodes\":[],\"links_ready\":true}";
    }
    return out + "],\"complete\":true}";
}

double seconds(const std::function<void()>& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void report(const char* what, std::vector<double> times, double whole_read, const char* goal) {
    std::sort(times.begin(), times.end());
    double p50 = times[times.size() / 2], p99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    std::printf("%-34s p50 %8.3f ms (%.3f of a whole read)  p99 %8.3f ms (%.3f)%s\n", what, p50 * 1e3, p50 / whole_read,
                p99 * 1e3, p99 / whole_read, goal);
}

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    bool small = argc > arg && std::strcmp(argv[arg], "--small") == 0;
    if (small) ++arg;
    size_t n = argc > arg ? std::strtoul(argv[arg], nullptr, 10) : small ? 15000 : 150000;
    int runs = argc > arg + 1 ? std::atoi(argv[arg + 1]) : small ? 10 : 50;
    testing::TempHome home;
    auto path = iptv::playlist_cache_dir().value() / "42_movie.json";
    std::string text = catalog_text(n, 300);
    std::optional<FileVersion> version;
    if (!write_file(path, text) || !read_file(path, version) || !version) return 1;
    double build = seconds([&] { (void)iptv::index_catalog(path, text, *version); });
    std::vector<double> reads;
    for (int i = 0; i < runs; ++i) reads.push_back(seconds([&] { (void)read_file(path); }));
    std::sort(reads.begin(), reads.end());
    double whole = reads[reads.size() / 2];
    std::printf("catalogue of %zu entries, %.1f MB, whole read p50 %.3f ms; its index %.1f MB, written in %.1f ms\n", n,
                double(std::filesystem::file_size(path)) / 1e6, whole * 1e3,
                double(std::filesystem::file_size(iptv::catalog_index_path(path))) / 1e6, build * 1e3);

    // Each query opens the catalogue as a command does: the folder's choice, the index, and
    // only the entries of the page.
    auto page = [&](const char* category, bool sorted) {
        return [=] { (void)playlists::SavedCatalogReader::open("movie", {42})->page(category, 0, 50, sorted, true); };
    };
    struct Query {
        const char* name;
        std::function<void()> run;
        const char* goal;
    };
    const char* goal = "  goal <= 0.05";
    const Query queries[] = {
        {"page of 50, first category", page("Category 0", false), goal},
        {"page of 50, middle category", page("Category 150", false), goal},
        {"page of 50, last category", page("Category 299", false), goal},
        {"page of 50, A to Z", page("Category 150", true), goal},
        {"category list", [] { (void)playlists::SavedCatalogReader::open("movie", {42})->categories(true); }, goal},
        // What answers without an index: the whole text read and scanned.
        {"scan: page of 50, middle category",
         [&] { playlists::scan_catalog_items(*read_file(path), 42, "movie", "Category 150", 0, 50, false, true); }, ""},
        {"scan: page of 50, A to Z",
         [&] { playlists::scan_catalog_items(*read_file(path), 42, "movie", "Category 150", 0, 50, true, true); }, ""},
        {"scan: category list", [&] { playlists::count_catalog_categories(*read_file(path), true); }, ""},
    };
    std::printf("on-demand queries over %d runs each\n", runs);
    for (const Query& q : queries) {
        // One untimed run first: the first query after the files were written also pays for
        // the process's first look at them, which no later command does.
        q.run();
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) times.push_back(seconds(q.run));
        report(q.name, times, whole, q.goal);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}
