/*
 * Finds a catalogue's entries in its raw text by walking quotes and braces, without building a
 * JSON tree. The scan tracks the last opening brace outside strings, stops at a "category" key
 * with a string value, and reads the other fields from the text between the two. The spans it
 * hands to the visitor can be stored; read_catalog_entry later re-reads one entry from such a
 * slice through the same helpers, so both yield the same fields. The adult test serves the scan's
 * filter and also callers that sort entries themselves.
 */
#include "iptv/catalog_scan.h"

#include <algorithm>
#include <array>

#include "core/json.h"
#include "core/text.h"
#include "iptv/unicode_text.h"

namespace brivanta::iptv {

namespace {

constexpr std::string_view kCategoryKey = "\"category\":";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The end of the string whose opening quote is at `open` (the closing quote's position), or
// npos when it never closes.
size_t string_end(std::string_view text, size_t open) {
    for (size_t i = open + 1; i < text.size(); ++i) {
        // The character after a backslash is skipped, so an escaped quote does not end the string:
        // in "a\"b" with the opening quote at 0, the quote at 3 is passed over and 5 is returned.
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i;
        }
    }
    return std::string_view::npos;
}

std::string decode_string(std::string_view raw) {
    if (raw.find('\\') == std::string_view::npos) return std::string(raw);
    // Only text with escapes pays for a parse. The parse is told not to throw, and a string it
    // rejects is kept as its raw bytes.
    json decoded = json::parse("\"" + std::string(raw) + "\"", nullptr, false);
    if (decoded.is_string()) return decoded.get<std::string>();
    return std::string(raw);
}

// The string that starts after blanks at `at`, with the position of its closing quote.
std::optional<std::pair<std::string, size_t>> read_json_string_at(std::string_view text, size_t at) {
    while (at < text.size() && is_blank(text[at])) ++at;
    if (at >= text.size() || text[at] != '"') return std::nullopt;
    size_t end = string_end(text, at);
    if (end == std::string_view::npos) return std::nullopt;
    return std::make_pair(decode_string(text.substr(at + 1, end - at - 1)), end);
}

std::optional<std::string> find_json_string_field(std::string_view window, std::string_view key) {
    std::string needle = "\"" + std::string(key) + "\":";
    // A copy of the key inside a string value does not match, because its inner quotes are escaped
    // there and a backslash stands between the key and its closing quote.
    size_t at = window.find(needle);
    if (at == std::string_view::npos) return std::nullopt;
    auto read = read_json_string_at(window, at + needle.size());
    if (!read) return std::nullopt;
    return std::move(read->first);
}

std::optional<int64_t> find_json_integer_field(std::string_view window) {
    size_t at = window.find("\"id\":");
    if (at == std::string_view::npos) return std::nullopt;
    at += 5;
    while (at < window.size() && is_blank(window[at])) ++at;
    size_t end = at;
    while (end < window.size() && (window[end] == '-' || (window[end] >= '0' && window[end] <= '9'))) ++end;
    return parse_decimal_i64(window.substr(at, end - at));
}

// The fields of the entry whose window (its "{" up to its "category" key) is given.
void read_window(std::string_view window, ScannedEntry& entry) {
    // A value with anything but digits, such as "tt12", is dropped and leaves tmdb unset.
    if (auto tmdb = find_json_string_field(window, "tmdb");
        tmdb && !tmdb->empty() && std::all_of(tmdb->begin(), tmdb->end(), [](char d) { return d >= '0' && d <= '9'; }))
        entry.tmdb = std::move(*tmdb);
    entry.id = find_json_integer_field(window).value_or(0);
}

}  // namespace

void scan_catalog_entries(std::string_view text, bool hide_adult,
                          const std::function<bool(ScannedEntry&&, const EntrySpan&)>& visit,
                          std::optional<std::string_view> only) {
    // One pass: strings are skipped whole, so the last "{" seen outside a string is the entry's
    // opening brace.
    size_t brace = 0;  // the window's start: the text's start until a brace is seen
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '{') {
            brace = i;
            ++i;
            continue;
        }
        if (c != '"') {
            ++i;
            continue;
        }
        size_t end = string_end(text, i);
        if (end == std::string_view::npos) return;
        // The key must be followed at once by its colon. The closing quote then sits 9 past the
        // opening one, so end + 2 is the first byte after the colon.
        if (text.compare(i, kCategoryKey.size(), kCategoryKey) != 0 || end != i + kCategoryKey.size() - 2) {
            i = end + 1;
            continue;
        }
        size_t key_at = i;
        auto value = read_json_string_at(text, end + 2);
        if (!value) {
            // A value that is not a string, such as null or an object, makes no entry. Scanning
            // resumes right after the colon so that braces and strings within the value are still
            // seen.
            i = end + 2;
            continue;
        }
        // Moved past the value before any filter runs, so every continue below makes progress.
        i = value->second + 1;
        std::string category(trim_space(value->first));
        if (category.empty() || (only && category != *only)) continue;
        // Fields written after the "category" key are outside the window and are not read.
        std::string_view window = text.substr(brace, key_at - brace);
        ScannedEntry entry;
        entry.name = find_json_string_field(window, "name").value_or("");
        if (hide_adult && (is_adult_category(category) || is_adult_category(entry.name))) continue;
        read_window(window, entry);
        entry.category = std::move(category);
        if (!visit(std::move(entry), EntrySpan{brace, key_at, value->second})) return;
    }
}

std::optional<ScannedEntry> read_catalog_entry(std::string_view bytes, size_t key_at, bool at_text_start,
                                               std::string_view category) {
    // Only a window at the very start of the text may lack its brace, since the scan starts there
    // with brace at 0.
    if (bytes.empty() || (!at_text_start && bytes[0] != '{')) return std::nullopt;
    // The bound is checked first because compare throws when its position is past the end.
    if (key_at >= bytes.size() || bytes.compare(key_at, kCategoryKey.size(), kCategoryKey) != 0) return std::nullopt;
    auto value = read_json_string_at(bytes, key_at + kCategoryKey.size());
    // The category's closing quote must be the last byte, so a slice cut too long or too short is
    // refused.
    if (!value || value->second + 1 != bytes.size() || trim_space(value->first) != category) return std::nullopt;
    std::string_view window = bytes.substr(0, key_at);
    ScannedEntry entry;
    entry.name = find_json_string_field(window, "name").value_or("");
    read_window(window, entry);
    entry.category = std::string(category);
    return entry;
}

bool is_adult_category(std::string_view text) {
    if (text.empty()) return false;
    // Lower-cased as Unicode: a capital like the Kelvin sign becomes an ASCII letter of a word.
    std::string lower = unicode_lower(text);
    // Looked for as substrings, since "+" is no word character and would be lost in the split
    // below.
    if (lower.find("18+") != std::string::npos || lower.find("+18") != std::string::npos ||
        lower.find("21+") != std::string::npos)
        return true;
    static constexpr std::array<std::string_view, 8> kWords = {"xxx",   "porn",   "porno",  "adult",
                                                               "hentai", "erotic", "erotik", "softcore"};
    size_t i = 0;
    while (i < lower.size()) {
        auto is_word = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
        if (!is_word(lower[i])) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < lower.size() && is_word(lower[i])) ++i;
        std::string_view word(lower.data() + start, i - start);
        // Whole runs are compared, so "adults" does not match while "xxx-movies" does.
        if (std::find(kWords.begin(), kWords.end(), word) != kWords.end()) return true;
    }
    return false;
}

}  // namespace brivanta::iptv
