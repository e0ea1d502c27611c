// The saved on-demand catalogue the movie and series screens read: which saved catalogue
// file of a kind is shown (a playlist that also has live channels first, then the largest),
// and the scans over its text that never parse it whole: one category page of items
// (file order, stopping once the page is full, or A to Z) and the categories with their
// counts. The scan tracks JSON strings, so a "{" or a key inside a title never moves an
// entry's bounds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace brivanta::playlists {

struct VodItem {
    std::string id;  // "playlist:{playlist}:{kind}:{entry}"
    std::string name;
    std::string category;
    std::optional<std::string> tmdb;
};

struct VodCategory {
    std::string key;
    std::string name;
    uint32_t count = 0;
};

struct SavedCatalog {
    std::filesystem::path path;
    int64_t playlist_id = 0;
};

struct VodPageResult {
    std::vector<VodItem> items;
    bool has_more = false;
};

// "series" for "series" and "tv", else "movie".
std::string vod_kind_word(std::string_view kind);

// Looks at the playlist cache folder only; never creates it.
std::optional<SavedCatalog> find_saved_catalog(std::string_view kind);
// The chosen catalogue's playlist id and whole text.
std::optional<std::pair<int64_t, std::string>> load_saved_catalog_text(std::string_view kind);

VodPageResult scan_catalog_items(std::string_view text, int64_t playlist_id, std::string_view kind,
                                 std::string_view category, uint64_t offset, uint64_t limit, bool sorted,
                                 bool hide_adult);
std::vector<VodCategory> count_catalog_categories(std::string_view text, bool hide_adult);

ordered_json to_json(const VodItem& item);
ordered_json to_json(const VodCategory& category);
ordered_json items_json(const std::vector<VodItem>& items);
ordered_json categories_json(const std::vector<VodCategory>& categories);

}  // namespace brivanta::playlists
