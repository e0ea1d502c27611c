// The index saved beside a catalogue file ("{id}_{kind}.index" beside "{id}_{kind}.json"), so
// the on-demand screens answer without reading the catalogue whole: its categories with their
// counts (all entries, and those left when adult ones are hidden), each category's entries as
// positions in the catalogue text, in file order and A to Z. Built from the same entry scan
// the screens would run, so both give the same answers. It records the catalogue's size,
// change time and file number: an index of another version of the file, a damaged one or
// none at all answers nothing, and the caller scans the text instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "iptv/catalog_scan.h"

namespace brivanta::iptv {

struct IndexedCategory {
    std::string name;
    uint32_t count = 0;
};

struct IndexedPage {
    std::vector<ScannedEntry> entries;
    bool has_more = false;
};

std::filesystem::path catalog_index_path(const std::filesystem::path& catalogue);

// Which version of a catalogue file an index belongs to.
struct CatalogStamp {
    uint64_t size = 0;
    int64_t changed_ns = 0;  // the file's change time
    uint64_t inode = 0;
};

// The index bytes of `text`, the whole content of the catalogue file stamped `stamp`.
std::string build_catalog_index(std::string_view text, const CatalogStamp& stamp);

// Writes the index of the catalogue file whose content is `text`; a text that is not UTF-8
// gets none (the screens refuse such a file).
Status write_catalog_index(const std::filesystem::path& catalogue, std::string_view text);

// The categories in A to Z order with their counts, as the scan counts them; none without a
// current, sound index.
std::optional<std::vector<IndexedCategory>> indexed_categories(const std::filesystem::path& catalogue,
                                                               bool hide_adult);

// One page of a category (`limit` entries from `offset`, file order or A to Z), read from the
// index and the page's entries alone; none without a current, sound index.
std::optional<IndexedPage> indexed_page(const std::filesystem::path& catalogue, std::string_view category,
                                        uint64_t offset, uint64_t limit, bool sorted, bool hide_adult);

}  // namespace brivanta::iptv
