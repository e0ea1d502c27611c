#include "playlists/vod_catalog.h"

#include <algorithm>
#include <functional>
#include <map>

#include "catalog/content_filter.h"
#include "core/files.h"
#include "core/text.h"
#include "iptv/orderings.h"
#include "platform/folders.h"

namespace brivanta::playlists {
namespace fs = std::filesystem;

namespace {

struct ScannedEntry {
    std::string name;
    std::string category;
    std::optional<std::string> tmdb;
    int64_t id = 0;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The end of the string whose opening quote is at `open` (the closing quote's position), or
// npos when it never closes.
size_t string_end(std::string_view text, size_t open) {
    for (size_t i = open + 1; i < text.size(); ++i) {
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

// Hands every entry with a non-empty category (and, with `hide_adult`, no adult category or
// name) to `visit` in file order until it answers false. One pass: strings are skipped whole,
// so the last "{" seen outside a string is the entry's opening brace. With `only`, entries of
// every other category are passed over before their other fields are read.
void scan_entries(std::string_view text, bool hide_adult, const std::function<bool(ScannedEntry&&)>& visit,
                  std::optional<std::string_view> only = std::nullopt) {
    static constexpr std::string_view kKey = "category";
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
        bool is_key = end - i - 1 == kKey.size() && text.substr(i + 1, kKey.size()) == kKey && end + 1 < text.size() &&
                      text[end + 1] == ':';
        if (!is_key) {
            i = end + 1;
            continue;
        }
        size_t key_at = i;
        auto value = read_json_string_at(text, end + 2);
        if (!value) {
            i = end + 2;
            continue;
        }
        i = value->second + 1;
        std::string category(trim_space(value->first));
        if (category.empty() || (only && category != *only)) continue;
        std::string_view window = text.substr(brace, key_at - brace);
        ScannedEntry entry;
        entry.name = find_json_string_field(window, "name").value_or("");
        if (hide_adult && (catalog::is_adult_category(category) || catalog::is_adult_category(entry.name))) continue;
        if (auto tmdb = find_json_string_field(window, "tmdb");
            tmdb && !tmdb->empty() && std::all_of(tmdb->begin(), tmdb->end(), [](char d) { return d >= '0' && d <= '9'; }))
            entry.tmdb = std::move(*tmdb);
        entry.id = find_json_integer_field(window).value_or(0);
        entry.category = std::move(category);
        if (!visit(std::move(entry))) return;
    }
}

VodItem make_item(ScannedEntry&& e, int64_t playlist_id, std::string_view kind) {
    return VodItem{"playlist:" + std::to_string(playlist_id) + ":" + std::string(kind) + ":" + std::to_string(e.id),
                   std::move(e.name), std::move(e.category), std::move(e.tmdb)};
}

std::optional<int64_t> catalog_file_id(std::string_view stem) {
    if (stem.empty() || stem.find('_') != std::string_view::npos) return std::nullopt;
    std::string_view digits = stem;
    bool negative = false;
    if (digits[0] == '+' || digits[0] == '-') {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || negative) return std::nullopt;
    auto id = parse_decimal_i64(digits);
    if (!id || *id < 1) return std::nullopt;
    return id;
}

}  // namespace

std::string vod_kind_word(std::string_view kind) { return kind == "series" || kind == "tv" ? "series" : "movie"; }

std::optional<SavedCatalog> find_saved_catalog(std::string_view kind) {
    fs::path dir = platform::app_data_dir() / "cache" / "playlist";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return std::nullopt;
    const std::string ending = "_" + std::string(kind) + ".json";
    struct Candidate {
        SavedCatalog catalog;
        uintmax_t size;
        bool live;
    };
    std::vector<Candidate> candidates;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!name.ends_with(ending)) continue;
        auto id = catalog_file_id(std::string_view(name).substr(0, name.size() - ending.size()));
        if (!id) continue;
        std::error_code e;
        auto status = fs::symlink_status(it->path(), e);
        if (e || !fs::is_regular_file(status)) continue;
        uintmax_t size = fs::file_size(it->path(), e);
        if (e || size == 0) continue;
        auto live = fs::symlink_status(dir / (std::to_string(*id) + "_live.json"), e);
        candidates.push_back({{it->path(), *id}, size, !e && fs::is_regular_file(live)});
    }
    bool any_live = std::any_of(candidates.begin(), candidates.end(), [](const auto& c) { return c.live; });
    const Candidate* best = nullptr;
    for (const auto& c : candidates)
        if ((!any_live || c.live) && (!best || c.size >= best->size)) best = &c;
    if (!best) return std::nullopt;
    return best->catalog;
}

std::optional<std::pair<int64_t, std::string>> load_saved_catalog_text(std::string_view kind) {
    auto found = find_saved_catalog(kind);
    if (!found) return std::nullopt;
    auto text = read_file(found->path);
    if (!text || !is_valid_utf8(*text)) return std::nullopt;
    return std::make_pair(found->playlist_id, std::move(*text));
}

VodPageResult scan_catalog_items(std::string_view text, int64_t playlist_id, std::string_view kind,
                                 std::string_view category, uint64_t offset, uint64_t limit, bool sorted,
                                 bool hide_adult) {
    VodPageResult page;
    if (!sorted) {
        uint64_t seen = 0;
        scan_entries(text, hide_adult, [&](ScannedEntry&& e) {
            if (e.category != category) return true;
            // Counted in 64 bits: an offset near the 32-bit limit plus a page cannot wrap.
            if (seen >= offset + limit) {
                page.has_more = true;
                return false;
            }
            if (seen++ >= offset) page.items.push_back(make_item(std::move(e), playlist_id, kind));
            return true;
        }, category);
        return page;
    }
    std::vector<ScannedEntry> matching;
    scan_entries(text, hide_adult, [&](ScannedEntry&& e) {
        if (e.category == category) matching.push_back(std::move(e));
        return true;
    }, category);
    std::vector<std::pair<std::string, size_t>> keys;
    keys.reserve(matching.size());
    for (size_t i = 0; i < matching.size(); ++i) keys.emplace_back(matching[i].name, i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return iptv::catalog_name_before(a.first, b.first); });
    for (uint64_t i = offset; i < keys.size() && i < offset + limit; ++i)
        page.items.push_back(make_item(std::move(matching[keys[i].second]), playlist_id, kind));
    page.has_more = offset + limit < keys.size();
    return page;
}

std::vector<VodCategory> count_catalog_categories(std::string_view text, bool hide_adult) {
    std::map<std::string, uint32_t> counts;
    scan_entries(text, hide_adult, [&](ScannedEntry&& e) {
        ++counts[e.category];
        return true;
    });
    std::vector<VodCategory> out;
    for (auto& [name, count] : counts) out.push_back({name, name, count});
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return iptv::catalog_name_before(a.name, b.name); });
    return out;
}

ordered_json to_json(const VodItem& item) {
    ordered_json out = ordered_json::object();
    out["id"] = item.id;
    out["name"] = item.name;
    out["category"] = item.category;
    if (item.tmdb) out["tmdb"] = *item.tmdb;
    return out;
}

ordered_json to_json(const VodCategory& category) {
    ordered_json out = ordered_json::object();
    out["key"] = category.key;
    out["name"] = category.name;
    out["count"] = category.count;
    return out;
}

ordered_json items_json(const std::vector<VodItem>& items) {
    ordered_json out = ordered_json::array();
    for (const auto& i : items) out.push_back(to_json(i));
    return out;
}

ordered_json categories_json(const std::vector<VodCategory>& categories) {
    ordered_json out = ordered_json::array();
    for (const auto& c : categories) out.push_back(to_json(c));
    return out;
}

}  // namespace brivanta::playlists
