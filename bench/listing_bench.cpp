// The playlist listing beside the saved catalogues it reports on: one account playlist (from a
// loopback fake of the cloud service) whose movie and series catalogues hold N entries each,
// at 150 and at 150,000 entries (150 and 15,000 with --small). For each size: the listing
// (`list_playlist_rows`, the cloud request included), the catalogue check alone, and one
// whole read of the movie catalogue (what the listing cost per catalogue when it read them),
// each as p50 and p99 over the runs; then the listing's time at the large size as a ratio of
// its time at the small one, and the same for the check.
//   listing_bench [--small] [runs]  →  one line per size and figure
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cloud/client.h"
#include "fakes/fake_cloud.h"
#include "iptv/catalog.h"
#include "playlists/rows.h"
#include "support/test_support.h"

using namespace brivanta;

namespace {

std::vector<iptv::CatalogEntry> entries(size_t n, bool series) {
    std::vector<iptv::CatalogEntry> out(n);
    for (size_t i = 0; i < n; ++i) {
        std::string id = std::to_string(i + 1);
        iptv::CatalogEntry& e = out[i];
        e.id = static_cast<int64_t>(i + 1);
        e.name = "Title number " + id + " (2021)";
        e.tmdb = std::to_string(100000 + i);
        e.category = "Category " + std::to_string(i % 300);
        if (series) {
            e.episodes = {{1, 1, "http://panel/series/u/p/" + id + "01.mkv"}, {1, 2, "http://panel/series/u/p/" + id + "02.mkv"}};
            e.links_ready = true;
        } else {
            e.ext = "mkv";
            e.url = "http://panel/movie/u/p/" + id + ".mkv";
        }
    }
    return out;
}

struct Figure {
    double p50 = 0;
    double p99 = 0;
};

Figure timed(int runs, const std::function<void()>& f) {
    f();  // the first call also pays for the process's first look at the files
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[std::min(times.size() - 1, times.size() * 99 / 100)]};
}

void report(const char* what, Figure f, double whole_read) {
    std::printf("  %-34s p50 %9.3f ms (%.3f of a whole read)  p99 %9.3f ms\n", what, f.p50 * 1e3, f.p50 / whole_read,
                f.p99 * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    bool small = argc > arg && std::strcmp(argv[arg], "--small") == 0;
    if (small) ++arg;
    int runs = argc > arg ? std::atoi(argv[arg]) : small ? 10 : 40;
    const size_t sizes[] = {150, small ? size_t{15000} : size_t{150000}};

    testing::TempHome home;
    testing::ScopedEnv keyfile{"BRIVANTA_PROTECT_KEYFILE_ONLY", "1"};
    testing::FakeCloud cloud;
    cloud.add_account("a@b.c", "pw", "Ann");
    if (!cloud.store_signed_in_session("a@b.c", "p1")) return 1;
    auto client = cloud::make_cloud_client();
    if (!client) return 1;

    // The first requests of a process also pay for its connections and the fake's threads;
    // neither size should carry that.
    for (int i = 0; i < 20; ++i) (void)playlists::list_playlist_rows(**client);
    std::printf("playlist listing over %d runs each\n", runs);
    std::vector<double> listings, checks;
    int64_t id = 0;
    for (size_t n : sizes) {
        ++id;
        cloud.edit([&](testing::FakeCloudState& st) {
            st.account("a@b.c")->playlists = json::array(
                {json{{"xcapi_id", id}, {"name_collection", "Bench"}, {"playlist_type", "xc_api"},
                      {"enabled_as_media_source", true}, {"is_active", true}}});
        });
        if (!iptv::save_catalog(id, "movie", entries(n, false)) || !iptv::save_catalog(id, "series", entries(n, true)))
            return 1;
        auto rows = playlists::list_playlist_rows(**client);
        if (!rows || rows->size() != 1 || !rows->front().catalog_cached) {
            std::fprintf(stderr, "the listing did not find the catalogue: %s\n", rows ? "" : rows.error().c_str());
            return 1;
        }
        Figure whole = timed(runs, [&] { (void)iptv::load_catalog(id, "movie"); });
        Figure listing = timed(runs, [&] { (void)playlists::list_playlist_rows(**client); });
        Figure check = timed(runs, [&] { (void)iptv::has_saved_catalog(id, "movie"); });
        std::printf("catalogues of %zu entries (movie %.2f MB): one whole read and parse (load_catalog) p50 %.3f ms\n", n,
                    double(std::filesystem::file_size(*iptv::catalog_cache_path(id, "movie"))) / 1e6, whole.p50 * 1e3);
        report("listing (with its cloud request)", listing, whole.p50);
        report("catalogue check alone", check, whole.p50);
        listings.push_back(listing.p50);
        checks.push_back(check.p50);
    }
    std::printf("listing at %zu entries / listing at %zu entries: %.2f  goal about 1\n", sizes[1], sizes[0],
                listings[1] / listings[0]);
    std::printf("catalogue check at %zu entries / at %zu entries: %.2f  goal about 1\n", sizes[1], sizes[0],
                checks[1] / checks[0]);
    return 0;
}
