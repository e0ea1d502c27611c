#include "iptv/xtream_urls.h"

#include "core/text.h"

namespace brivanta::iptv {

namespace {

std::string trim_trailing_slashes(std::string_view base) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    return std::string(base);
}

// The base of API and guide URLs: trailing "/" removed, blanks kept.
std::string api_base(const PlaylistSource& source) { return trim_trailing_slashes(source.base_url); }

// The base of stream addresses: trimmed, then trailing "/" removed.
std::string stream_base(const PlaylistSource& source) { return trim_trailing_slashes(trim_space(source.base_url)); }

// An extension trimmed and stripped of leading dots; empty when nothing remains.
std::string clean_extension(std::string_view ext) {
    ext = trim_space(ext);
    while (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
    return std::string(ext);
}

bool equal_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && starts_with_ascii_nocase(a, b);
}

void add_unique(std::vector<std::string>& list, std::string value) {
    for (const auto& v : list)
        if (equal_nocase(v, value)) return;
    list.push_back(std::move(value));
}

}  // namespace

std::string percent_encode(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string xtream_api_url(const PlaylistSource& source, std::string_view action) {
    return api_base(source) + "/player_api.php?username=" + percent_encode(source.username) +
           "&password=" + percent_encode(source.password) + "&action=" + std::string(action);
}

std::string xtream_live_prefix(const PlaylistSource& source) {
    return stream_base(source) + "/live/" + source.username + "/" + source.password + "/";
}

std::vector<std::string> xtream_live_candidates(const std::string& url, std::string_view extension) {
    std::vector<std::string> candidates{url};
    std::string ext = clean_extension(extension);
    if (!ext.empty()) add_unique(candidates, url + "." + ext);
    add_unique(candidates, url + ".m3u8");
    add_unique(candidates, url + ".ts");
    return candidates;
}

std::string xtream_movie_prefix(const PlaylistSource& source) {
    return stream_base(source) + "/movie/" + source.username + "/" + source.password + "/";
}

std::string xtream_movie_extension(const CatalogEntry& entry) {
    std::string ext = entry.ext ? clean_extension(*entry.ext) : std::string();
    return ext.empty() ? "mp4" : ext;
}

std::vector<std::string> xtream_movie_urls(const PlaylistSource& source, const CatalogEntry& entry) {
    std::string prefix = xtream_movie_prefix(source) + std::to_string(entry.id);
    std::vector<std::string> extensions;
    if (entry.ext) {
        std::string ext = clean_extension(*entry.ext);
        if (!ext.empty()) extensions.push_back(std::move(ext));
    }
    for (const char* ext : {"mp4", "mkv", "m3u8", "ts", "avi"}) add_unique(extensions, ext);
    std::vector<std::string> urls;
    urls.reserve(extensions.size() + 1);
    for (const auto& ext : extensions) urls.push_back(prefix + "." + ext);
    urls.push_back(prefix);
    return urls;
}

std::string xtream_xmltv_url(const PlaylistSource& source) {
    return api_base(source) + "/xmltv.php?username=" + percent_encode(source.username) +
           "&password=" + percent_encode(source.password);
}

}  // namespace brivanta::iptv
