// libFuzzer target of the M3U reader: any bytes through the parse, the classification and the
// derived records; every link line ends up an entry or counted as skipped.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cloud/playlist_m3u.h"

using namespace brivanta::cloud;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = parse_m3u(text);
    if (!parsed) return 0;
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    if (parsed->entries.size() + parsed->skipped > lines + 1) __builtin_trap();
    int64_t movies = 0, series = 0;
    for (const M3uEntry& e : parsed->entries) {
        if (e.url.empty() || e.title.empty()) __builtin_trap();
        switch (classify_m3u_entry(e)) {
        case M3uEntryKind::movie: (void)catalog_entry_from_m3u(movies++, e.title, e.group, e.url); break;
        case M3uEntryKind::series: (void)catalog_entry_from_m3u(series++, e.title, e.group, e.url); break;
        case M3uEntryKind::live: break;
        }
    }
    auto channels = m3u_live_channels(parsed->entries);
    if (channels.size() + static_cast<size_t>(movies + series) != parsed->entries.size()) __builtin_trap();
    (void)m3u_attribute(text, "tvg-id");
    return 0;
}
