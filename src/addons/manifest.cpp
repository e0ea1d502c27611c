#include "addons/manifest.h"

#include <algorithm>
#include <set>

#include "core/result.h"
#include "addons/addons.h"
#include "iptv/records.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "net/http_status.h"

namespace brivanta::addons {

namespace {

constexpr size_t kManifestBodyBudget = 160;

std::string trimmed(std::string_view text) { return std::string(trim_space(to_valid_utf8(text))); }

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The text elements of an array; none for any other value.
std::vector<std::string> text_elements(const json& value) {
    std::vector<std::string> out;
    if (!value.is_array()) return out;
    for (const auto& e : value)
        if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}

// "idPrefixes" when present, else "id_prefixes"; none when both are absent.
std::optional<std::vector<std::string>> own_prefixes(const json& object) {
    if (const json* v = member(object, "idPrefixes")) return text_elements(*v);
    if (const json* v = member(object, "id_prefixes")) return text_elements(*v);
    return std::nullopt;
}

std::optional<std::string> keyword_of(std::string_view prefix) {
    std::string p = ascii_lower(trimmed(prefix));
    for (const char* k : {"tt", "imdb", "imdbid", "imdb_id"})
        if (p == k) return "imdb";
    for (const char* k : {"tmdb", "tmdb:", "tmdbid", "tmdb_id", "themoviedb", "themoviedbid", "themoviedb_id"})
        if (p == k) return "tmdb";
    for (const char* k : {"trakt", "traktid", "trakt_id"})
        if (p == k) return "trakt";
    return std::nullopt;
}

json package_for(const std::string& id, const std::string& label, const std::string& base, const std::string& type,
                 const std::vector<std::string>& prefixes) {
    json keywords = json::array();
    for (const auto& p : prefixes)
        if (auto k = keyword_of(p); k && std::find(keywords.begin(), keywords.end(), *k) == keywords.end())
            keywords.push_back(*k);
    std::string response = ends_with(type, "s") ? type : type + "s";
    return json{{"id", id},
                {"master_name", label},
                {"name", label},
                {"url", base + "/%type/%query.json"},
                {"type", type},
                {"response", response},
                {"query", {{"movie", "movie/%keywords"}, {"series", "series/%keywords:%season:%episode"}}},
                {"keywords", keywords},
                {"isActive", false}};
}

Result<json> read_manifest_reply(const Result<net::HttpResponse>& response) {
    if (!response) return fail(response.error());
    std::string body = utf8_lossy(response->body);
    if (response->status < 200 || response->status > 299)
        return fail("Manifest HTTP " + net::http_status_text(response->status) + ": " +
                    cut_text(body, kManifestBodyBudget));
    auto parsed = parse_remote_json(body);
    if (!parsed) return fail("Manifest is not JSON: " + parsed.error());
    return std::move(*parsed);
}

}  // namespace

Result<std::string> validate_manifest_url(std::string_view url) {
    std::string text = trimmed(url);
    if (text.empty()) return fail("Manifest URL is empty");
    if (!starts_with_ascii_nocase(text, "https://")) return fail("Manifest URL must use https://");
    std::string path = ascii_lower(std::string_view(text).substr(0, text.find('?')));
    if (!ends_with(path, ".json")) return fail("Manifest URL must end with .json");
    return text;
}

Result<json> fetch_manifest(const cloud::CloudClient& cloud, const std::string& url) {
    net::HttpRequest request;
    request.url = url;
    request.headers.emplace_back("Accept", "application/json");
    // Manifests are tens of kilobytes; the largest, with long catalogue lists, fit many times.
    request.max_body_bytes = size_t{4} << 20;
    request.body_name = "Add-on manifest";
    return read_manifest_reply(cloud.http->send(request));
}

Result<json> fetch_stored_manifest(const cloud::CloudClient& cloud, const std::string& url) {
    BRV_TRY(std::string checked, iptv::validate_playlist_url(to_valid_utf8(url)));
    return fetch_manifest(cloud, checked);
}

std::optional<std::string> manifest_resource_name(const json& resource) {
    if (resource.is_string()) return ascii_lower(resource.get<std::string>());
    if (const std::string* name = as_string(member(resource, "name"))) return ascii_lower(*name);
    return std::nullopt;
}

std::vector<json> parse_manifest(const json& manifest, std::string_view manifest_url) {
    std::vector<json> candidates;
    if (manifest.is_object()) candidates.push_back(manifest);
    else if (manifest.is_array()) candidates.assign(manifest.begin(), manifest.end());
    else return {};
    std::string base = addons::addon_base_url(manifest_url);

    std::vector<json> packages;
    for (const auto& c : candidates) {
        if (!c.is_object() || c.empty()) continue;
        const json* resources = member(c, "resources");
        if (!resources || !resources->is_array()) continue;
        const std::string* name = as_string(member(c, "name"));
        std::string label = name ? *name : "Add-on";
        const std::string* id_text = as_string(member(c, "id"));
        std::string id = id_text ? *id_text : "";
        std::vector<std::string> manifest_prefixes = own_prefixes(c).value_or(std::vector<std::string>{});
        for (const auto& r : *resources) {
            auto type = manifest_resource_name(r);
            if (!type) continue;
            if (*type == "streams") type = "stream";
            if (*type == "subtitle") type = "subtitles";
            if (*type != "stream" && *type != "subtitles") continue;
            std::optional<std::vector<std::string>> own = r.is_object() ? own_prefixes(r) : std::nullopt;
            packages.push_back(package_for(id, label, base, *type, own ? *own : manifest_prefixes));
        }
    }
    if (!packages.empty()) return packages;

    // A document of ready packages.
    for (const auto& c : candidates) {
        if (!as_string(member(c, "url")) || !as_string(member(c, "type"))) continue;
        json p = c;
        bool had_active = p.contains("isActive");
        if (!had_active && !p.contains("is_active")) p["isActive"] = false;
        if (p.contains("is_active")) {
            json legacy = p["is_active"];
            p.erase("is_active");
            if (!had_active) p["isActive"] = std::move(legacy);
        }
        packages.push_back(std::move(p));
    }
    return packages;
}

bool manifest_has_catalog(const json& manifest) {
    if (!manifest.is_object()) return false;
    if (const json* resources = member(manifest, "resources"); resources && resources->is_array())
        for (const auto& r : *resources)
            if (auto name = manifest_resource_name(r); name && (*name == "catalog" || *name == "catalogs")) return true;
    const json* catalogs = member(manifest, "catalogs");
    return catalogs && catalogs->is_array() && !catalogs->empty();
}

bool is_orion_name(std::string_view name) { return ascii_lower(trimmed(name)) == "orion"; }

bool is_orion(std::string_view name, std::string_view url) { return is_orion_name(name) || addons::has_orion_key(url); }

bool is_orion_package(const json& package) {
    std::string name;
    if (const json* master = member(package, "master_name")) {
        if (master->is_string()) name = master->get<std::string>();
    } else if (const std::string* n = as_string(member(package, "name"))) {
        name = *n;
    }
    const std::string* url = as_string(member(package, "url"));
    return is_orion(name, url ? *url : "");
}

std::vector<json> merge_manifest_packages(std::vector<json> fresh, std::vector<json> stored) {
    std::set<std::string> replaced;
    for (const auto& p : fresh)
        if (const std::string* url = as_string(member(p, "url"))) replaced.insert(normalize_addon_url(*url));
    for (auto& e : stored) {
        const std::string* url = as_string(member(e, "url"));
        if (url && replaced.count(normalize_addon_url(*url))) continue;
        if (e.is_object() && is_orion_package(e)) continue;
        fresh.push_back(std::move(e));
    }
    return dedupe_packages(fresh);
}

}  // namespace brivanta::addons
