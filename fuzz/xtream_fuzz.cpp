// libFuzzer target of the Xtream Codes answer readers: any bytes as a categories, live
// streams and catalogue answer, read from the parsed document and straight from the text
// (both must agree); a catalogue built from it writes a text that reads back equal.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "iptv/xtream.h"

using namespace brivanta::iptv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    auto list = PanelList::read(body);
    // The catalogue answer read straight from the text agrees with the parsed document.
    auto read = read_catalog_answer(std::string(body));
    if (read.ok() != list.ok() || (!list && read.error() != list.error())) __builtin_trap();
    if (!list) return 0;
    PlaylistSource source{"Panel", "http://panel.example:8080/", "user", "pass", "xc_api", 7, false};
    CategoryMap categories = category_map(*list);
    name_catalog_categories(*read, categories);
    if (*read != catalog_entries_from_list(*list, categories)) __builtin_trap();
    auto channels = live_channels_from_list(*list, source, categories);
    if (channels.size() != list->items().size()) __builtin_trap();
    for (const auto& c : channels)
        if (c.candidates.empty() || c.candidates.size() > 4 || c.candidates[0] != c.url) __builtin_trap();
    for (const char* kind : {"movie", "series"}) {
        CatalogFile file = finish_xtream_catalog(source, kind, catalog_entries_from_list(*list, categories));
        auto back = parse_catalog(catalog_to_json(file));
        if (!back || back->entries != file.entries || back->kind != kind || !back->complete) __builtin_trap();
    }
    return 0;
}
