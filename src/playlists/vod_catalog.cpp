#include "playlists/vod_catalog.h"

#include <algorithm>
#include <functional>
#include <map>

#include "core/files.h"
#include "core/text.h"
#include "iptv/catalog.h"
#include "iptv/catalog_index.h"
#include "iptv/catalog_scan.h"
#include "iptv/orderings.h"
#include "platform/folders.h"

namespace brivanta::playlists {
namespace fs = std::filesystem;

namespace {

using iptv::ScannedEntry;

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

std::optional<SavedCatalog> find_saved_catalog(std::string_view kind, const std::vector<int64_t>& own) {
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
        if (!id || std::find(own.begin(), own.end(), *id) == own.end()) continue;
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

std::optional<std::string> read_saved_catalog(const SavedCatalog& found, std::optional<FileVersion>* version) {
    std::optional<FileVersion> read;
    auto text = read_file(found.path, read);
    if (version) *version = read;
    if (!text || !is_valid_utf8(*text)) return std::nullopt;
    return std::move(*text);
}

std::optional<std::pair<int64_t, std::string>> load_saved_catalog_text(std::string_view kind,
                                                                      const std::vector<int64_t>& own) {
    auto found = find_saved_catalog(kind, own);
    if (!found) return std::nullopt;
    auto text = read_saved_catalog(*found);
    if (!text) return std::nullopt;
    return std::make_pair(found->playlist_id, std::move(*text));
}

std::optional<SavedCatalogReader> SavedCatalogReader::open(std::string_view kind, const std::vector<int64_t>& own) {
    auto found = find_saved_catalog(kind, own);
    if (!found) return std::nullopt;
    return SavedCatalogReader(std::move(*found), std::string(kind));
}

const std::string* SavedCatalogReader::text() {
    if (!read_) {
        read_ = true;
        std::optional<FileVersion> version;
        text_ = read_saved_catalog(found_, &version);
        // The next call finds a current index; a failure only means it scans again.
        if (text_ && version) (void)iptv::index_catalog(found_.path, *text_, *version);
    }
    return text_ ? &*text_ : nullptr;
}

std::optional<std::vector<VodCategory>> SavedCatalogReader::categories(bool hide_adult) {
    if (!read_) {
        if (auto indexed = iptv::indexed_categories(found_.path, hide_adult)) {
            std::vector<VodCategory> out;
            out.reserve(indexed->size());
            for (auto& c : *indexed) out.push_back({c.name, std::move(c.name), c.count});
            return out;
        }
    }
    const std::string* all = text();
    if (!all) return std::nullopt;
    return count_catalog_categories(*all, hide_adult);
}

std::optional<VodPageResult> SavedCatalogReader::page(std::string_view category, uint64_t offset, uint64_t limit,
                                                      bool sorted, bool hide_adult) {
    if (!read_) {
        if (auto indexed = iptv::indexed_page(found_.path, category, offset, limit, sorted, hide_adult)) {
            VodPageResult out;
            out.has_more = indexed->has_more;
            for (auto& e : indexed->entries) out.items.push_back(make_item(std::move(e), found_.playlist_id, kind_));
            return out;
        }
    }
    const std::string* all = text();
    if (!all) return std::nullopt;
    return scan_catalog_items(*all, found_.playlist_id, kind_, category, offset, limit, sorted, hide_adult);
}

VodPageResult scan_catalog_items(std::string_view text, int64_t playlist_id, std::string_view kind,
                                 std::string_view category, uint64_t offset, uint64_t limit, bool sorted,
                                 bool hide_adult) {
    VodPageResult page;
    if (!sorted) {
        uint64_t seen = 0;
        iptv::scan_catalog_entries(text, hide_adult, [&](ScannedEntry&& e, const iptv::EntrySpan&) {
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
    iptv::scan_catalog_entries(text, hide_adult, [&](ScannedEntry&& e, const iptv::EntrySpan&) {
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
    iptv::scan_catalog_entries(text, hide_adult, [&](ScannedEntry&& e, const iptv::EntrySpan&) {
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
