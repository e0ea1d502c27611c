// The guide grid and now-and-next against a saved guide of 1,000 channels over 7 days (one
// programme an hour): the time of reading the saved guide once, the time of the grid path
// (40 channels) and of now-and-next (one channel) as the commands run them, and the ratios;
// for each also the most heap it held at once beyond what was held before it.
//   live_guide_bench [--small]  →  one line per measure
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "iptv/cache.h"
#include "live/guide_rules.h"

using namespace brivanta;

namespace {

// Heap bytes held now and the most held since the last reset (one thread only).
size_t heap_now = 0;
size_t heap_peak = 0;

void* counted_alloc(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (p) {
        heap_now += malloc_usable_size(p);
        if (heap_now > heap_peak) heap_peak = heap_now;
    }
    return p;
}

void counted_free(void* p) {
    if (!p) return;
    heap_now -= malloc_usable_size(p);
    std::free(p);
}

// The most heap held beyond what was held when `start` was taken.
struct HeapMark {
    size_t start = (heap_peak = heap_now);
    double mb() const { return double(heap_peak - start) / (1024.0 * 1024.0); }
};

}  // namespace

void* operator new(size_t size) {
    if (void* p = counted_alloc(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return counted_alloc(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return counted_alloc(size); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, size_t) noexcept { counted_free(p); }
void operator delete[](void* p, size_t) noexcept { counted_free(p); }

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

}  // namespace

int main(int argc, char** argv) {
    bool small = argc > 1 && std::strcmp(argv[1], "--small") == 0;
    int channels = small ? 100 : 1000;
    int64_t now = live::current_unix_time();
    std::string text = saved_guide(channels, 7 * 24, now - 3 * 86400);

    HeapMark read_heap;
    auto t0 = std::chrono::steady_clock::now();
    auto once = iptv::parse_epg_cache(text);
    double read_ms = ms_since(t0);
    double read_mb = read_heap.mb();
    if (!once) return 1;

    HeapMark grid_heap;
    t0 = std::chrono::steady_clock::now();
    std::vector<std::string> grid_ids;
    for (int c = 0; c < 40; ++c) grid_ids.push_back("live:1:" + std::to_string(c));
    auto grid_cache = iptv::parse_epg_channels(text, grid_ids);
    size_t rows = 0;
    for (const auto& id : grid_ids) {
        auto it = grid_cache->channels.find(id);
        if (it != grid_cache->channels.end() && live::pick_now_next(it->second, now).now) ++rows;
    }
    double grid_ms = ms_since(t0);
    double grid_mb = grid_heap.mb();

    HeapMark one_heap;
    t0 = std::chrono::steady_clock::now();
    auto one_cache = iptv::parse_epg_channels(text, {"live:1:7"});
    bool found = one_cache && live::pick_now_next(one_cache->channels["live:1:7"], now).now.has_value();
    double one_ms = ms_since(t0);
    double one_mb = one_heap.mb();

    std::printf("saved guide: %d channels x 7 days, %zu bytes, read once %.1f ms, %.1f MB\n", channels, text.size(),
                read_ms, read_mb);
    std::printf("grid of 40 channels: %.1f ms (%zu rows), ratio %.2f; %.1f MB, ratio %.2f (goal <= 0.10)\n", grid_ms,
                rows, grid_ms / read_ms, grid_mb, grid_mb / read_mb);
    std::printf("now and next of one channel: %.1f ms (%s), ratio %.2f; %.1f MB, ratio %.2f (goal <= 0.10)\n", one_ms,
                found ? "found" : "missing", one_ms / read_ms, one_mb, one_mb / read_mb);
    return 0;
}
