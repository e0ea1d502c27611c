#include "addons/manage.h"

#include "addons/promotion.h"
#include "core/result.h"
#include "addons/addons.h"
#include "cloud/session.h"
#include "core/remote_json.h"
#include "core/text.h"

namespace brivanta::addons {

namespace {

bool is_sync(const std::string& source) { return ascii_lower(trim_space(to_valid_utf8(source))) == "sync"; }

// The trimmed URL, or none when absent or blank.
std::optional<std::string> trimmed_url(const std::optional<std::string>& url) {
    if (!url) return std::nullopt;
    std::string t(trim_space(to_valid_utf8(*url)));
    if (t.empty()) return std::nullopt;
    return t;
}

std::string element_key(const json& element) {
    const std::string* url = as_string(member(element, "url"));
    return addons::normalize_addon_url(url ? *url : "");
}

}  // namespace

Status addons_delete(const cloud::CloudClient& cloud, const AddonMutateRequest& request) {
    if (is_sync(request.source)) {
        auto url = trimmed_url(request.package_url);
        if (!url) return fail("packageUrl required for sync delete");
        std::string key = addons::normalize_addon_url(*url);
        auto saved = addons::change_sync_thirdparties(
            cloud, [&](std::vector<json> current) -> Result<std::optional<std::vector<json>>> {
                std::vector<json> kept;
                for (auto& e : current)
                    if (element_key(e) != key) kept.push_back(std::move(e));
                // Nothing matched: the stored list stays exactly as it is.
                if (kept.size() == current.size()) return std::optional<std::vector<json>>{};
                addons::stamp_last_updated(kept);
                return std::optional<std::vector<json>>(std::move(kept));
            });
        if (!saved) return fail(saved.error());
        return {};
    }
    if (!request.id || *request.id <= 0) return fail("Invalid add-on id");
    int64_t id = *request.id;
    return cloud::with_session_retry(cloud,
                                     [&](const std::string& t) { return addons::delete_account_thirdparty(cloud, t, id); });
}

Result<AddonRow> addons_set_active(const cloud::CloudClient& cloud, const AddonMutateRequest& request) {
    bool wanted = request.active.value_or(false);
    if (is_sync(request.source)) {
        auto url = trimmed_url(request.package_url);
        if (!url) return fail("packageUrl required for sync add-on");
        std::string key = addons::normalize_addon_url(*url);
        BRV_TRY(auto saved, addons::change_sync_thirdparties(
                                cloud, [&](std::vector<json> list) -> Result<std::optional<std::vector<json>>> {
                                    bool matched = false;
                                    for (auto& e : list) {
                                        if (element_key(e) != key) continue;
                                        matched = true;
                                        if (e.is_object()) e["isActive"] = wanted;
                                    }
                                    if (!matched) return fail("Sync package not found");
                                    addons::stamp_last_updated(list);
                                    return std::optional<std::vector<json>>(std::move(list));
                                }));
        for (const auto& e : saved)
            if (e.is_object() && as_string(member(e, "url")) && element_key(e) == key) return package_addon_row(e);
        return fail("Updated but package missing from sync list");
    }

    if (!request.id || *request.id <= 0) return fail("Invalid add-on id");
    int64_t id = *request.id;
    std::lock_guard<std::mutex> guard(addons::sync_thirdparties_lock());
    BRV_TRY(auto rows, cloud::with_session_retry(
                           cloud, [&](const std::string& t) { return addons::list_account_thirdparties(cloud, t); }));
    const json* found = nullptr;
    for (const auto& r : rows)
        if (r.is_object() && addon_row_id(r) == id) {
            found = &r;
            break;
        }
    if (!found) return fail("Add-on id=" + std::to_string(id) + " not in account list");
    std::string name = addons::addon_display_name(*found);
    std::string url = addons::addon_manifest_url(*found);
    if (url.empty()) return fail("Add-on has no manifest URL on server");
    json record = addons::build_thirdparty_record(std::to_string(id), name, url, wanted);
    BRV_TRY(json updated, cloud::with_session_retry(cloud, [&](const std::string& t) {
                return addons::update_account_thirdparty(cloud, t, record);
            }));
    if (updated.is_object()) return account_addon_row(updated);
    AddonRow row = account_addon_row(*found);
    row.is_active = wanted;
    return row;
}

Result<std::vector<AddonRow>> thirdparties_list(const cloud::CloudClient& cloud) {
    (void)promote_legacy_addons(cloud, false);
    // Signed out there is no account list to read: nothing is installed.
    BRV_TRY(std::optional<std::string> token, cloud::session_access_token());
    if (!token) return std::vector<AddonRow>{};
    // A list that cannot be read fails the answer with its text: drawn as an empty list it would
    // say the account has no add-ons while they are there.
    BRV_TRY(auto account, cloud::with_session_retry(
                              cloud, [&](const std::string& t) { return addons::list_account_thirdparties(cloud, t); }));
    BRV_TRY(auto synced, cloud::with_session_retry(
                             cloud, [&](const std::string& t) { return addons::list_sync_thirdparties(cloud, t); }));
    std::vector<AddonRow> rows;
    for (const auto& r : account) rows.push_back(account_addon_row(r));
    for (const auto& p : synced) {
        AddonRow row = package_addon_row(p);
        if (row.kind != "orion") rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace brivanta::addons
