#include "iptv/media_source_lookup.h"

#include "dispatch/args.h"

#include <algorithm>

#include "iptv/xtream.h"
#include "cloud/session.h"
#include "core/text.h"
#include "iptv/cloud_playlists.h"
#include "iptv/local_playlists.h"
#include "iptv/unicode_text.h"

namespace brivanta::iptv {

namespace {

constexpr size_t kMaxItems = 5;
constexpr std::string_view kNoCatalog = "This playlist has no saved catalog yet. Update the playlist, then try again.";
constexpr std::string_view kNoLinks = "This playlist has no saved links yet. Update the playlist, then try again.";
constexpr std::string_view kNotInPlaylist =
    "This title is not in the saved playlist yet. Update the playlist, then try again.";

ordered_json group(const iptv::PlaylistSource& source, ordered_json items, std::optional<std::string_view> error) {
    ordered_json g;
    g["kind"] = "PLAYLIST";
    g["label"] = source.name;
    g["items"] = std::move(items);
    if (error) g["error"] = std::string(*error);
    return g;
}

ordered_json error_group(const iptv::PlaylistSource& source, std::string_view error) {
    return group(source, ordered_json::array(), error);
}

ordered_json item(const iptv::PlaylistSource& source, std::string id, std::string_view title,
                  std::string description, std::string_view url, const std::optional<std::string>& file_name,
                  std::string_view header_url) {
    ordered_json i;
    i["id"] = std::move(id);
    i["name"] = source.name;
    i["title"] = title;
    i["description"] = std::move(description);
    i["playUrl"] = url;
    i["candidates"] = ordered_json::array({std::string(url)});
    if (file_name) i["fileName"] = *file_name;
    i["headers"] = m3u_play_headers(header_url);
    i["provider"] = source.name;
    i["playable"] = true;
    i["needsDebrid"] = false;
    i["trackers"] = ordered_json::array();
    return i;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Every run of exactly four ASCII digits between 1900 and 2099.
std::vector<int32_t> title_years(std::string_view title) {
    std::vector<int32_t> years;
    for (size_t i = 0; i < title.size();) {
        if (!is_digit(title[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < title.size() && is_digit(title[j])) ++j;
        if (j - i == 4) {
            int32_t year = std::stoi(std::string(title.substr(i, 4)));
            if (year >= 1900 && year <= 2099) years.push_back(year);
        }
        i = j;
    }
    return years;
}

std::string two_digits(int32_t n) { return (n >= 0 && n < 10 ? "0" : "") + std::to_string(n); }

bool has_episode_marker(std::string_view title, int32_t season, int32_t episode) {
    std::string folded;
    for (char c : ascii_lower(title))
        if (c != ' ') folded += c;
    std::string s = std::to_string(season), e = std::to_string(episode);
    for (const std::string& marker : {"s" + two_digits(season) + "e" + two_digits(episode), "s" + s + "e" + two_digits(episode),
                                      "s" + s + "e" + e, s + "x" + two_digits(episode), s + "x" + e})
        if (folded.find(marker) != std::string::npos) return true;
    return false;
}

template <typename Keep>
std::string normalize_words(std::string_view text, Keep keep) {
    std::string out;
    bool pending_blank = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t from = at;
        char32_t c = next_char(text, at);
        std::string kept;
        if (c < 0x80 && is_unicode_alnum(c)) {
            kept = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        } else if (c >= 0x80 && keep(c)) {
            kept.assign(text.substr(from, at - from));
        }
        if (kept.empty()) {
            pending_blank = !out.empty();
            continue;
        }
        if (pending_blank) out += ' ';
        pending_blank = false;
        out += kept;
    }
    return out;
}

// The examined candidates of a saved panel catalogue, best first.
std::vector<const iptv::CatalogEntry*> catalog_candidates(const iptv::CatalogFile& catalog,
                                                           const PlaylistLinkQuery& q) {
    std::vector<const iptv::CatalogEntry*> out;
    for (const auto& id : {q.tmdb_id, q.imdb_id}) {
        if (!id) continue;
        std::string_view wanted = trim_space(*id);
        if (wanted.empty()) continue;
        for (const auto& e : catalog.entries)
            if (e.tmdb && *e.tmdb == wanted) out.push_back(&e);
        if (!out.empty()) return out;
    }
    std::string t = normalize_catalog_title(q.title);
    if (t.size() <= 1) return out;
    std::string year = q.year ? std::to_string(*q.year) : std::string();
    std::vector<std::pair<int64_t, const iptv::CatalogEntry*>> scored;
    for (const auto& e : catalog.entries) {
        std::string n = normalize_catalog_title(e.name);
        if (n.find(t) == std::string::npos) continue;
        int64_t score = n == t ? 6000 : n.starts_with(t) ? 3000 : 1000;
        score -= static_cast<int64_t>(std::min<size_t>(n.size(), 500));
        if (q.year && e.name.find(year) != std::string::npos) score += 1500;
        scored.emplace_back(score, &e);
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [score, e] : scored) out.push_back(e);
    return out;
}

ordered_json find_catalog_links(const iptv::CatalogFile& catalog, const PlaylistLinkQuery& q,
                                const iptv::PlaylistSource& source, bool series) {
    ordered_json items = ordered_json::array();
    bool waiting = false;
    auto candidates = catalog_candidates(catalog, q);
    for (size_t pos = 0; pos < candidates.size() && pos < kMaxItems; ++pos) {
        const iptv::CatalogEntry& e = *candidates[pos];
        std::optional<std::string> link;
        if (series) {
            for (const auto& ep : e.episodes)
                if (ep.season == q.season && ep.episode == q.episode) {
                    if (!ep.url.empty()) link = ep.url;
                    break;
                }
        } else if (e.url && !e.url->empty()) {
            link = *e.url;
        } else if (e.ext && !e.ext->empty()) {
            link = iptv::xtream_movie_urls(source, e).front();
        }
        if (!link) {
            waiting = waiting || !e.links_ready;
            continue;
        }
        items.push_back(item(source, "playlist:" + std::to_string(source.id) + ":" + std::to_string(e.id) + ":" +
                                         std::to_string(pos),
                             e.name, "Playlist · " + std::string(series ? "series" : "movie"), *link, e.ext,
                             source.base_url));
    }
    bool none = items.empty();
    return group(source, std::move(items), none && waiting ? std::optional<std::string_view>(kNotInPlaylist) : std::nullopt);
}

}  // namespace

std::string playlist_lookup_kind(std::string_view media_type) {
    std::string word = ascii_lower(trim_space(media_type));
    return word == "series" || word == "show" || word == "tv" ? "series" : "movie";
}

Result<std::vector<iptv::PlaylistSource>> fetch_media_source_playlists(const cloud::CloudClient& cloud,
                                                                        const std::string& access_token) {
    BRV_TRY(auto records, fetch_cloud_playlists(cloud, access_token));
    std::vector<iptv::PlaylistSource> sources;
    for (const auto& record : records) {
        if (!record.is_object()) continue;
        auto flag = [&](const char* key) {
            auto it = record.find(key);
            return it != record.end() && iptv::json_truthy(*it);
        };
        if (!flag("is_active") || !flag("enabled_as_media_source")) continue;
        auto source = iptv::playlist_source_from_record(record);
        if (!source) continue;
        sources.push_back(std::move(*source));
        if (sources.size() == 2) break;
    }
    order_sources_primary_first(sources);
    return sources;
}

std::vector<iptv::PlaylistSource> local_media_source_playlists() {
    std::vector<iptv::PlaylistSource> sources;
    for (const LocalPlaylistRow& row : load_local_playlist_index()) {
        if (!row.is_active || !row.enabled_as_media_source) continue;
        iptv::PlaylistSource s;
        s.name = row.name;
        s.playlist_type = "m3u_local";
        s.id = row.id;
        s.is_primary_live_tv = row.is_primary_live_tv;
        sources.push_back(std::move(s));
    }
    return sources;
}

void order_sources_primary_first(std::vector<iptv::PlaylistSource>& sources) {
    std::stable_partition(sources.begin(), sources.end(),
                          [](const iptv::PlaylistSource& s) { return s.is_primary_live_tv; });
}

MediaSourcePlaylists media_source_playlists(const cloud::CloudClient& cloud) {
    MediaSourcePlaylists out;
    auto account = cloud::with_session_retry(
        cloud, [&](const std::string& token) { return fetch_media_source_playlists(cloud, token); });
    if (account) out.sources = std::move(*account);
    else out.account_error = account.error();
    for (auto& local : local_media_source_playlists()) out.sources.push_back(std::move(local));
    order_sources_primary_first(out.sources);
    if (out.sources.size() > 2) out.sources.resize(2);
    return out;
}

ordered_json find_playlist_links(const PlaylistLinkQuery& query, const iptv::PlaylistSource& source) {
    std::string kind = query.kind == "series" ? "series" : "movie";
    bool local = ascii_lower(source.playlist_type) == "m3u_local";
    if (iptv::is_generic_m3u(source.playlist_type) || local) {
        if (auto catalog = load_catalog_of_kind(source.id, kind)) {
            // The entries are views into the catalogue's own records, which `catalog` keeps
            // until the search is done; a missing category is an empty view, never a temporary.
            std::vector<iptv::M3uEntry> entries;
            for (const auto& e : catalog->entries)
                if (e.url && !e.url->empty())
                    entries.push_back({e.name, e.category ? std::string_view(*e.category) : std::string_view(),
                                       *e.url, std::string_view()});
            return find_m3u_links(source, entries, query);
        }
        if (!local) return error_group(source, kNoLinks);
        auto text = read_local_playlist_file(source.id);
        if (!text) return error_group(source, text.error());
        auto parsed = iptv::parse_m3u(std::move(*text));
        if (!parsed) return error_group(source, parsed.error());
        return find_m3u_links(source, parsed->entries, query);
    }
    auto catalog = load_catalog_of_kind(source.id, kind);
    if (!catalog) return error_group(source, kNoCatalog);
    return find_catalog_links(*catalog, query, source, kind == "series");
}

ordered_json find_m3u_links(const iptv::PlaylistSource& source, const std::vector<iptv::M3uEntry>& entries,
                            const PlaylistLinkQuery& q) {
    ordered_json items = ordered_json::array();
    bool series = q.kind == "series";
    iptv::M3uEntryKind wanted = series ? iptv::M3uEntryKind::series : iptv::M3uEntryKind::movie;
    std::string t = normalize_m3u_title(q.title);
    if (t.size() <= 1) return group(source, std::move(items), std::nullopt);
    for (size_t index = 0; index < entries.size() && items.size() < kMaxItems; ++index) {
        const iptv::M3uEntry& e = entries[index];
        if (iptv::classify_m3u_entry(e) != wanted) continue;
        if (normalize_m3u_title(e.title).find(t) == std::string::npos) continue;
        if (q.year && e.title.size() >= 4) {
            auto years = title_years(e.title);
            if (!years.empty() && std::find(years.begin(), years.end(), *q.year) == years.end()) continue;
        }
        if (series && !has_episode_marker(e.title, q.season, q.episode)) continue;
        items.push_back(item(source, "playlist:" + std::to_string(source.id) + ":m3u:" + std::to_string(index), e.title,
                             "Playlist · M3U", e.url, std::nullopt, e.url));
    }
    return group(source, std::move(items), std::nullopt);
}

json m3u_play_headers(std::string_view url) {
    json headers{{"User-Agent", "VLC/3.0.21 LibVLC/3.0.21"}, {"Accept", "*/*"}};
    std::string_view u = trim_space(url);
    std::string_view scheme;
    if (u.starts_with("https://")) scheme = "https";
    else if (u.starts_with("http://")) scheme = "http";
    else return headers;
    std::string_view rest = u.substr(scheme.size() + 3);
    std::string_view authority = trim_space(rest.substr(0, rest.find('/')));
    // User information (a panel's name and password) never goes into the headers.
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (authority.empty()) return headers;
    std::string origin = std::string(scheme) + "://" + std::string(authority);
    headers["Referer"] = origin;
    headers["Origin"] = origin;
    return headers;
}

std::string normalize_m3u_title(std::string_view text) {
    return normalize_words(text, [](char32_t c) { return c != 0xfffd && is_unicode_alnum(c); });
}

std::string normalize_catalog_title(std::string_view text) {
    return normalize_words(text, [](char32_t) { return false; });
}

std::optional<iptv::CatalogFile> load_catalog_of_kind(int64_t playlist_id, std::string_view kind) {
    auto catalog = iptv::load_catalog(playlist_id, kind);
    if (!catalog || catalog->kind != kind) return std::nullopt;
    return catalog;
}

}  // namespace brivanta::iptv
