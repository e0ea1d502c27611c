/*
 * Converts lookup requests, stream items and groups between JSON and their structs. The readers
 * are built from small helpers that separate an absent key, a null and a value of the wrong kind,
 * and they stop at the first field that fails, so the order of the reads decides which error is
 * reported. The writers give every field a key, with null for an absent optional, which the
 * stored-form readers turn back into none. A renamed or added stored key has to change in
 * `group_stored_json` and in its reader together.
 */
#include "streams/records.h"

#include <string_view>

#include "dispatch/args.h"

namespace brivanta::streams {

namespace {

using dispatch::as_i64;
using dispatch::as_text;
using dispatch::as_bool;
namespace reason = dispatch::reason;

using TextMap = std::map<std::string, std::string>;

std::string missing(std::string_view field) { return "missing field `" + std::string(field) + "`"; }

// A null pointer means the key is absent; a JSON null gives a pointer to that null. The callers
// rely on the difference. The pointer refers into `object` and is good only while that lives
// unchanged.
const json* member(const json& object, std::string_view key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A present, non-null value read by `read`; none when absent or null.
template <typename T, typename Read>
Result<std::optional<T>> optional_value(const json& object, std::string_view key, Read read) {
    const json* v = member(object, key);
    if (!v || v->is_null()) return std::optional<T>();
    auto r = read(*v);
    // A value of the wrong kind is a failure, not none: only an absent key or a null counts as no
    // value.
    if (!r) return fail(r.error());
    return std::optional<T>(std::move(*r));
}

// A present value read by `read`; absent gives "missing field", null the reader's refusal.
template <typename T, typename Read>
Result<T> required_value(const json& object, std::string_view key, Read read) {
    const json* v = member(object, key);
    if (!v) return fail(missing(key));
    return read(*v);
}

// One entry that is not a text fails the whole list; nothing is skipped.
Result<std::vector<std::string>> text_list(const json& v) {
    if (!v.is_array()) return fail(reason::type_mismatch(v, "a sequence"));
    std::vector<std::string> out;
    for (const auto& e : v) {
        BRV_TRY(std::string s, as_text(e));
        out.push_back(std::move(s));
    }
    return out;
}

// As in `text_list`, one value that is not a text refuses the whole map. The result is sorted by
// name, so headers are written in that order in both forms, whatever order they arrived in.
Result<std::map<std::string, std::string>> text_map(const json& v) {
    if (!v.is_object()) return fail(reason::type_mismatch(v, "a map"));
    std::map<std::string, std::string> out;
    for (auto it = v.begin(); it != v.end(); ++it) {
        BRV_TRY(std::string s, as_text(it.value()));
        out.emplace(it.key(), std::move(s));
    }
    return out;
}

template <typename J>
J headers_json(const std::map<std::string, std::string>& headers) {
    // Starts as an object so that no headers give {} and not null, which `text_map` would refuse
    // on reading back.
    J out = J::object();
    for (const auto& [k, v] : headers) out[k] = v;
    return out;
}

template <typename J, typename T>
J opt(const std::optional<T>& v) {
    return v ? J(*v) : J(nullptr);
}

}  // namespace

Result<int32_t> read_whole_i32(const json& v) {
    // The parser keeps 2.0 as a floating-point number, so this test refuses it before `as_i32`
    // sees it.
    if (v.is_number_float()) return fail(reason::type_mismatch(v, "i32"));
    return dispatch::as_i32(v);
}

Result<SourcesResolveRequest> read_sources_request(const json& object) {
    if (!object.is_object()) return fail(reason::type_mismatch(object, "struct SourcesResolveRequest"));
    SourcesResolveRequest r;
    BRV_TRY(r.type, required_value<std::string>(object, "type", as_text));
    BRV_TRY(r.tmdb, optional_value<std::string>(object, "tmdb", as_text));
    BRV_TRY(r.imdb, optional_value<std::string>(object, "imdb", as_text));
    // Read through `member` rather than `optional_value` so that a null reaches the reader and is
    // refused. An absent key leaves the struct's default of 1.
    if (const json* s = member(object, "season")) {
        BRV_TRY(r.season, read_whole_i32(*s));
    }
    if (const json* e = member(object, "episode")) {
        BRV_TRY(r.episode, read_whole_i32(*e));
    }
    BRV_TRY(r.title, optional_value<std::string>(object, "title", as_text));
    BRV_TRY(r.year, optional_value<int32_t>(object, "year", read_whole_i32));
    BRV_TRY(r.trakt, optional_value<std::string>(object, "trakt", as_text));
    BRV_TRY(r.request_id, optional_value<std::string>(object, "requestId", as_text));
    return r;
}

ordered_json item_text_json(const StreamItem& i) {
    ordered_json o = ordered_json::object();
    // `ordered_json` keeps keys in the order they are first assigned, so the order of these lines
    // is the order in the text the page receives.
    o["id"] = i.id;
    o["name"] = i.name;
    o["title"] = i.title;
    o["description"] = opt<ordered_json>(i.description);
    o["playUrl"] = opt<ordered_json>(i.play_url);
    o["candidates"] = i.candidates;
    o["infoHash"] = opt<ordered_json>(i.info_hash);
    o["fileIdx"] = opt<ordered_json>(i.file_idx);
    o["fileName"] = opt<ordered_json>(i.file_name);
    o["sizeBytes"] = opt<ordered_json>(i.size_bytes);
    o["headers"] = headers_json<ordered_json>(i.headers);
    o["playable"] = i.playable;
    o["needsDebrid"] = i.needs_debrid;
    o["trackers"] = i.trackers;
    o["externalUrl"] = opt<ordered_json>(i.external_url);
    o["provider"] = i.provider;
    return o;
}

ordered_json group_text_json(const StreamGroup& g) {
    ordered_json items = ordered_json::array();
    for (const auto& i : g.items) items.push_back(item_text_json(i));
    ordered_json o = ordered_json::object();
    o["kind"] = g.kind;
    // A group without an error still has the key, as null, so the presence of "error" says nothing
    // about failure.
    o["label"] = g.label;
    o["items"] = std::move(items);
    o["error"] = opt<ordered_json>(g.error);
    return o;
}

json group_stored_json(const StreamGroup& g) {
    json items = json::array();
    for (const auto& i : g.items) {
        // Each inner pair starts with a text, which makes the library build an object here and not
        // an array of pairs. `json` sorts its keys, so the order of the pairs has no effect on the
        // stored text.
        items.push_back({{"id", i.id},
                         {"name", i.name},
                         {"title", i.title},
                         {"description", opt<json>(i.description)},
                         {"playUrl", opt<json>(i.play_url)},
                         {"candidates", i.candidates},
                         {"infoHash", opt<json>(i.info_hash)},
                         {"fileIdx", opt<json>(i.file_idx)},
                         {"fileName", opt<json>(i.file_name)},
                         {"sizeBytes", opt<json>(i.size_bytes)},
                         {"headers", headers_json<json>(i.headers)},
                         {"playable", i.playable},
                         {"needsDebrid", i.needs_debrid},
                         {"trackers", i.trackers},
                         {"externalUrl", opt<json>(i.external_url)},
                         {"provider", i.provider}});
    }
    return {{"kind", g.kind}, {"label", g.label}, {"items", std::move(items)}, {"error", opt<json>(g.error)}};
}

Result<StreamItem> read_stored_item(const json& v) {
    if (!v.is_object()) return fail(reason::type_mismatch(v, "struct StreamItemDto"));
    StreamItem i;
    BRV_TRY(i.id, required_value<std::string>(v, "id", as_text));
    BRV_TRY(i.name, required_value<std::string>(v, "name", as_text));
    BRV_TRY(i.title, required_value<std::string>(v, "title", as_text));
    BRV_TRY(i.description, optional_value<std::string>(v, "description", as_text));
    BRV_TRY(i.play_url, optional_value<std::string>(v, "playUrl", as_text));
    // An absent list leaves `candidates` empty, while a null or any other kind goes to `text_list`
    // and fails the item. "trackers" follows the same rule.
    if (const json* c = member(v, "candidates")) {
        BRV_TRY(i.candidates, text_list(*c));
    }
    BRV_TRY(i.info_hash, optional_value<std::string>(v, "infoHash", as_text));
    BRV_TRY(i.file_idx, optional_value<int64_t>(v, "fileIdx", as_i64));
    // Keeps the rule that `file_idx` is never negative: a stored -1 reads as none, and the item is
    // still accepted.
    if (i.file_idx && *i.file_idx < 0) i.file_idx.reset();
    BRV_TRY(i.file_name, optional_value<std::string>(v, "fileName", as_text));
    BRV_TRY(i.size_bytes, optional_value<int64_t>(v, "sizeBytes", as_i64));
    // Required, so an item without headers must be stored with an empty object, as `headers_json`
    // writes it.
    BRV_TRY(i.headers, required_value<TextMap>(v, "headers", text_map));
    BRV_TRY(i.playable, required_value<bool>(v, "playable", as_bool));
    BRV_TRY(i.needs_debrid, required_value<bool>(v, "needsDebrid", as_bool));
    if (const json* t = member(v, "trackers")) {
        BRV_TRY(i.trackers, text_list(*t));
    }
    BRV_TRY(i.external_url, optional_value<std::string>(v, "externalUrl", as_text));
    BRV_TRY(i.provider, required_value<std::string>(v, "provider", as_text));
    return i;
}

Result<StreamGroup> read_stored_group(const json& v) {
    if (!v.is_object()) return fail(reason::type_mismatch(v, "struct StreamGroupDto"));
    StreamGroup g;
    BRV_TRY(g.kind, required_value<std::string>(v, "kind", as_text));
    BRV_TRY(g.label, required_value<std::string>(v, "label", as_text));
    const json* items = member(v, "items");
    // Unlike an item's "candidates", an absent "items" is refused: a group with no streams has to
    // say so with an empty list.
    if (!items) return fail(missing("items"));
    if (!items->is_array()) return fail(reason::type_mismatch(*items, "a sequence"));
    for (const auto& e : *items) {
        // One item that cannot be read fails the whole group, so a caller never gets a shortened
        // list.
        BRV_TRY(StreamItem item, read_stored_item(e));
        g.items.push_back(std::move(item));
    }
    // The only key of a group that may be absent or null; both mean no error.
    BRV_TRY(g.error, optional_value<std::string>(v, "error", as_text));
    return g;
}

}  // namespace brivanta::streams
