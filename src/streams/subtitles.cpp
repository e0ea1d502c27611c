#include "streams/subtitles.h"

#include <set>

#include "cloud/endpoints.h"
#include "store/vault.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "net/http_status.h"
#include "streams/cache_paths.h"
#include "streams/packages.h"

namespace brivanta::streams {

namespace {

SubtitleGroup error_group(std::string label, std::string error) {
    return SubtitleGroup{std::move(label), {}, std::move(error)};
}

// The host of an origin such as "https://brivanta.app:443/": the part after "//" up to the
// next ":" or "/".
std::string host_of(const std::string& origin) {
    std::string_view s = origin;
    if (auto p = s.find("//"); p != std::string_view::npos) s.remove_prefix(p + 2);
    return std::string(s.substr(0, s.find_first_of(":/")));
}

}  // namespace

ordered_json subtitles_result_json(const SubtitlesResolveResult& r) {
    ordered_json groups = ordered_json::array();
    for (const auto& g : r.groups) {
        ordered_json items = ordered_json::array();
        for (const auto& i : g.items) {
            ordered_json o = ordered_json::object();
            o["id"] = i.id;
            o["lang"] = i.lang;
            o["label"] = i.label;
            o["url"] = i.url;
            o["provider"] = i.provider;
            items.push_back(std::move(o));
        }
        ordered_json o = ordered_json::object();
        o["kind"] = "SUBTITLES";
        o["label"] = g.label;
        o["items"] = std::move(items);
        o["error"] = value_or_null(g.error);
        groups.push_back(std::move(o));
    }
    ordered_json o = ordered_json::object();
    o["groups"] = std::move(groups);
    o["message"] = value_or_null(r.message);
    o["noPackages"] = r.no_packages;
    return o;
}

std::vector<SubtitleItem> parse_subtitle_items(const std::string& label, const json& entries,
                                               const std::optional<std::string>& id_key) {
    std::vector<SubtitleItem> out;
    if (!entries.is_array()) return out;
    size_t position = 0;
    for (const auto& e : entries) {
        size_t at = position++;
        const std::string* url = as_string(member(e, "url"));
        if (!url || url->empty() || url->rfind("http://127.0.0.1", 0) == 0) continue;
        // The player opens only web addresses.
        if (!starts_with_ascii_nocase(*url, "http://") && !starts_with_ascii_nocase(*url, "https://")) continue;
        SubtitleItem item;
        const std::string* lang = as_string(member(e, "lang"));
        item.lang = lang ? *lang : "und";
        const std::string* id = as_string(member(e, "id"));
        item.id = id && !id->empty() ? *id : "sub:" + id_key.value_or(safe_label(label)) + ":" + std::to_string(at);
        const std::string* text_label = nullptr;
        if (const json* l = member(e, "label")) {
            text_label = as_string(l);
        } else {
            text_label = as_string(member(e, "title"));
        }
        item.label = text_label ? *text_label : item.lang + " · " + label;
        item.url = *url;
        item.provider = label;
        out.push_back(std::move(item));
    }
    return out;
}

SubtitleGroup subtitle_group(const std::string& label, const Result<net::HttpResponse>& answer,
                             const std::optional<std::string>& id_key) {
    if (!answer) {
        if (answer.error_kind() == ErrorKind::Timeout) return error_group(label, "Package timeout (8s)");
        return error_group(label, answer.error());
    }
    std::string body = to_valid_utf8(answer->body);
    if (answer->status < 200 || answer->status > 299)
        return error_group(label, "HTTP " + net::http_status_text(answer->status) + ": " + clip_sources_text(body, 120));
    auto value = parse_remote_json(body);
    if (!value) return error_group(label, value.error());
    SubtitleGroup group{label, {}, std::nullopt};
    if (const json* subs = member(*value, "subtitles"); subs && subs->is_array())
        group.items = parse_subtitle_items(label, *subs, id_key);
    return group;
}

void make_subtitle_ids_unique(std::vector<SubtitleGroup>& groups) {
    std::set<std::string> used;
    for (auto& g : groups)
        for (auto& item : g.items) {
            if (used.count(item.id)) {
                std::string base = item.id;
                for (size_t n = 2; used.count(item.id); ++n) item.id = base + "_" + std::to_string(n);
            }
            used.insert(item.id);
        }
}

std::string no_subtitle_packages_message(const std::string& web_site) {
    return "No subtitle add-on on this account (e.g. OpenSubtitles). Add one on " + host_of(web_site) + ".";
}

Result<SubtitlesResolveResult> gather_subtitles(const StreamsEnv& env, const SourcesResolveRequest& request) {
    const cloud::CloudClient& cloud = *env.cloud;
    BRV_TRY(store::StoredSession session, store::load_session());
    if (!session.profile_id) return fail(kSelectProfileForSubtitles);
    BRV_TRY(std::vector<json> packages, list_packages_with_retry(cloud, "subtitles"));

    SubtitlesResolveResult result;
    if (packages.empty()) {
        result.no_packages = true;
        result.message = no_subtitle_packages_message(cloud::endpoints().web_site);
        return result;
    }
    std::string media_word = normalize_media_type(request.type);
    std::vector<net::HttpRequest> requests;
    std::vector<std::string> labels, keys;
    std::vector<std::string> all_labels;
    for (const auto& row : packages) all_labels.push_back(addon_package_label(row));
    const std::vector<std::string> id_keys = package_id_keys(all_labels);
    for (size_t p = 0; p < packages.size(); ++p) {
        const json& row = packages[p];
        std::string label = all_labels[p];
        auto url = build_addon_resource_url(row, request, media_word, "subtitles");
        if (!url) {
            result.groups.push_back(error_group(label, url.error()));
            continue;
        }
        requests.push_back(addon_resource_request(std::move(*url), env.limits.package_timeout));
        labels.push_back(std::move(label));
        keys.push_back(id_keys[p]);
    }
    share_addon_answer_limit(requests);
    if (!requests.empty()) {
        auto deadline = env.steady_now() + env.limits.gather_deadline;
        std::vector<std::optional<SubtitleGroup>> answered(requests.size());
        bool complete = cloud.http->send_each(
            requests, [&](size_t i, Result<net::HttpResponse> answer) { answered[i] = subtitle_group(labels[i], answer, keys[i]); },
            [&] { return env.steady_now() < deadline; });
        if (complete) {
            for (auto& g : answered)
                if (g) result.groups.push_back(std::move(*g));
        } else {
            result.groups.push_back(error_group("Gather", "Subtitles gather timed out (12s)"));
        }
    }
    make_subtitle_ids_unique(result.groups);
    bool any = false;
    for (const auto& g : result.groups) any = any || !g.items.empty();
    if (!any) result.message = kNoSubtitlesFound;
    return result;
}

}  // namespace brivanta::streams
