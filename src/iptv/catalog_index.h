// The index saved beside a catalogue file ("{id}_{kind}.index" beside "{id}_{kind}.json"), so
// the on-demand screens answer without reading the catalogue whole: its categories with their
// counts (all entries, and those left when adult ones are hidden), each category's entries as
// positions in the catalogue text, in file order and A to Z. Built from the same entry scan
// the screens would run, so both give the same answers. It also records what the catalogue
// reader (`parse_catalog`) makes of the whole text: its "kind", or that it refuses it. It
// records the version of the catalogue file the text was read from or written as (size,
// modification time, device and inode): an index of another version of the file, of an
// older layout, a damaged one or none at all answers nothing, and the caller reads the text
// instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.h"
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

// The index bytes of `text`, the whole content of version `version` of the catalogue file;
// `kind` is the "kind" the catalogue reader reads from the text, none when it refuses the
// text.
std::string build_catalog_index(std::string_view text, const FileVersion& version,
                                std::optional<std::string_view> kind);

// Writes the index of `text`, read from (or written as) version `version` of the catalogue
// file, with the version taken on the descriptor the text went through (`read_file`,
// `write_file_atomic`); `kind` as above. The file is not looked at again: should it have been
// replaced since, the index is of the older version and answers nothing. A text that is not
// UTF-8 gets none (the screens refuse such a file). `index_catalog` (catalog.h) supplies the
// kind.
Status write_catalog_index(const std::filesystem::path& catalogue, std::string_view text,
                           const FileVersion& version, std::optional<std::string_view> kind);

// Whether the catalogue reader reads the file whole as a catalogue of `kind`, as its index
// recorded; none without a current, sound index, or when the index cannot tell (a kind other
// than "movie" and "series" asked of a catalogue of a third kind). Reads the index's header
// alone.
std::optional<bool> indexed_kind_is(const std::filesystem::path& catalogue, std::string_view kind);

// The categories in A to Z order with their counts, as the scan counts them; none without a
// current, sound index.
std::optional<std::vector<IndexedCategory>> indexed_categories(const std::filesystem::path& catalogue,
                                                               bool hide_adult);

// One page of a category (`limit` entries from `offset`, file order or A to Z), read from the
// index and the page's entries alone; none without a current, sound index.
std::optional<IndexedPage> indexed_page(const std::filesystem::path& catalogue, std::string_view category,
                                        uint64_t offset, uint64_t limit, bool sorted, bool hide_adult);

}  // namespace brivanta::iptv
