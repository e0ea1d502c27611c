// The guide grid and now-and-next against a saved guide of 1,000 channels over 7 days (one
// programme an hour): the time of reading the saved guide's text once, then the grid path
// (40 channels) and now-and-next (one channel) as the commands run them, from the guide file
// in a temporary home: the first call after the guide was written reads the whole file, later
// calls find it unchanged. Each time is also given as a ratio of the whole read.
//   live_guide_bench [--small]  →  one line per measure
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "iptv/cache.h"
#include "live/guide_rules.h"
#include "support/test_support.h"

using namespace brivanta;

namespace {

std::string saved_guide(int channels, int hours, int64_t start) {
    std::string doc = R"({"fetched_at":1,"channels":{)";
    for (int c = 0; c < channels; ++c) {
        if (c) doc += ',';
        doc += "\"live:1:" + std::to_string(c) + "\":[";
        for (int h = 0; h < hours; ++h) {
            if (h) doc += ',';
            int64_t s = start + h * 3600;
            doc += R"({"title":"Programme )" + std::to_string(h) + R"(","start":")" + std::to_string(s) +
                   R"(","end":")" + std::to_string(s + 3600) + R"(","description":"A description of the programme"})";
        }
        doc += ']';
    }
    return doc + "}}";
}

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The grid command's use of the guide: 40 channels looked up, now and next of each.
size_t grid_rows(int64_t now) {
    auto cache = cloud::load_epg_cache_shared(1);
    size_t rows = 0;
    for (int c = 0; c < 40 && cache; ++c) {
        auto it = cache->channels.find("live:1:" + std::to_string(c));
        if (it != cache->channels.end() && live::pick_now_next(it->second, now).now) ++rows;
    }
    return rows;
}

bool now_next_found(int64_t now) {
    auto cache = cloud::load_epg_cache_shared(1);
    if (!cache) return false;
    auto it = cache->channels.find("live:1:7");
    return it != cache->channels.end() && live::pick_now_next(it->second, now).now.has_value();
}

}  // namespace

int main(int argc, char** argv) {
    bool small = argc > 1 && std::strcmp(argv[1], "--small") == 0;
    int channels = small ? 100 : 1000;
    int64_t now = live::current_unix_time();
    std::string text = saved_guide(channels, 7 * 24, now - 3 * 86400);
    testing::TempHome home;
    auto path = cloud::epg_cache_path(1);
    if (!path || !cloud::write_cache_file(*path, text)) return 1;

    auto t0 = std::chrono::steady_clock::now();
    auto once = cloud::parse_epg_cache(text);
    double read_ms = ms_since(t0);
    if (!once) return 1;

    t0 = std::chrono::steady_clock::now();
    size_t first_rows = grid_rows(now);
    double first_ms = ms_since(t0);

    t0 = std::chrono::steady_clock::now();
    size_t rows = grid_rows(now);
    double grid_ms = ms_since(t0);

    t0 = std::chrono::steady_clock::now();
    bool found = now_next_found(now);
    double one_ms = ms_since(t0);

    std::printf("saved guide: %d channels x 7 days, %zu bytes, read once %.1f ms\n", channels, text.size(), read_ms);
    std::printf("grid of 40 channels, first call after the guide was written: %.1f ms (%zu rows), ratio %.2f\n",
                first_ms, first_rows, first_ms / read_ms);
    std::printf("grid of 40 channels: %.2f ms (%zu rows), ratio %.3f (goal <= 0.10)\n", grid_ms, rows, grid_ms / read_ms);
    std::printf("now and next of one channel: %.2f ms (%s), ratio %.3f (goal <= 0.10)\n", one_ms,
                found ? "found" : "missing", one_ms / read_ms);
    return 0;
}
