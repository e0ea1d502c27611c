// The saved on-demand catalogue the movie and series screens read: which saved catalogue
// file of a kind is shown (among the catalogues of the playlists that serve the signed-in
// account or the guest as its catalogue, a playlist that also has live channels first, then
// the largest),
// and the queries of the screens: one category page of items (file order or A to Z) and the
// categories with their counts. A `SavedCatalogReader` answers them from the catalogue's
// index, reading only the entries a page returns, and scans the text (which never parses it
// whole) when the index is missing, older than the catalogue or damaged; the scans give the
// same answers as the index.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.h"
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

// The chosen catalogue of a kind, answering from its index while that is current; without
// one it reads the text once and scans it, and writes the index anew for later calls.
class SavedCatalogReader {
public:
    // None when no saved catalogue of the kind exists among `own` playlists.
    static std::optional<SavedCatalogReader> open(std::string_view kind, const std::vector<int64_t>& own);

    int64_t playlist_id() const { return found_.playlist_id; }
    // None when the catalogue's text cannot be read.
    std::optional<std::vector<VodCategory>> categories(bool hide_adult);
    std::optional<VodPageResult> page(std::string_view category, uint64_t offset, uint64_t limit, bool sorted,
                                      bool hide_adult);

private:
    SavedCatalogReader(SavedCatalog found, std::string kind) : found_(std::move(found)), kind_(std::move(kind)) {}
    const std::string* text();

    SavedCatalog found_;
    std::string kind_;
    bool read_ = false;
    std::optional<std::string> text_;
};

// "series" for "series" and "tv", else "movie".
std::string vod_kind_word(std::string_view kind);

// Looks at the playlist cache folder only, considering only the catalogues of `own`
// playlists; never creates it.
std::optional<SavedCatalog> find_saved_catalog(std::string_view kind, const std::vector<int64_t>& own);
// The whole text of a saved catalogue, none when it cannot be read or is not UTF-8; with
// `version`, also the version of the file the text was read from (`read_file`).
std::optional<std::string> read_saved_catalog(const SavedCatalog& found,
                                              std::optional<FileVersion>* version = nullptr);
// The chosen catalogue's playlist id and whole text.
std::optional<std::pair<int64_t, std::string>> load_saved_catalog_text(std::string_view kind,
                                                                      const std::vector<int64_t>& own);

VodPageResult scan_catalog_items(std::string_view text, int64_t playlist_id, std::string_view kind,
                                 std::string_view category, uint64_t offset, uint64_t limit, bool sorted,
                                 bool hide_adult);
std::vector<VodCategory> count_catalog_categories(std::string_view text, bool hide_adult);

ordered_json to_json(const VodItem& item);
ordered_json to_json(const VodCategory& category);
ordered_json items_json(const std::vector<VodItem>& items);
ordered_json categories_json(const std::vector<VodCategory>& categories);

}  // namespace brivanta::playlists
