#include "streams/addon_streams.h"

#include <algorithm>
#include <string_view>

#include "core/remote_json.h"
#include "core/text.h"
#include "streams/cache_paths.h"
#include "streams/info_hash.h"
#include "streams/packages.h"

namespace brivanta::streams {

namespace {

std::optional<std::string> text_of(const json* v) {
    if (const std::string* t = as_string(v)) return *t;
    return std::nullopt;
}

// The trimmed text under `first`, else under `second`, when it is a text not blank.
std::optional<std::string> nonblank(const json& o, std::string_view first, std::string_view second) {
    for (auto key : {first, second}) {
        if (auto t = text_of(member(o, key)); t && !trim_space(*t).empty()) return std::string(trim_space(*t));
    }
    return std::nullopt;
}

std::vector<std::string> tracker_list(const json* sources) {
    std::vector<std::string> out;
    if (!sources || !sources->is_array()) return out;
    for (const auto& e : *sources) {
        if (!e.is_string()) continue;
        std::string raw = e.get<std::string>();
        std::string_view t = trim_space(raw);
        if (t.empty()) continue;
        std::string lower = ascii_lower(t);
        std::string candidate;
        if (lower.rfind("dht:", 0) == 0) continue;
        if (lower.rfind("tracker:", 0) == 0) {
            candidate = std::string(trim_space(t.substr(8)));
            if (candidate.empty()) continue;
        } else {
            candidate = std::string(t);
        }
        if (std::find(out.begin(), out.end(), candidate) == out.end()) out.push_back(std::move(candidate));
    }
    return out;
}

}  // namespace

std::optional<StreamItem> normalize_addon_stream(const std::string& label, size_t position, const json& o,
                                                 const std::optional<std::string>& id_key) {
    if (!o.is_object()) return std::nullopt;
    std::optional<std::string> direct, magnet;
    if (auto url = text_of(member(o, "url"))) {
        std::string trimmed(trim_space(*url));
        std::string lower = ascii_lower(trimmed);
        if (!trimmed.empty()) {
            for (std::string_view scheme : {"http://", "https://", "ftp://", "ftps://", "rtmp://"})
                if (lower.rfind(scheme, 0) == 0) direct = trimmed;
            if (!direct && lower.rfind("magnet:", 0) == 0) magnet = trimmed;
        }
    }
    std::optional<std::string> hash;
    if (auto h = nonblank(o, "infoHash", "info_hash")) {
        if (auto n = normalize_info_hash(*h)) hash = *n;
    }
    if (!hash && magnet) {
        if (auto n = normalize_info_hash(*magnet)) hash = *n;
    }
    // Only a web page may be opened outside the player.
    std::optional<std::string> external = nonblank(o, "externalUrl", "external_url");
    if (external && !is_http_url(*external)) external.reset();

    StreamItem item;
    if (direct) {
        item.play_url = direct;
        item.playable = true;
        item.info_hash = hash;
    } else if (hash) {
        item.info_hash = hash;
        item.needs_debrid = true;
        item.trackers = tracker_list(member(o, "sources"));
    } else if (external) {
        item.external_url = external;
    } else {
        return std::nullopt;
    }
    item.name = text_of(member(o, "name")).value_or(label);
    const json* title = first_member(o, {"title", "description"});
    item.title = text_of(title).value_or("");
    item.description = text_of(member(o, "description"));
    const json* hints = member(o, "behaviorHints");
    item.size_bytes = as_int64(hints ? member(*hints, "videoSize") : nullptr);
    // A negative file index names no file: the item is resolved as if none was given.
    item.file_idx = as_int64(first_member(o, {"fileIdx", "file_idx"}));
    if (item.file_idx && *item.file_idx < 0) item.file_idx.reset();
    const json* file_name = (hints && hints->is_object() && hints->contains("filename")) ? member(*hints, "filename")
                                                                                         : member(o, "fileName");
    if (auto f = text_of(file_name); f && !f->empty()) item.file_name = f;
    item.id = "addon:" + id_key.value_or(safe_label(label)) + ":" + std::to_string(position);
    if (hints) {
        const json* proxy = member(*hints, "proxyHeaders");
        const json* request = proxy ? member(*proxy, "request") : nullptr;
        if (request && request->is_object())
            for (auto it = request->begin(); it != request->end(); ++it)
                if (it->is_string()) item.headers[it.key()] = it->get<std::string>();
    }
    item.provider = label;
    return item;
}

std::vector<StreamItem> collect_addon_streams(const std::string& label, const json& streams,
                                              const std::optional<std::string>& id_key) {
    std::vector<StreamItem> out;
    if (!streams.is_array()) return out;
    size_t position = 0;
    for (const auto& e : streams) {
        if (auto item = normalize_addon_stream(label, position, e, id_key)) out.push_back(std::move(*item));
        ++position;
    }
    return out;
}

}  // namespace brivanta::streams
