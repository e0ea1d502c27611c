// libFuzzer target of the on-demand catalogue's index: any bytes as a saved catalogue; the
// index written for them answers the category list and every page exactly as the scan of the
// text does, and it answers at all whenever the text is UTF-8; what it records of the kind is
// what reading the text whole says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.h"
#include "core/text.h"
#include "iptv/catalog.h"
#include "iptv/catalog_index.h"
#include "playlists/vod_catalog.h"

using namespace brivanta;

namespace {

std::filesystem::path g_path;

std::string dump(const std::vector<playlists::VodCategory>& c) { return playlists::categories_json(c).dump(); }
std::string dump(const playlists::VodPageResult& p) {
    return playlists::items_json(p.items).dump() + (p.has_more ? "+" : ".");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/catalog-index-fuzz-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    setenv("XDG_DATA_HOME", folder, 1);
    auto dir = std::filesystem::path(folder) / "com.brivanta.app" / "cache" / "playlist";
    std::filesystem::create_directories(dir);
    g_path = dir / "42_movie.json";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::optional<FileVersion> version;
    if (text.empty() || !write_file(g_path, text) || !read_file(g_path, version) || !version ||
        !iptv::index_catalog(g_path, text, *version))
        return 0;
    bool utf8 = is_valid_utf8(text);
    if (iptv::indexed_categories(g_path, false).has_value() != utf8) __builtin_trap();
    if (!utf8) return 0;
    auto whole = iptv::parse_catalog(text);
    for (std::string_view kind : {"movie", "series"})
        if (iptv::indexed_kind_is(g_path, kind) != std::optional<bool>(whole && whole->kind == kind)) __builtin_trap();
    auto reader = playlists::SavedCatalogReader::open("movie", {42});
    if (!reader) __builtin_trap();
    std::vector<std::string> categories{"", "Action"};
    for (const auto& c : playlists::count_catalog_categories(text, false)) categories.push_back(c.name);
    for (bool hide : {false, true}) {
        auto listed = reader->categories(hide);
        if (!listed || dump(*listed) != dump(playlists::count_catalog_categories(text, hide))) __builtin_trap();
        for (const auto& category : categories)
            for (bool sorted : {false, true})
                for (auto [offset, limit] : {std::pair<uint64_t, uint64_t>{0, 40}, {1, 2}, {3, 1}}) {
                    if (!iptv::indexed_page(g_path, category, offset, limit, sorted, hide)) __builtin_trap();
                    auto page = reader->page(category, offset, limit, sorted, hide);
                    auto scanned = playlists::scan_catalog_items(text, 42, "movie", category, offset, limit, sorted, hide);
                    if (!page || dump(*page) != dump(scanned)) __builtin_trap();
                }
    }
    return 0;
}
