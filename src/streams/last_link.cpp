#include "streams/last_link.h"

#include "dispatch/args.h"
#include "core/files.h"
#include "core/strict_json.h"
#include "core/text.h"
#include "streams/cache_paths.h"
#include "streams/records.h"

namespace brivanta::streams {

namespace {

using dispatch::as_text;
namespace reason = dispatch::reason;

const json* member(const json& o, std::string_view key) {
    auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}

Result<std::string> required_text(const json& o, std::string_view key) {
    const json* v = member(o, key);
    if (!v) return fail("missing field `" + std::string(key) + "`");
    return as_text(*v);
}

// A key that may be absent (then `fallback`) but not null.
Result<std::string> text_or(const json& o, std::string_view key, std::string fallback) {
    const json* v = member(o, key);
    if (!v) return fallback;
    return as_text(*v);
}

Result<std::optional<std::string>> nullable_text(const json& o, std::string_view key) {
    const json* v = member(o, key);
    if (!v || v->is_null()) return std::optional<std::string>();
    BRV_TRY(std::string s, as_text(*v));
    return std::optional<std::string>(std::move(s));
}

Result<std::map<std::string, std::string>> text_map(const json& v) {
    if (!v.is_object()) return fail(reason::type_mismatch(v, "a map"));
    std::map<std::string, std::string> out;
    for (auto it = v.begin(); it != v.end(); ++it) {
        BRV_TRY(std::string s, as_text(it.value()));
        out.emplace(it.key(), std::move(s));
    }
    return out;
}

Result<std::vector<std::string>> text_list(const json& v) {
    if (!v.is_array()) return fail(reason::type_mismatch(v, "a sequence"));
    std::vector<std::string> out;
    for (const auto& e : v) {
        BRV_TRY(std::string s, as_text(e));
        out.push_back(std::move(s));
    }
    return out;
}

Result<uint64_t> whole_u64(const json& o, std::string_view key) {
    const json* v = member(o, key);
    if (!v) return fail("missing field `" + std::string(key) + "`");
    if (v->is_number_unsigned()) return v->get<uint64_t>();
    if (v->is_number_integer() && v->get<int64_t>() >= 0) return static_cast<uint64_t>(v->get<int64_t>());
    return fail(reason::type_mismatch(*v, "u64"));
}

Result<LastLink> read_link(const json& v) {
    if (!v.is_object()) return fail(reason::type_mismatch(v, "struct LastLinkDto"));
    LastLink l;
    BRV_TRY(l.url, required_text(v, "url"));
    const json* headers = member(v, "headers");
    if (!headers) return fail("missing field `headers`");
    BRV_TRY(l.headers, text_map(*headers));
    if (const json* c = member(v, "candidates")) {
        BRV_TRY(l.candidates, text_list(*c));
    }
    BRV_TRY(l.provider, required_text(v, "provider"));
    BRV_TRY(l.lane, required_text(v, "lane"));
    BRV_TRY(l.title, required_text(v, "title"));
    BRV_TRY(l.id, required_text(v, "id"));
    return l;
}

struct LinkFile {
    uint64_t saved_at = 0;
    uint64_t ttl_secs = 0;
    std::string fingerprint;
    LastLink link;
};

Result<LinkFile> read_link_file(std::string_view text) {
    BRV_TRY(json v, parse_json_unique_keys(text));
    if (!v.is_object()) return fail(reason::type_mismatch(v, "struct LinkFile"));
    LinkFile f;
    BRV_TRY(f.saved_at, whole_u64(v, "saved_at"));
    BRV_TRY(f.ttl_secs, whole_u64(v, "ttl_secs"));
    BRV_TRY(f.fingerprint, required_text(v, "fingerprint"));
    const json* link = member(v, "link");
    if (!link) return fail("missing field `link`");
    BRV_TRY(f.link, read_link(*link));
    return f;
}

}  // namespace

Result<LastLinkQuery> read_last_link_query(const json& o) {
    if (!o.is_object()) return fail(reason::type_mismatch(o, "struct LastLinkQuery"));
    LastLinkQuery q;
    BRV_TRY(q.type, required_text(o, "type"));
    BRV_TRY(q.tmdb, nullable_text(o, "tmdb"));
    BRV_TRY(q.imdb, nullable_text(o, "imdb"));
    if (const json* s = member(o, "season")) {
        BRV_TRY(q.season, read_whole_i32(*s));
    }
    if (const json* e = member(o, "episode")) {
        BRV_TRY(q.episode, read_whole_i32(*e));
    }
    BRV_TRY(q.fingerprint, text_or(o, "fingerprint", ""));
    return q;
}

Result<LastLinkPut> read_last_link_put(const json& o) {
    BRV_TRY(LastLinkQuery q, read_last_link_query(o));
    LastLinkPut p;
    p.title = std::move(q);
    BRV_TRY(p.url, required_text(o, "url"));
    if (const json* h = member(o, "headers")) {
        BRV_TRY(p.headers, text_map(*h));
    }
    if (const json* c = member(o, "candidates")) {
        BRV_TRY(p.candidates, text_list(*c));
    }
    BRV_TRY(p.provider, text_or(o, "provider", ""));
    BRV_TRY(p.lane, text_or(o, "lane", ""));
    BRV_TRY(p.title_text, text_or(o, "title", ""));
    BRV_TRY(p.id, text_or(o, "id", ""));
    return p;
}

ordered_json last_link_json(const LastLink& l) {
    ordered_json headers = ordered_json::object();
    for (const auto& [k, v] : l.headers) headers[k] = v;
    ordered_json o = ordered_json::object();
    o["url"] = l.url;
    o["headers"] = std::move(headers);
    o["candidates"] = l.candidates;
    o["provider"] = l.provider;
    o["lane"] = l.lane;
    o["title"] = l.title;
    o["id"] = l.id;
    return o;
}

std::string lane_word(std::string_view lane) {
    return lane.size() == 8 && ascii_lower(lane) == "playlist" ? "playlist" : "addon";
}

Status put_last_link(const std::filesystem::path& cache_root, const std::optional<std::string>& profile_id,
                     const LastLinkPut& put, uint64_t now) {
    if (!profile_id || profile_id->empty()) return fail(kSelectProfile);
    if (!is_http_url(put.url)) return fail(kLastLinkNotHttp);
    const LastLinkQuery& q = put.title;
    auto key = title_cache_key(q.imdb, q.tmdb, q.type, q.season, q.episode);
    if (!key) return fail(kMissingTitleId);
    std::string lane = lane_word(put.lane);
    BRV_TRY(auto dir, profile_cache_dir(cache_root, *profile_id, "links"));

    LastLink link;
    link.url = std::string(trim_space(put.url));
    link.headers = put.headers;
    for (const auto& c : put.candidates)
        if (is_http_url(c)) link.candidates.push_back(c);
    link.provider = put.provider;
    link.lane = lane;
    link.title = put.title_text;
    link.id = put.id;

    ordered_json file = ordered_json::object();
    file["saved_at"] = now;
    file["ttl_secs"] = lane == "playlist" ? 259200 : 7200;
    file["fingerprint"] = std::string(utf8_prefix(to_valid_utf8(q.fingerprint), 400));
    file["link"] = last_link_json(link);
    return write_file_atomic(dir / title_cache_file_name(*key), file.dump(-1, ' ', false, json::error_handler_t::replace),
                             0600);
}

std::optional<LastLink> get_last_link(const std::filesystem::path& cache_root,
                                      const std::optional<std::string>& profile_id, const LastLinkQuery& q,
                                      uint64_t now) {
    if (!profile_id || profile_id->empty()) return std::nullopt;
    auto key = title_cache_key(q.imdb, q.tmdb, q.type, q.season, q.episode);
    if (!key) return std::nullopt;
    auto dir = profile_cache_dir(cache_root, *profile_id, "links");
    if (!dir) return std::nullopt;
    auto text = read_file(*dir / title_cache_file_name(*key));
    if (!text) return std::nullopt;
    auto file = read_link_file(*text);
    if (!file) return std::nullopt;
    if (file->fingerprint != q.fingerprint) return std::nullopt;
    uint64_t age = now > file->saved_at ? now - file->saved_at : 0;
    if (age >= file->ttl_secs) return std::nullopt;
    if (!is_http_url(file->link.url)) return std::nullopt;
    return std::move(file->link);
}

}  // namespace brivanta::streams
