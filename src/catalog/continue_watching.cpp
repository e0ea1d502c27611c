#include "catalog/continue_watching.h"

#include <algorithm>
#include <map>
#include <utility>

#include "library/watched.h"
#include "catalog/tmdb.h"
#include "core/remote_json.h"
#include "core/text.h"

namespace brivanta::catalog {

namespace {

std::pair<int, int64_t> rank(const ContinueWatchingCandidate& c) {
    if (c.timestamp) return {1, *c.timestamp};
    return {0, -static_cast<int64_t>(c.position)};
}

// `a` is the later of the two: newer time, or on a tie (and between undated ones) the
// earlier list position.
bool is_later(const ContinueWatchingCandidate& a, const ContinueWatchingCandidate& b) {
    auto ra = rank(a), rb = rank(b);
    if (ra != rb) return ra > rb;
    return a.position < b.position;
}

const ContinueWatchingCandidate* latest_of(const std::vector<const ContinueWatchingCandidate*>& group) {
    const ContinueWatchingCandidate* best = nullptr;
    for (const auto* c : group)
        if (!best || is_later(*c, *best)) best = c;
    return best;
}

bool in_progress(const std::optional<int32_t>& progress) { return progress && *progress >= 2 && *progress <= 90; }

std::optional<int32_t> entry_int(const json& entry, std::string_view key) {
    auto n = as_int64(member(entry, key));
    return n ? fit_int32(*n) : std::nullopt;
}

std::optional<double> rating_of(const json& value) {
    auto v = as_double(member(value, "vote_average"));
    if (v && *v > 0 && *v <= 10) return v;
    return std::nullopt;
}

// `chosen` with the picture and texts of the latest shown entry of its title, or none when
// no entry of the title has them.
std::optional<ContinueWatchingCandidate> with_display(ContinueWatchingCandidate chosen,
                                                      const std::vector<const ContinueWatchingCandidate*>& group) {
    if (chosen.shown) return chosen;
    std::vector<const ContinueWatchingCandidate*> shown;
    for (const auto* c : group)
        if (c->shown) shown.push_back(c);
    if (shown.empty()) return std::nullopt;
    const TitleCard& from = latest_of(shown)->card;
    TitleCard& card = chosen.card;
    card.title = from.title;
    card.poster = from.poster;
    card.backdrop = from.backdrop;
    card.year = from.year;
    card.overview = from.overview;
    if (!card.imdb) card.imdb = from.imdb;
    card.rating_tmdb = from.rating_tmdb;
    chosen.shown = true;
    return chosen;
}

// The chosen candidate of one title with its card completed, or none.
std::optional<ContinueWatchingCandidate> choose(const std::vector<const ContinueWatchingCandidate*>& group) {
    if (group.front()->card.type != "series") {
        const auto* latest = latest_of(group);
        if (!in_progress(latest->card.progress)) return std::nullopt;
        return with_display(*latest, group);
    }
    // Each episode follows its latest entry, as a film does: a later 0 (cleared) or a
    // finished one takes the episode out, whatever an older entry said.
    std::map<std::pair<int32_t, int32_t>, const ContinueWatchingCandidate*> episodes;
    for (const auto* c : group) {
        const auto& card = c->card;
        if (!card.season || !card.episode || *card.season < 1 || *card.episode < 1) continue;
        auto key = std::make_pair(*card.season, *card.episode);
        auto it = episodes.find(key);
        if (it == episodes.end() || is_later(*c, *it->second)) episodes[key] = c;
    }
    std::erase_if(episodes, [](const auto& e) { return !in_progress(e.second->card.progress); });
    if (episodes.empty()) return std::nullopt;
    std::vector<const ContinueWatchingCandidate*> kept;
    for (const auto& [key, c] : episodes) kept.push_back(c);
    ContinueWatchingCandidate chosen = *latest_of(kept);
    chosen.card.episode_progress.clear();
    for (const auto& [key, c] : episodes)  // the map is ordered by season, then episode
        chosen.card.episode_progress.push_back({key.first, key.second, *c->card.progress});
    return with_display(std::move(chosen), group);
}

std::optional<std::string> series_show_name_from(const json& reply) {
    for (const char* key : {"name", "original_name"}) {
        if (const std::string* s = as_string(member(reply, key))) {
            std::string t(trim_space(*s));
            if (!t.empty()) return t;
        }
    }
    return std::nullopt;
}

}  // namespace

bool continue_watching_order(const ContinueWatchingCandidate& a, const ContinueWatchingCandidate& b) {
    return rank(a) > rank(b);
}

std::optional<ContinueWatchingCandidate> history_entry_to_candidate(const json& entry, size_t position) {
    static const json no_item = json::object();
    const json* item = member(entry, "item");
    bool has_item = item && item->is_object();
    if (!has_item) item = &no_item;

    const std::string* kind = as_string(member(entry, "media_type"));
    if (!kind) kind = as_string(member(*item, "type"));
    bool series = kind && (*kind == "tv" || *kind == "show");

    const json* ids = member(*item, "ids");
    if (!ids) ids = member(entry, "ids");
    std::optional<std::string> tmdb;
    if (ids && ids->is_object()) tmdb = id_text(member(*ids, "tmdb"));
    if (!tmdb) tmdb = id_text(member(*item, "id"));
    if (!tmdb) return std::nullopt;

    auto poster = non_empty_string(member(*item, "poster"));

    ContinueWatchingCandidate c;
    c.position = position;
    c.shown = has_item && poster;
    TitleCard& card = c.card;
    card.id = std::string("tmdb:") + (series ? "tv" : "movie") + ":" + *tmdb;
    const std::string* name = as_string(member(*item, "name"));
    card.title = name ? *name : "Untitled";
    card.poster = poster.value_or("");
    card.backdrop = non_empty_string(member(*item, "background"));
    card.year = title_year(*item);
    if (!card.year) card.year = title_year(entry);
    card.type = series ? "series" : "movie";
    const std::string* description = as_string(member(*item, "description"));
    card.overview = description ? *description : "";
    card.tmdb = *tmdb;
    if (ids && ids->is_object()) card.imdb = non_empty_string(member(*ids, "imdb"));
    card.progress = entry_int(entry, "progress");
    card.season = entry_int(entry, "season");
    card.episode = entry_int(entry, "episode");
    card.rating_tmdb = rating_of(*item);
    if (!card.rating_tmdb) card.rating_tmdb = rating_of(entry);

    c.timestamp = library::history_item_timestamp(entry);
    if (!c.timestamp) c.timestamp = library::history_item_timestamp(*item);
    return c;
}

std::vector<TitleCard> continue_watching_cards(const json& history) {
    std::vector<ContinueWatchingCandidate> candidates;
    if (history.is_array())
        for (size_t i = 0; i < history.size(); ++i)
            if (auto c = history_entry_to_candidate(history[i], i)) candidates.push_back(std::move(*c));

    // Groups by card id, in the order of first occurrence.
    std::vector<std::vector<const ContinueWatchingCandidate*>> groups;
    std::map<std::string, size_t> group_of;
    for (const auto& c : candidates) {
        auto [it, fresh] = group_of.emplace(c.card.id, groups.size());
        if (fresh) groups.emplace_back();
        groups[it->second].push_back(&c);
    }

    std::vector<ContinueWatchingCandidate> chosen;
    for (const auto& g : groups)
        if (auto c = choose(g)) chosen.push_back(std::move(*c));
    if (chosen.size() >= 2) std::stable_sort(chosen.begin(), chosen.end(), continue_watching_order);

    std::vector<TitleCard> cards;
    for (auto& c : chosen) cards.push_back(std::move(c.card));
    return cards;
}

std::optional<CatalogRow> continue_watching_row(const json& history, const cloud::CloudClient& cloud) {
    std::vector<TitleCard> cards = continue_watching_cards(history);
    if (cloud.tmdb_key) {
        std::string language = profile_language();
        std::vector<size_t> series;
        std::vector<std::string> paths;
        for (size_t i = 0; i < cards.size(); ++i) {
            if (cards[i].type != "series" || !cards[i].tmdb || trim_space(*cards[i].tmdb).empty()) continue;
            auto path = tmdb_path("tv/{}?api_key={}&language={}", {*cards[i].tmdb, *cloud.tmdb_key, language});
            if (!path) continue;
            series.push_back(i);
            paths.push_back(std::move(*path));
        }
        auto replies = tmdb_get_json_all(cloud, paths);
        for (size_t k = 0; k < series.size(); ++k)
            if (replies[k])
                if (auto name = series_show_name_from(*replies[k])) cards[series[k]].title = std::move(*name);
    }
    if (cards.empty()) return std::nullopt;
    return CatalogRow{"system:continue_watching", "Continue Watching", std::move(cards)};
}

}  // namespace brivanta::catalog
