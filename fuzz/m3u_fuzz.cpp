// libFuzzer target of the M3U reader: any bytes through the parse, the classification and the
// derived records; every link line ends up an entry or counted as skipped. The attribute
// search and the classification are also checked against plain, literal versions of their
// rules, and the one-pass split against the records made one by one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "iptv/m3u.h"
#include "core/text.h"

using namespace brivanta;
using namespace brivanta::iptv;

namespace {

std::string literal_attribute(std::string_view line, std::string_view name) {
    std::string needle = std::string(name) + "=\"";
    size_t at = line.find(needle);
    if (at == std::string_view::npos) return {};
    std::string_view rest = line.substr(at + needle.size());
    return std::string(trim_space(rest.substr(0, rest.find('"'))));
}

M3uEntryKind literal_kind(const M3uEntry& e) {
    std::string group = ascii_lower(e.group), url = ascii_lower(e.url), title;
    for (char c : ascii_lower(e.title))
        if (c != ' ') title += c;
    auto has = [](const std::string& text, std::string_view word) { return text.find(word) != std::string::npos; };
    if (has(group, "series") || has(group, "show") || has(url, "/series/") ||
        ((has(title, "s0") || has(title, "s1")) && has(title, "e")) || has(title, "x0"))
        return M3uEntryKind::series;
    if (has(group, "movie") || has(group, "vod") || has(group, "film") || has(url, "/movie/") ||
        url_has_video_extension(url))
        return M3uEntryKind::movie;
    return M3uEntryKind::live;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::string_view name : {"tvg-id", "group-title", "a"})
        if (m3u_attribute(text, name) != literal_attribute(text, name)) __builtin_trap();
    auto parsed = parse_m3u(std::string(text));
    if (!parsed) return 0;
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    if (parsed->entries.size() + parsed->skipped > lines + 1) __builtin_trap();
    std::vector<CatalogEntry> movies, series;
    for (const M3uEntry& e : parsed->entries) {
        if (e.url.empty() || e.title.empty()) __builtin_trap();
        M3uEntryKind kind = classify_m3u_entry(e);
        if (kind != literal_kind(e)) __builtin_trap();
        auto& list = kind == M3uEntryKind::movie ? movies : series;
        if (kind != M3uEntryKind::live)
            list.push_back(catalog_entry_from_m3u(static_cast<int64_t>(list.size()), e.title, e.group, e.url));
    }
    auto channels = m3u_live_channels(parsed->entries);
    if (channels.size() + movies.size() + series.size() != parsed->entries.size()) __builtin_trap();
    M3uSplit split = split_m3u_entries(parsed->entries);
    if (split.channels.size() != channels.size() || split.movies.size() != movies.size() ||
        split.series.size() != series.size())
        __builtin_trap();
    for (size_t i = 0; i < channels.size(); ++i)
        if (m3u_live_channel(split.channels[i], parsed->entries[split.channels[i]]) != channels[i]) __builtin_trap();
    // The files an import writes read back as the same records; an import's text is always
    // UTF-8 (the download makes it so), and the cache readers refuse anything else.
    if (!brivanta::is_valid_utf8(text)) return 0;
    auto saved = parse_live_channels(m3u_channels_text(parsed->entries, split.channels));
    auto saved_movies = parse_catalog(m3u_catalog_text(parsed->entries, split.movies, "movie"));
    auto saved_series = parse_catalog(m3u_catalog_text(parsed->entries, split.series, "series"));
    if (!saved || *saved != channels || !saved_movies || saved_movies->entries != movies || !saved_series ||
        saved_series->entries != series)
        __builtin_trap();
    return 0;
}
