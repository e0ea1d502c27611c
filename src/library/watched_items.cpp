#include "library/watched_items.h"

#include "core/remote_json.h"

namespace brivanta::library {

namespace {

bool https(const json* v) {
    const std::string* s = as_string(v);
    return s && s->size() >= 8 && s->rfind("https://", 0) == 0;
}

std::optional<int32_t> decimal_int32(const std::string& s) {
    if (s.empty()) return std::nullopt;
    size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (i == s.size() || s.size() > 12 || s.find_first_not_of("0123456789", i) != std::string::npos) return std::nullopt;
    long long n = std::stoll(s);
    return fit_int32(n);
}

}  // namespace

std::optional<int32_t> read_int_field(const json& object, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const json* v = member(object, key);
        if (const std::string* s = as_string(v))
            if (auto n = decimal_int32(*s)) return n;
        if (auto n = as_int64(v)) return low_32(*n);
    }
    return std::nullopt;
}

std::optional<WatchedItem> parse_watched_item(const json& e) {
    if (!e.is_object()) return std::nullopt;
    const json* inner = member(e, "item");
    if (inner && inner->is_null()) inner = nullptr;
    if (!inner) inner = member(e, "metaObject");
    if (!inner) inner = member(e, "meta_object");
    const json empty = json::object();
    const json& in = inner && inner->is_object() ? *inner : empty;

    const json* ids = member(e, "ids");
    if (!ids) ids = member(in, "ids");
    const json& id_object = ids && ids->is_object() ? *ids : empty;

    auto tmdb = id_text(member(id_object, "tmdb"));
    if (!tmdb) tmdb = id_text(member(e, "tmdb"));
    if (!tmdb) tmdb = id_text(member(in, "id"));
    if (!tmdb) return std::nullopt;

    const std::string* type = as_string(member(e, "type"));
    if (!type) type = as_string(member(in, "type"));
    bool series = type && (*type == "series" || *type == "show" || *type == "tv");

    WatchedItem item;
    item.tmdb = *tmdb;
    item.type = series ? "series" : "movie";
    item.id = std::string("tmdb:") + (series ? "tv" : "movie") + ":" + *tmdb;
    item.imdb = non_empty_string(member(id_object, "imdb"));
    if (!item.imdb) item.imdb = non_empty_string(member(e, "imdb"));
    if (series) {
        item.season = read_int_field(e, {"season", "season_number", "seasonNumber"});
        item.episode = read_int_field(e, {"episode", "episode_number", "episodeNumber"});
    }
    const json* title = member(in, "name");
    if (!title) title = member(in, "title");
    if (!title) title = member(e, "name");
    if (!title) title = member(e, "title");
    item.title = non_empty_string(title).value_or("Untitled");
    const json* poster = member(in, "poster") ? member(in, "poster") : member(e, "poster");
    if (https(poster)) item.poster = poster->get<std::string>();
    const json* backdrop = member(in, "background");
    if (!backdrop) backdrop = member(in, "backdrop");
    if (!backdrop) backdrop = member(e, "backdrop");
    if (https(backdrop)) item.backdrop = backdrop->get<std::string>();
    return item;
}

std::vector<WatchedItem> parse_watched_items(const json& value) {
    const json* list = nullptr;
    if (value.is_array()) list = &value;
    else if (const json* m = first_member(value, {"items", "watched", "data", "results"}); m && m->is_array()) list = m;
    std::vector<WatchedItem> out;
    if (!list) return out;
    for (const auto& e : *list)
        if (auto item = parse_watched_item(e)) out.push_back(std::move(*item));
    return out;
}

}  // namespace brivanta::library
