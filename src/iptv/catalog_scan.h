// The entry scan of a saved catalogue's text, which never parses the text whole: every
// "category" key outside a string marks an entry, whose window runs from the nearest "{"
// before the key (outside strings) to the key; the entry's name, TMDB id and id are read from
// that window. Also the adult test on a category or title text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brivanta::iptv {

struct ScannedEntry {
    std::string name;      // empty when the entry has none
    std::string category;  // trimmed, never empty
    std::optional<std::string> tmdb;  // digits only
    int64_t id = 0;
};

// Where an entry lies in the text: its window's start (its "{", or 0 when none precedes the
// key), its "category" key and the closing quote of the category string.
struct EntrySpan {
    size_t start = 0;
    size_t key_at = 0;
    size_t value_end = 0;
};

// Hands every entry with a non-empty category (and, with `hide_adult`, no adult category or
// name) to `visit` in file order until it answers false. With `only`, entries of every other
// category are passed over before their other fields are read.
void scan_catalog_entries(std::string_view text, bool hide_adult,
                          const std::function<bool(ScannedEntry&&, const EntrySpan&)>& visit,
                          std::optional<std::string_view> only = std::nullopt);

// The entry that `bytes` holds (the text from its span's start through the category's
// closing quote, the key at `key_at` within it), read as the scan reads it; none when the
// bytes are no such entry or its trimmed category is not `category`.
std::optional<ScannedEntry> read_catalog_entry(std::string_view bytes, size_t key_at, bool at_text_start,
                                               std::string_view category);

// "18+", "+18" or "21+" anywhere, or one of the words xxx, porn, porno, adult, hentai,
// erotic, erotik, softcore (runs of ASCII letters and digits), letter case ignored.
bool is_adult_category(std::string_view text);

}  // namespace brivanta::iptv
