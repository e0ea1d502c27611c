// The home feed's wall time against its slowest source. Every fake answers after a set
// delay: the cloud's personal sources (read one after another), the six TMDB rails, and each
// add-on (a manifest, then its catalogues one after another). When the three builders, the
// six rails and the add-ons run at the same time, the feed takes about as long as its slowest
// builder alone, not the sum of them. Figures are printed, never asserted.
//
//   home_bench [--small]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog_home.h"
#include "cloud/client.h"
#include "catalog/home.h"
#include "catalog/tmdb.h"
#include "fakes/fake_addons.h"
#include "fakes/fake_catalog_cloud.h"
#include "fakes/fake_cloud.h"
#include "fakes/fake_tmdb.h"
#include "support/test_support.h"

using namespace brivanta;
using Clock = std::chrono::steady_clock;

namespace {

// Runs `f` once and gives its wall time in milliseconds, fractions kept. Whatever `f` returns is
// dropped, so a caller that needs a result writes it to a captured variable, as the `feed_rows`
// lambda in main does.
template <typename F>
double millis(F&& f) {
    auto start = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Builds a page of `n` results with ids 1 to n. Starting from `json::array()` keeps `results` an
// array even when n is 0, where a default `json` would be null.
json page_of(int n) {
    json results = json::array();
    for (int i = 1; i <= n; ++i)
        results.push_back({{"id", i}, {"title", "T"}, {"poster_path", "/p.jpg"}, {"genre_ids", {16}}});
    return {{"results", results}};
}

}  // namespace

int main(int argc, char** argv) {
    bool small = argc > 1 && std::strcmp(argv[1], "--small") == 0;
    // The delay sets the size of every figure. In a full run one add-on answers its manifest and
    // then 4 catalogues in sequence, so its rows need about 5 x 200 = 1000 ms; a small run needs
    // about 3 x 60 = 180 ms.
    const auto delay = std::chrono::milliseconds(small ? 60 : 200);
    const int addons = small ? 3 : 6;
    const int catalogs = small ? 2 : 4;
    const int runs = small ? 2 : 5;

    // Locals are destroyed in reverse order, so the temporary home outlives the fakes, the servers
    // and the client declared after it.
    testing::TempHome home;
    testing::ScopedEnv keyfile{"BRIVANTA_PROTECT_KEYFILE_ONLY", "1"};
    testing::FakeCloud cloud;
    testing::FakeCatalogCloud catalog(cloud);
    testing::FakeTmdb tmdb;
    // Starts from the fake cloud's endpoints and replaces just the three TMDB bases, so both fakes
    // are reached through a single override. It has to be in place before the client below is made
    // and used.
    cloud::Endpoints e = cloud.endpoints();
    e.tmdb_api_base = tmdb.api_base();
    e.tmdb_api_alt_base = tmdb.alt_base();
    e.tmdb_image_base = tmdb.image_base();
    cloud::set_endpoints_override(e);

    cloud.add_account("bench@example.com", "pw", "Bench");
    if (!cloud.store_signed_in_session("bench@example.com", "p1")) {
        std::fprintf(stderr, "home_bench: the session could not be saved\n");
        return 1;
    }

    // All six rails get the same page of 20 results, so no rail has more to parse than another.
    for (const char* p : {"trending/movie/day", "trending/tv/day", "movie/now_playing", "tv/airing_today",
                          "movie/top_rated", "tv/top_rated"})
        tmdb.reply(p, page_of(20));
    tmdb.delay("", delay);
    catalog.set_delay(delay);
    catalog.set_watchlist(json::array({{{"item", {{"id", 5}, {"poster", "https://p"}}}}}));

    // Owns the add-on servers until main ends. They must stay alive through every timed run,
    // because the account holds nothing but their manifest URLs.
    std::vector<std::unique_ptr<testing::FakeAddonServer>> servers;
    json rows = json::array();
    for (int a = 0; a < addons; ++a) {
        auto server = std::make_unique<testing::FakeAddonServer>();
        json list = json::array();
        for (int c = 0; c < catalogs; ++c) {
            std::string id = "c" + std::to_string(c);
            list.push_back({{"type", "movie"}, {"id", id}});
            // The second argument is 1, 101, 201 and 301 for the four catalogues of a full run, so
            // no two catalogues of an add-on are built from the same number.
            server->set("/catalog/movie/" + id + ".json", testing::FakeAddonServer::metas(20, 1 + c * 100));
        }
        server->set_manifest({{"name", "Addon " + std::to_string(a)}, {"catalogs", list}});
        server->set_delay(delay);
        rows.push_back({{"manifest", server->manifest_url()}});
        servers.push_back(std::move(server));
    }
    // The account is filled after the loop because each manifest URL comes from a server that
    // already exists. One history item and one watched item give the personal rows something to
    // build.
    cloud.edit([&](testing::FakeCloudState& s) {
        auto* account = s.account("bench@example.com");
        account->thirdparties = rows;
        account->histories = json::array({{{"item", {{"id", 7}, {"poster", "https://p"}}}, {"progress", 30}}});
        account->watched = json::array({{{"ids", {{"tmdb", 8}}}, {"poster", "https://w"}}});
        return 0;
    });

    auto client = *cloud::make_cloud_client();
    client->tmdb_key = "bench-key";

    // The starting value is far above any real time, so the first run always replaces it and no
    // special case is needed for run 0.
    double personal = 1e18, rails = 1e18, addon_rows = 1e18, feed = 1e18;
    size_t feed_rows = 0;
    // The four measurements follow one another and never overlap, so each builder is timed without
    // the others competing. Keeping the smallest time of each drops runs slowed by other work on
    // the machine.
    for (int i = 0; i < runs; ++i) {
        personal = std::min(personal, millis([&] { catalog::personal_rows(*client, true); }));
        rails = std::min(rails, millis([&] { catalog::tmdb_home_rails(*client); }));
        addon_rows = std::min(addon_rows, millis([&] { catalog::home_addon_rows(*client, true); }));
        feed = std::min(feed, millis([&] {
                            auto f = catalog::home_fetch(*client);
                            // Holds the count of the last run, and 0 if that fetch failed, so a
                            // printed 0 warns that the feed time does not describe a filled feed.
                            feed_rows = f ? f->rows.size() : 0;
                        }));
    }
    // For builders of 600, 400 and 1000 ms the slowest is 1000 and the sum 2000. A feed of 1000 ms
    // then prints 1.00 and 0.50, while builders run one after another would print 2.00 and 1.00.
    double slowest = std::max({personal, rails, addon_rows});
    double sum = personal + rails + addon_rows;
    std::printf("home feed (%s): %d add-ons x %d catalogues, every source %lld ms late, best of %d runs\n",
                small ? "small" : "full", addons, catalogs, static_cast<long long>(delay.count()), runs);
    std::printf("  personal rows alone   %8.1f ms\n", personal);
    std::printf("  TMDB rails alone      %8.1f ms\n", rails);
    std::printf("  add-on rows alone     %8.1f ms\n", addon_rows);
    std::printf("  home_fetch            %8.1f ms  (%zu rows)\n", feed, feed_rows);
    std::printf("  feed / slowest source %8.2f   feed / sum of sources %.2f\n", feed / slowest, feed / sum);
    // Cleared while the fakes are still in scope, so the override never names a server that has
    // already gone.
    cloud::set_endpoints_override(std::nullopt);
    return 0;
}
