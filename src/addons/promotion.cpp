#include "addons/promotion.h"

#include <atomic>
#include <mutex>
#include <set>
#include <vector>

#include "core/result.h"
#include "addons/manifest.h"
#include "addons/addons.h"
#include "cloud/session.h"
#include "core/remote_json.h"
#include "core/text.h"

namespace brivanta::addons {

namespace {

std::atomic<bool>& promotion_done() {
    static std::atomic<bool> done{false};
    return done;
}

std::string comparison_url(const json& entry) {
    const std::string* url = as_string(member(entry, "url"));
    return url ? addons::normalize_addon_url(*url) : "";
}

// The row's active flag: "is_active" when present, else "active"; only the boolean false
// turns it off.
bool row_active(const json& row) {
    const json* v = first_member(row, {"is_active", "active"});
    return !(v && v->is_boolean() && !v->get<bool>());
}

// A positive id that a JSON integer or a decimal text gives.
std::optional<int64_t> deletable_id(const json& row) {
    const json* id = member(row, "id");
    std::optional<int64_t> n = as_int64(id);
    if (!n)
        if (const std::string* s = as_string(id)) n = parse_decimal_i64(*s);
    if (n && *n > 0) return n;
    return std::nullopt;
}

PromotionReport report(std::string detail, uint32_t promoted, uint32_t deleted, size_t total, bool skipped) {
    return PromotionReport{std::move(detail), promoted, deleted, static_cast<uint32_t>(total), skipped};
}

}  // namespace

ordered_json to_json(const PromotionReport& r) {
    ordered_json out;
    out["promotedPackages"] = r.promoted_packages;
    out["deletedAccountRows"] = r.deleted_account_rows;
    out["syncTotal"] = r.sync_total;
    out["skipped"] = r.skipped;
    out["detail"] = r.detail;
    return out;
}

void reset_legacy_promotion() { promotion_done() = false; }

Result<PromotionReport> promote_legacy_addons(const cloud::CloudClient& cloud, bool force) {
    if (!force && promotion_done()) return report("already promoted this session", 0, 0, 0, true);
    std::lock_guard<std::mutex> guard(addons::sync_thirdparties_lock());
    if (!force && promotion_done()) return report("already promoted this session", 0, 0, 0, true);

    auto rows = cloud::with_session_retry(
        cloud, [&](const std::string& t) { return addons::list_account_thirdparties(cloud, t); });
    auto current =
        cloud::with_session_retry(cloud, [&](const std::string& t) { return addons::list_sync_thirdparties(cloud, t); });
    std::vector<json> stored = current ? *current : std::vector<json>{};

    std::set<std::string> known;
    for (const auto& e : stored)
        if (as_string(member(e, "url"))) known.insert(comparison_url(e));

    std::vector<json> candidates;
    std::vector<int64_t> to_delete;
    uint32_t promoted = 0;
    for (const auto& row : rows ? *rows : std::vector<json>{}) {
        std::string name = addons::addon_display_name(row);
        std::string url = addons::addon_manifest_url(row);
        if (url.empty() || is_orion(name, url)) continue;
        auto manifest = fetch_stored_manifest(cloud, url);
        if (!manifest) continue;
        std::vector<json> packages = parse_manifest(*manifest, url);
        if (packages.empty()) continue;
        bool has_catalog = manifest_has_catalog(*manifest);
        bool active = row_active(row);
        for (auto& p : packages) {
            if (p.is_object()) {
                p["isActive"] = active;
                p["master_name"] = name;
                if (!p.contains("name")) p["name"] = name;
            }
            std::string key = comparison_url(p);
            if (!key.empty() && !known.count(key)) ++promoted;
            candidates.push_back(std::move(p));
        }
        if (!has_catalog)
            if (auto id = deletable_id(row)) to_delete.push_back(*id);
    }

    // Without the account's rows nothing was learnt: the flag stays unset so that a later
    // pass (after a sign-in, say) still promotes them.
    auto finish = [&](PromotionReport r) {
        if (rows) promotion_done() = true;
        return r;
    };
    if (candidates.empty()) return finish(report("no legacy account stream add-ons to promote", 0, 0, stored.size(), false));
    if (promoted == 0 && to_delete.empty())
        return finish(report("account stream packages already present in sync", 0, 0, stored.size(), false));
    if (!current) return fail(current.error());

    std::vector<json> merged = candidates;
    addons::stamp_last_updated(merged);
    for (const auto& e : stored)
        if (!e.is_object() || !is_orion_package(e)) merged.push_back(e);
    merged = addons::dedupe_packages(merged);
    auto saved = cloud::with_session_retry(
        cloud, [&](const std::string& t) { return addons::save_sync_thirdparties(cloud, t, merged); });
    if (!saved) return fail(saved.error());

    uint32_t deleted = 0;
    for (int64_t id : to_delete) {
        auto gone = cloud::with_session_retry(
            cloud, [&](const std::string& t) { return addons::delete_account_thirdparty(cloud, t, id); });
        if (gone) ++deleted;
    }
    return finish(report("promoted " + std::to_string(promoted) + " package(s), removed " + std::to_string(deleted) +
                             " legacy account row(s)",
                         promoted, deleted, saved->size(), false));
}

}  // namespace brivanta::addons
