// One title's sources lookup over many loopback add-ons answering after random delays: the
// wall time against the slowest add-on (all are asked at once, so the ratio stays near 1),
// the time to the first progress event, and the same with several lookups overlapping on
// the task pool. Figures are printed, never asserted.
//
//   sources_bench [--small]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "cloud/client.h"
#include "cloud/endpoints.h"
#include "dispatch/runtime.h"
#include "fakes/fake_addons.h"
#include "fakes/fake_catalog_cloud.h"
#include "fakes/fake_cloud.h"
#include "platform/folders.h"
#include "streams/sources.h"
#include "support/test_support.h"

using namespace brivanta;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The number ties a request to the fakes: title(3) asks for tt3 under the request id bench-3, and
// main registers /stream/movie/tt3.json on every add-on. A number above `overlapping + 1` would
// have no answer registered.
streams::SourcesResolveRequest title(int n) {
    streams::SourcesResolveRequest r;
    r.type = "movie";
    r.imdb = "tt" + std::to_string(n);
    r.request_id = "bench-" + std::to_string(n);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    bool small = argc > 1 && std::strcmp(argv[1], "--small") == 0;
    const int addons = small ? 5 : 20;
    const int streams_each = 50;
    const int max_delay = small ? 100 : 500;
    const int overlapping = small ? 3 : 10;

    testing::TempHome home;
    testing::ScopedEnv keyfile{"BRIVANTA_PROTECT_KEYFILE_ONLY", "1"};
    testing::FakeCloud cloud;
    testing::FakeCatalogCloud catalog(cloud);
    auto client = *cloud::make_cloud_client();
    cloud.add_account("a@b.c", "pw", "Ann");
    (void)cloud.store_signed_in_session("a@b.c", "p1");

    // The fixed seed gives the same sequence of delays in each run of the same size, so figures
    // from different runs can be compared.
    std::mt19937 random(7);
    std::vector<std::unique_ptr<testing::FakeAddonServer>> servers;
    json packages = json::array();
    int slowest = 0;
    for (int i = 0; i < addons; ++i) {
        auto s = std::make_unique<testing::FakeAddonServer>();
        // The modulus is `max_delay + 1`, so the delay lies between 0 and `max_delay` inclusive, 0
        // to 500 ms in a full run. The largest one drawn becomes the yardstick for both ratios.
        int delay = static_cast<int>(random() % static_cast<unsigned>(max_delay + 1));
        slowest = std::max(slowest, delay);
        s->set_delay(std::chrono::milliseconds(delay));
        // Covers title 0 for the single lookup and titles 1 to `overlapping` for the concurrent
        // ones. Each lookup has its own title, so none repeats a request an earlier one already
        // made.
        for (int t = 0; t <= overlapping + 1; ++t)
            s->set("/stream/movie/tt" + std::to_string(t) + ".json",
                   testing::FakeAddonServer::streams(streams_each, "a" + std::to_string(i)));
        packages.push_back({{"type", "stream"},
                            {"url", s->package_url()},
                            {"query", {{"movie", "movie/%keywords"}}},
                            {"name", "Addon " + std::to_string(i)}});
        servers.push_back(std::move(s));
    }
    cloud.edit([&](testing::FakeCloudState& st) {
        st.account("a@b.c")->sync_thirdparties = packages;
        return 0;
    });

    // One lookup.
    streams::StreamsEnv env;
    env.cloud = client;
    env.cache_root = platform::app_data_dir() / "cache";
    // -1 means no event has arrived yet, and it is also what gets printed if none ever does.
    std::atomic<double> first_event{-1};
    Clock::time_point start;
    env.emit = [&](const std::string&, const ordered_json&) {
        // `expected` must be fresh for each event, because a failed exchange overwrites it with
        // the stored value. The exchange succeeds only while -1 is stored, so later events leave
        // the first time untouched, even if they come from several threads.
        double expected = -1;
        first_event.compare_exchange_strong(expected, ms_since(start));
    };
    // `emit` reads `start` by reference, so it has to be set before the lookup can send its first
    // event.
    start = Clock::now();
    auto one = streams::gather_sources(env, title(0));
    double wall = ms_since(start);
    // A failed lookup counts as zero groups, and its time is still printed.
    size_t groups = one ? one->groups.size() : 0;
    std::printf("sources: %d add-ons x %d streams, slowest %d ms\n", addons, streams_each, slowest);
    std::printf("  one lookup: %.1f ms for %zu groups, wall / slowest = %.2f, first event after %.1f ms\n", wall,
                groups, slowest ? wall / slowest : 0.0, first_event.load());

    // Several lookups at once, each as a task of the runtime like the command.
    std::mutex m;
    std::condition_variable cv;
    int finished = 0;
    // Sized before any task starts, so each task writes its own slot and the vector never grows
    // while they run.
    std::vector<double> walls(static_cast<size_t>(overlapping));
    // Keeps the client and cache folder but replaces `emit`, whose clock belongs to the single
    // lookup above.
    streams::StreamsEnv quiet = env;
    quiet.emit = [](const std::string&, const ordered_json&) {};
    auto all_start = Clock::now();
    for (int i = 0; i < overlapping; ++i) {
        // `i` is copied because the loop moves on before the task may run. Everything else is
        // captured by reference, which holds because main waits for all tasks before those locals
        // go away.
        dispatch::spawn_task([&, i] {
            // Taken inside the task, so time spent queued for a free worker is left out of `walls`
            // but still counts in `all`.
            auto t0 = Clock::now();
            (void)streams::gather_sources(quiet, title(i + 1));
            // The lock covers both the slot and the counter, so once main sees the full count it
            // also sees every time.
            std::lock_guard<std::mutex> g(m);
            walls[static_cast<size_t>(i)] = ms_since(t0);
            ++finished;
            cv.notify_all();
        });
    }
    {
        std::unique_lock<std::mutex> g(m);
        // The condition is checked before sleeping, so tasks that finish before main gets here are
        // not missed.
        cv.wait(g, [&] { return finished == overlapping; });
    }
    double all = ms_since(all_start);
    double worst = *std::max_element(walls.begin(), walls.end());
    // With a slowest add-on of 500 ms, lookups that truly overlap end after roughly 500 ms and
    // print about 1; ten run in turn would print about 10. The check on `slowest` avoids dividing
    // by zero if every delay drawn was 0.
    std::printf("  %d overlapping lookups: %.1f ms in all, slowest lookup %.1f ms, all / slowest add-on = %.2f\n",
                overlapping, all, worst, slowest ? all / slowest : 0.0);
    return 0;
}
