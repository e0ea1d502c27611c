#include "iptv/m3u.h"

#include <charconv>
#include <cstring>
#include <limits>

#include "core/arena.h"
#include "core/text.h"

namespace brivanta::iptv {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

inline char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` begins with `part` (lower case), ASCII letters compared without case.
inline bool begins_nocase(std::string_view text, std::string_view part) {
    if (text.size() < part.size()) return false;
    for (size_t i = 0; i < part.size(); ++i)
        if (lower_ascii(text[i]) != part[i]) return false;
    return true;
}

// A URL's path (before "?" or "#") ends with a video file's name ending.
bool has_video_extension(std::string_view path) {
    if (path.empty()) return false;
    for (std::string_view ending : {".mp4", ".mkv", ".avi", ".m4v", ".mov", ".webm"})
        if (path.size() >= ending.size() && begins_nocase(path.substr(path.size() - ending.size()), ending))
            return true;
    return false;
}

// A link line: http:// or https:// in any case, with no blank right after the "//".
bool is_link_line(std::string_view line) {
    size_t after;
    if (starts_with_ascii_nocase(line, "http://")) after = 7;
    else if (starts_with_ascii_nocase(line, "https://")) after = 8;
    else return false;
    return after >= line.size() || line[after] != ' ';
}

// The value of `name="…"` in the line, as m3u_attribute reads it, as a view into the line.
std::string_view attribute_view(std::string_view line, std::string_view name) {
    // Every occurrence of `name="` ends in `="`, and an info line has only a few of those, so the
    // line is walked from one "=" to the next rather than from every first letter of the name.
    const char* begin = line.data();
    const char* end = begin + line.size();
    for (const char* eq = static_cast<const char*>(std::memchr(begin, '=', line.size())); eq;
         eq = static_cast<const char*>(std::memchr(eq + 1, '=', static_cast<size_t>(end - eq - 1)))) {
        size_t at = static_cast<size_t>(eq - begin);
        if (at + 1 >= line.size() || eq[1] != '"' || at < name.size()) continue;
        if (line.compare(at - name.size(), name.size(), name) != 0) continue;
        std::string_view rest = line.substr(at + 2);
        return trim_space(rest.substr(0, rest.find('"')));
    }
    return {};
}

// The group-title and tvg-id values of an info line, found in one walk over its "=" signs:
// each is the first occurrence of its own name, as attribute_view finds it.
void info_attributes(std::string_view line, std::string_view& group, std::string_view& tvg_id) {
    static constexpr std::string_view group_name = "group-title", tvg_name = "tvg-id";
    bool have_group = false, have_tvg = false;
    group = tvg_id = {};
    const char* begin = line.data();
    const char* end = begin + line.size();
    for (const char* eq = static_cast<const char*>(std::memchr(begin, '=', line.size())); eq && !(have_group && have_tvg);
         eq = static_cast<const char*>(std::memchr(eq + 1, '=', static_cast<size_t>(end - eq - 1)))) {
        size_t at = static_cast<size_t>(eq - begin);
        if (at + 1 >= line.size() || eq[1] != '"') continue;
        bool is_group = !have_group && at >= group_name.size() &&
                        line.compare(at - group_name.size(), group_name.size(), group_name) == 0;
        bool is_tvg = !have_tvg && at >= tvg_name.size() &&
                      line.compare(at - tvg_name.size(), tvg_name.size(), tvg_name) == 0;
        if (!is_group && !is_tvg) continue;
        std::string_view rest = line.substr(at + 2);
        std::string_view value = trim_space(rest.substr(0, rest.find('"')));
        if (is_group) {
            group = value;
            have_group = true;
        }
        if (is_tvg) {
            tvg_id = value;
            have_tvg = true;
        }
    }
}

}  // namespace

Result<ParsedM3u> parse_m3u(std::string owned) {
    if (std::memchr(owned.data(), 0, owned.size())) return fail("Playlist file is not text");
    ParsedM3u out;
    out.text = std::make_shared<const std::string>(std::move(owned));
    std::string_view text = *out.text;
    // Room for a typical list (an entry takes a hundred bytes or more); larger ones grow.
    out.entries.reserve(text.size() / 200 + 16);
    prefer_huge_pages(out.entries.data(), out.entries.capacity() * sizeof(M3uEntry));
    // The pending values of the last info line, as views into the text (an empty title is none).
    std::string_view title, group, tvg_id;
    size_t lines = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        const char* nl = static_cast<const char*>(std::memchr(text.data() + pos, '\n', text.size() - pos));
        size_t end = nl ? static_cast<size_t>(nl - text.data()) : text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (++lines > kM3uMaxLines) return fail("Playlist has more than " + std::to_string(kM3uMaxLines) + " lines");

        line = trim_space(line);
        while (line.substr(0, 3) == kBom) line.remove_prefix(3);
        if (line.empty()) continue;

        if (line[0] == '#') {
            if (line.size() >= 7 && begins_nocase(line, "#extm3u")) {
                out.header = true;
                if (!out.epg_url) {
                    for (std::string_view name : {"url-tvg", "x-tvg-url", "tvg-url"}) {
                        std::string_view value = attribute_view(line, name);
                        if (value.rfind("http://", 0) == 0 || value.rfind("https://", 0) == 0) {
                            out.epg_url = std::string(value);
                            break;
                        }
                    }
                }
            } else if (line.rfind("#EXTINF", 0) == 0) {
                title = {};
                if (auto comma = line.rfind(','); comma != std::string_view::npos) title = trim_space(line.substr(comma + 1));
                info_attributes(line, group, tvg_id);
            }
            continue;
        }

        if (is_link_line(line)) {
            out.entries.push_back({title.empty() ? std::string_view("Channel") : title, group, line, tvg_id});
        } else {
            ++out.skipped;
        }
        // An info line serves only the next link line.
        title = group = tvg_id = {};
    }
    return out;
}

std::string m3u_attribute(std::string_view line, std::string_view name) {
    return std::string(attribute_view(line, name));
}

bool url_has_video_extension(std::string_view url) {
    size_t end = url.size();
    for (char stop : {'?', '#'})
        if (const void* at = std::memchr(url.data(), stop, end))
            end = static_cast<size_t>(static_cast<const char*>(at) - url.data());
    return has_video_extension(url.substr(0, end));
}

M3uEntryKind classify_m3u_entry(const M3uEntry& entry) {
    // The tests run in the order of their verdicts, so each entry stops at its first match.
    // The group, lowered once.
    char small[128];
    std::string large;
    std::string_view group;
    if (entry.group.size() <= sizeof small) {
        for (size_t i = 0; i < entry.group.size(); ++i) small[i] = lower_ascii(entry.group[i]);
        group = std::string_view(small, entry.group.size());
    } else {
        large = ascii_lower(entry.group);
        group = large;
    }
    auto in_group = [&](std::string_view word) { return group.find(word) != std::string_view::npos; };
    if (in_group("series") || in_group("show")) return M3uEntryKind::series;

    // "/series/" and "/movie/" anywhere in the URL: only the places of its slashes are looked at.
    std::string_view url = entry.url;
    bool movie_path = false;
    for (const char* at = static_cast<const char*>(std::memchr(url.data(), '/', url.size())); at;) {
        std::string_view rest(at, static_cast<size_t>(url.data() + url.size() - at));
        if (begins_nocase(rest, "/series/")) return M3uEntryKind::series;
        movie_path = movie_path || begins_nocase(rest, "/movie/");
        at = static_cast<const char*>(std::memchr(at + 1, '/', rest.size() - 1));
    }

    // The title's tests look at it without its blanks: "s0"/"s1" and an "e" anywhere, or "x0".
    // Only a digit 0 or 1 can complete a mark, so only those are looked back from.
    std::string_view title = entry.title;
    bool season_mark = false;
    for (size_t i = 0; i < title.size(); ++i) {
        char c = title[i];
        if (c != '0' && c != '1') continue;
        size_t j = i;
        while (j > 0 && title[j - 1] == ' ') --j;
        if (j == 0) continue;
        char before = lower_ascii(title[j - 1]);
        if (before == 's') season_mark = true;
        else if (before == 'x' && c == '0') return M3uEntryKind::series;
    }
    if (season_mark && (title.find('e') != std::string_view::npos || title.find('E') != std::string_view::npos))
        return M3uEntryKind::series;

    if (in_group("movie") || in_group("vod") || in_group("film") || movie_path || url_has_video_extension(url))
        return M3uEntryKind::movie;
    return M3uEntryKind::live;
}

namespace {

void fill_catalog_entry(CatalogEntry& e, int64_t id, std::string_view title, std::string_view group,
                        std::string_view url) {
    e.id = id;
    e.name.assign(title);
    if (!group.empty()) e.category.emplace(group);
    else e.category.reset();
    e.url.emplace(url);
    e.links_ready = true;
}

// The channel record of the live entry at `index`, filled in place over whatever `c` held.
void fill_live_channel(LiveChannelDto& c, size_t index, const M3uEntry& e) {
    char id[32] = "live:m3u:";
    auto r = std::to_chars(id + 9, id + sizeof id, index);
    c.id.assign(id, r.ptr);
    c.stream_id = static_cast<int64_t>(index);
    c.candidates.resize(1);
    c.candidates[0].assign(e.url);
    c.name.assign(e.title);
    c.url.assign(e.url);
    if (!e.tvg_id.empty()) c.epg_channel_id.emplace(e.tvg_id);
    else c.epg_channel_id.reset();
    if (!e.group.empty()) {
        c.category_id.emplace(e.group);
        c.group.emplace(e.group);
    } else {
        c.category_id.reset();
        c.group.reset();
    }
}

}  // namespace

LiveChannelDto m3u_live_channel(size_t index, const M3uEntry& entry) {
    LiveChannelDto c;
    fill_live_channel(c, index, entry);
    return c;
}

std::vector<LiveChannelDto> m3u_live_channels(const std::vector<M3uEntry>& entries) {
    std::vector<LiveChannelDto> out;
    for (size_t i = 0; i < entries.size(); ++i)
        if (classify_m3u_entry(entries[i]) == M3uEntryKind::live) fill_live_channel(out.emplace_back(), i, entries[i]);
    return out;
}

M3uSplit split_m3u_entries(const std::vector<M3uEntry>& entries) {
    M3uSplit out;
    for (size_t i = 0; i < entries.size(); ++i) {
        auto at = static_cast<uint32_t>(i);
        switch (classify_m3u_entry(entries[i])) {
        case M3uEntryKind::live: out.channels.push_back(at); break;
        case M3uEntryKind::movie: out.movies.push_back(at); break;
        case M3uEntryKind::series: out.series.push_back(at); break;
        }
    }
    return out;
}

std::string m3u_channels_text(const std::vector<M3uEntry>& entries, const std::vector<uint32_t>& positions) {
    // One record, refilled for every channel: its texts keep their room from one to the next.
    LiveChannelDto channel;
    size_t room = 16;
    for (uint32_t at : positions) {
        const M3uEntry& e = entries[at];
        room += 160 + e.title.size() + 2 * e.url.size() + 2 * e.group.size() + e.tvg_id.size();
    }
    return live_channels_text(positions.size(), room, [&](size_t i) -> const LiveChannelDto& {
        fill_live_channel(channel, positions[i], entries[positions[i]]);
        return channel;
    });
}

std::string m3u_catalog_text(const std::vector<M3uEntry>& entries, const std::vector<uint32_t>& positions,
                             std::string_view kind) {
    size_t room = 96;
    for (uint32_t at : positions) room += 128 + entries[at].title.size() + entries[at].group.size() + entries[at].url.size();
    CatalogEntry entry;
    return catalog_text(unix_now_seconds(), kind, positions.size(), [&](size_t i) -> const CatalogEntry& {
        const M3uEntry& e = entries[positions[i]];
        fill_catalog_entry(entry, static_cast<int64_t>(i), e.title, e.group, e.url);
        return entry;
    }, true, room);
}

CatalogEntry catalog_entry_from_m3u(int64_t id, std::string_view title, std::string_view group,
                                    std::string_view url) {
    CatalogEntry e;
    fill_catalog_entry(e, id, title, group, url);
    return e;
}

}  // namespace brivanta::iptv
