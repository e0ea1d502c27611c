// Reading the answers of an Xtream Codes panel: a whole answer as a JSON list (simdjson),
// the category map of a categories answer, live streams as channel records, and movie and
// series objects as catalogue entries. An answer that is not a JSON list is a failure, never
// an empty list, so it cannot replace saved channels.
#pragma once

#include <simdjson.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "iptv/cache.h"
#include "iptv/catalog.h"
#include "iptv/records.h"
#include "core/result.h"

namespace brivanta::iptv {

// Category id text → category name.
using CategoryMap = std::unordered_map<std::string, std::string>;

// One panel answer read as a JSON list.
class PanelList {
public:
    // Fails with the JSON reader's error text, with line and column, when the body (white
    // space around it allowed) is not a JSON array.
    static Result<PanelList> read(std::string_view body);
    // The same over a text it takes over and pads in place, sparing a copy of a large answer.
    static Result<PanelList> read_owned(std::string body);

    // Valid while this list lives.
    simdjson::dom::array items() const { return items_; }

private:
    static Result<PanelList> read_text(std::string_view body, bool copy);

    std::unique_ptr<simdjson::dom::parser> parser_;
    simdjson::dom::array items_;  // in *parser_'s document, which stays put when the list moves
};

// The category map of a categories answer: objects with a non-empty "category_id" (text or
// integer) and "category_name"; a later id replaces an earlier name.
CategoryMap category_map(const PanelList& list);

// One channel per element of a live streams answer, in the answer's order.
std::vector<LiveChannelDto> live_channels_from_list(const PanelList& list, const PlaylistSource& source,
                                                    const CategoryMap& categories);

// A catalogue entry of one movie or series object, or none when it is unusable.
std::optional<CatalogEntry> catalog_entry_from_xtream(simdjson::dom::element object, const CategoryMap& categories);

// Every usable entry of a movie or series answer, in order.
std::vector<CatalogEntry> catalog_entries_from_list(const PanelList& list, const CategoryMap& categories);

// Every usable entry of a movie or series answer, read straight from its text without a
// parsed document: each as catalog_entry_from_xtream makes it, except that `category` holds
// the object's category id text until name_catalog_categories names it. Fails as
// PanelList::read does.
Result<std::vector<CatalogEntry>> read_catalog_answer(std::string body);
// Each entry's category id replaced by its name in `categories`, or dropped when it has none.
void name_catalog_categories(std::vector<CatalogEntry>& entries, const CategoryMap& categories);

}  // namespace brivanta::iptv
