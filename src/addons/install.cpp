#include "addons/install.h"

#include <algorithm>
#include <mutex>

#include "core/result.h"
#include "addons/manifest.h"
#include "addons/promotion.h"
#include "addons/addons.h"
#include "cloud/session.h"
#include "core/remote_json.h"
#include "core/text.h"

namespace brivanta::addons {

namespace {

std::optional<std::string> opt_text(const json& object, std::string_view key) {
    if (const std::string* s = as_string(member(object, key))) return *s;
    return std::nullopt;
}

// The manifest's "name" text, else the first package's "name" text, else "Add-on".
std::string display_name(const json& manifest, const std::vector<json>& packages) {
    if (manifest.is_object())
        if (auto n = opt_text(manifest, "name")) return *n;
    if (!packages.empty())
        if (auto n = opt_text(packages.front(), "name")) return *n;
    return "Add-on";
}

std::string comparison_url(const json& entry) {
    const std::string* url = as_string(member(entry, "url"));
    return addons::normalize_addon_url(url ? *url : "");
}

std::vector<std::string> summary_resources(const json& manifest, const std::vector<json>& packages, bool has_catalog) {
    std::vector<std::string> out;
    auto add = [&](const std::string& kind) {
        if (std::find(out.begin(), out.end(), kind) == out.end()) out.push_back(kind);
    };
    if (manifest.is_object()) {
        if (const json* resources = member(manifest, "resources"); resources && resources->is_array())
            for (const auto& r : *resources) {
                auto name = manifest_resource_name(r);
                if (!name) continue;
                if (*name == "streams") name = "stream";
                if (*name == "catalogs") name = "catalog";
                if (*name == "subtitle") name = "subtitles";
                if (*name == "stream" || *name == "catalog" || *name == "subtitles") add(*name);
            }
        if (has_catalog) add("catalog");
    } else {
        for (const auto& p : packages)
            if (auto type = opt_text(p, "type")) add(*type);
    }
    return out;
}

Result<AddonRow> install_packages(const cloud::CloudClient& cloud, std::vector<json> fresh, bool active) {
    for (auto& p : fresh) {
        if (!p.is_object()) continue;
        p["isActive"] = active;
        if (as_string(member(p, "name")) && !p.contains("master_name")) p["master_name"] = p["name"];
    }
    auto saved = addons::change_sync_thirdparties(
        cloud, [&](std::vector<json> current) -> Result<std::optional<std::vector<json>>> {
            std::vector<json> stamped = fresh;
            addons::stamp_last_updated(stamped);
            return std::optional<std::vector<json>>(merge_manifest_packages(std::move(stamped), std::move(current)));
        });
    if (!saved) return fail(saved.error());
    std::vector<std::string> keys;
    for (const auto& p : fresh) keys.push_back(comparison_url(p));
    for (const auto& e : *saved)
        if (std::find(keys.begin(), keys.end(), comparison_url(e)) != keys.end()) return package_addon_row(e);
    if (!saved->empty()) return package_addon_row(saved->back());
    return package_addon_row(fresh.front());
}

Result<AddonRow> install_catalog(const cloud::CloudClient& cloud, const std::string& name, const std::string& url,
                                 bool active) {
    json record = addons::build_thirdparty_record(std::nullopt, name, url, active);
    BRV_TRY(json created,
            cloud::with_session_retry(cloud, addons::cloud_post_attempt(cloud, record, addons::create_account_thirdparty)));
    if (created.is_object()) return account_addon_row(created);
    BRV_TRY(auto rows, cloud::with_session_retry(
                           cloud, [&](const std::string& t) { return addons::list_account_thirdparties(cloud, t); }));
    if (rows.empty()) return fail("Installed catalog but not found in account list");
    for (const auto& r : rows)
        if (ascii_lower(addons::addon_display_name(r)) == ascii_lower(name)) return account_addon_row(r);
    return account_addon_row(rows.back());
}

// The id of an Orion row: a JSON integer, or a decimal text; any value counts.
std::optional<int64_t> orion_row_id(const json& row) {
    const json* id = member(row, "id");
    if (auto n = as_int64(id)) return n;
    if (const std::string* s = as_string(id)) return parse_decimal_i64(*s);
    return std::nullopt;
}

}  // namespace

ordered_json to_json(const AddonManifestSummary& s) {
    auto opt = [](const std::optional<std::string>& v) { return v ? ordered_json(*v) : ordered_json(nullptr); };
    ordered_json out;
    out["url"] = s.url;
    out["urlHint"] = s.url_hint;
    out["name"] = s.name;
    out["description"] = opt(s.description);
    out["version"] = opt(s.version);
    out["resources"] = s.resources;
    out["packagesCount"] = s.packages_count;
    out["hasCatalog"] = s.has_catalog;
    out["installPath"] = s.install_path;
    out["ok"] = s.ok;
    out["error"] = opt(s.error);
    return out;
}

Result<AddonManifestSummary> addons_preview_manifest(const cloud::CloudClient& cloud, const std::string& typed) {
    BRV_TRY(std::string url, validate_manifest_url(typed));
    AddonManifestSummary s;
    s.url = url;
    s.url_hint = addon_url_hint(url);
    s.install_path = "invalid";
    auto manifest = fetch_manifest(cloud, url);
    if (!manifest) {
        s.error = manifest.error();
        return s;
    }
    std::vector<json> packages = parse_manifest(*manifest, url);
    s.packages_count = packages.size();
    s.has_catalog = manifest_has_catalog(*manifest);
    s.name = display_name(*manifest, packages);
    s.resources = summary_resources(*manifest, packages, s.has_catalog);
    if (manifest->is_object()) {
        s.description = opt_text(*manifest, "description");
        s.version = opt_text(*manifest, "version");
    }
    if (s.packages_count > 0) s.install_path = "stream";
    else if (s.has_catalog) s.install_path = "catalog";
    s.ok = s.install_path != "invalid";
    if (!s.ok) s.error = std::string(kNotAnAddon);
    return s;
}

Result<AddonRow> addons_install(const cloud::CloudClient& cloud, const std::string& typed, bool active) {
    BRV_TRY(std::string url, validate_manifest_url(typed));
    // The add-on goes to the account and profile that asked for it: a manifest slow enough to
    // outlast a sign-out and another sign-in is not installed into the next account.
    const std::optional<cloud::SessionOwner> owner = cloud::session_owner();
    BRV_TRY(json manifest, fetch_manifest(cloud, url));
    BRV_CHECK(cloud::require_session_owner(owner));
    std::vector<json> packages = parse_manifest(manifest, url);
    bool has_catalog = manifest_has_catalog(manifest);
    std::string name = display_name(manifest, packages);
    if (is_orion(name, url)) return fail(std::string(kOrionRefused));
    (void)promote_legacy_addons(cloud, false);
    BRV_CHECK(cloud::require_session_owner(owner));
    if (!packages.empty()) return install_packages(cloud, std::move(packages), active);
    if (has_catalog) return install_catalog(cloud, name, url, active);
    return fail(std::string(kNotAnAddon));
}

Result<AddonRow> orion_install(const cloud::CloudClient& cloud, const std::string& typed, bool active) {
    BRV_TRY(std::string url, validate_manifest_url(typed));
    BRV_TRY(json manifest, fetch_manifest(cloud, url));
    std::string manifest_name = "Orion";
    if (manifest.is_object())
        if (auto n = opt_text(manifest, "name")) manifest_name = *n;
    if (!is_orion(manifest_name, url)) return fail("URL does not look like an Orion manifest (name/orion= key)");
    std::string record_name = is_orion_name(manifest_name) ? manifest_name : "Orion";

    // The read of the Orion row and its write happen under the add-on lists' one lock, so two
    // installs never both create a row.
    std::lock_guard<std::mutex> guard(addons::sync_thirdparties_lock());
    std::optional<int64_t> existing;
    auto rows = cloud::with_session_retry(
        cloud, [&](const std::string& t) { return addons::list_account_thirdparties(cloud, t); });
    for (const auto& r : rows ? *rows : std::vector<json>{}) {
        if (!r.is_object() || !is_orion(addons::addon_display_name(r), addons::addon_manifest_url(r))) continue;
        if (auto id = orion_row_id(r)) {
            existing = id;
            break;
        }
    }
    std::optional<std::string> id_text;
    if (existing) id_text = std::to_string(*existing);
    json record = addons::build_thirdparty_record(id_text, record_name, url, active);
    auto written = cloud::with_session_retry(cloud, [&](const std::string& t) {
        return existing ? addons::update_account_thirdparty(cloud, t, record)
                        : addons::create_account_thirdparty(cloud, t, record);
    });
    if (!written) return fail(written.error());
    if (written->is_object()) return account_addon_row(*written);
    AddonRow row;
    row.id = existing.value_or(0);
    row.name = record_name;
    row.url_hint = addon_url_hint(url);
    row.package_url = url;
    row.is_active = active;
    row.kind = "orion";
    row.source = "account";
    row.manageable = true;
    row.resources = {"stream"};
    return row;
}

}  // namespace brivanta::addons
