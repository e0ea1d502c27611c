// libFuzzer target of the cache file readers: any bytes as a channel list, guide, catalogue
// and link marker; whatever reads, written again, reads back equal; the selective guide
// reader answers what the full guide reader answers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "iptv/cache.h"
#include "iptv/catalog.h"

using namespace brivanta::iptv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto channels = parse_live_channels(text)) {
        std::string out = "[";
        for (size_t i = 0; i < channels->size(); ++i) {
            if (i) out += ',';
            serialize_live_channel((*channels)[i], out);
        }
        out += ']';
        auto back = parse_live_channels(out);
        if (!back || *back != *channels) __builtin_trap();
    }
    auto guide = parse_epg_cache(text);
    // Every channel of the guide, and a few ids it may lack.
    std::vector<std::string> wanted = {"c", "live:1:1", ""};
    if (guide)
        for (const auto& [id, list] : guide->channels) wanted.push_back(id);
    auto picked = parse_epg_channels(text, wanted);
    if (picked.has_value() != guide.has_value()) __builtin_trap();
    if (guide && (picked->fetched_at != guide->fetched_at || picked->channels != guide->channels)) __builtin_trap();
    if (guide) {
        for (const auto& [id, list] : guide->channels)
            for (const auto& p : list) {
                std::string out;
                serialize_live_epg_program(p, out);
                if (out.empty()) __builtin_trap();
            }
    }
    if (auto catalog = parse_catalog(text)) {
        auto back = parse_catalog(catalog_to_json(*catalog));
        if (!back || back->entries != catalog->entries || back->kind != catalog->kind) __builtin_trap();
    }
    (void)parse_link_mark(text);
    return 0;
}
