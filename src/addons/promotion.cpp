#include "addons/promotion.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

#include "core/files.h"
#include "core/result.h"
#include "addons/manifest.h"
#include "platform/folders.h"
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

// The comparison URLs of the entries that have a "url" text.
std::set<std::string> known_urls(const std::vector<json>& entries) {
    std::set<std::string> known;
    for (const auto& e : entries)
        if (as_string(member(e, "url"))) known.insert(comparison_url(e));
    return known;
}

// The candidates whose comparison URL is not empty and not known (repeats count each time).
uint32_t count_new(const std::vector<json>& candidates, const std::set<std::string>& known) {
    uint32_t n = 0;
    for (const auto& p : candidates) {
        std::string key = comparison_url(p);
        if (!key.empty() && !known.count(key)) ++n;
    }
    return n;
}

// The account rows kept after a pass promoted their packages (their add-on also offers
// catalogues), as "{row id}|{comparison URL}". A kept row is promoted once: a package the user
// deletes afterwards stays deleted instead of coming back from the row at the next pass. The
// list lives in "<data>/addon_promotions.json" ({"v": 1, "rows": [...]}), newest last, capped.
constexpr size_t kMaxRememberedRows = 1000;

std::mutex& promoted_rows_lock() {
    static std::mutex m;
    return m;
}

std::filesystem::path promoted_rows_file() { return platform::app_data_dir() / "addon_promotions.json"; }

std::string row_key(int64_t id, const std::string& url) {
    return std::to_string(id) + "|" + addons::normalize_addon_url(url);
}

// The remembered rows; none when the file is missing or unreadable (a damaged file forgets).
std::vector<std::string> read_promoted_rows() {
    std::vector<std::string> keys;
    auto text = read_file(promoted_rows_file());
    if (!text) return keys;
    json doc = json::parse(*text, nullptr, false);
    if (const json* rows = doc.is_object() ? member(doc, "rows") : nullptr; rows && rows->is_array())
        for (const auto& k : *rows)
            if (k.is_string()) keys.push_back(k.get<std::string>());
    return keys;
}

Status remember_promoted_rows(const std::vector<std::string>& fresh) {
    if (fresh.empty()) return {};
    std::scoped_lock lock(promoted_rows_lock());
    std::vector<std::string> keys = read_promoted_rows();
    for (const auto& k : fresh)
        if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
    if (keys.size() > kMaxRememberedRows)
        keys.erase(keys.begin(), keys.end() - static_cast<std::ptrdiff_t>(kMaxRememberedRows));
    BRV_CHECK(ensure_dir(promoted_rows_file().parent_path()));
    return write_file_atomic(promoted_rows_file(), json{{"rows", keys}, {"v", 1}}.dump());
}

// The passes running now. An unforced pass does not start while one runs: it would fetch the
// same manifests and save the same list, and its callers drop its outcome anyway.
class RunningPass {
public:
    enum class Refusal { None, Done, Running };
    explicit RunningPass(bool force) {
        std::lock_guard<std::mutex> lock(mutex());
        if (!force && promotion_done()) refusal_ = Refusal::Done;
        else if (!force && count() > 0) refusal_ = Refusal::Running;
        else ++count();
    }
    ~RunningPass() {
        if (refusal_ != Refusal::None) return;
        std::lock_guard<std::mutex> lock(mutex());
        --count();
    }
    RunningPass(const RunningPass&) = delete;
    RunningPass& operator=(const RunningPass&) = delete;
    Refusal refusal() const { return refusal_; }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static int& count() {
        static int n = 0;
        return n;
    }
    Refusal refusal_ = Refusal::None;
};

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
    RunningPass running(force);
    if (running.refusal() == RunningPass::Refusal::Done) return report("already promoted this session", 0, 0, 0, true);
    if (running.refusal() == RunningPass::Refusal::Running)
        return report("a promotion pass is already running", 0, 0, 0, true);

    // The pass writes only for the account and profile it reads the lists of: whom the session
    // serves is taken before the first read, so a sign-in that comes while the lists are read
    // already counts as a change of owner.
    const std::optional<cloud::SessionOwner> owner = cloud::session_owner();

    // Reading the lists, fetching the manifests and deciding happen without the synchronised
    // list's lock: a manifest may take its whole time-out, and every add-on command waits on
    // that lock.
    auto rows = cloud::with_session_retry(
        cloud, [&](const std::string& t) { return addons::list_account_thirdparties(cloud, t); });
    auto current =
        cloud::with_session_retry(cloud, [&](const std::string& t) { return addons::list_sync_thirdparties(cloud, t); });
    std::vector<json> stored = current ? *current : std::vector<json>{};

    std::vector<std::string> remembered;
    {
        std::scoped_lock lock(promoted_rows_lock());
        remembered = read_promoted_rows();
    }

    std::vector<json> candidates;
    std::vector<int64_t> to_delete;
    std::vector<std::string> kept_rows;
    for (const auto& row : rows ? *rows : std::vector<json>{}) {
        std::string name = addons::addon_display_name(row);
        std::string url = addons::addon_manifest_url(row);
        if (url.empty() || is_orion(name, url)) continue;
        std::optional<int64_t> id = deletable_id(row);
        if (id && std::find(remembered.begin(), remembered.end(), row_key(*id, url)) != remembered.end()) continue;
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
            candidates.push_back(std::move(p));
        }
        if (!id) continue;
        if (has_catalog) kept_rows.push_back(row_key(*id, url));
        else to_delete.push_back(*id);
    }
    uint32_t promoted = count_new(candidates, known_urls(stored));

    // Without the account's rows nothing was learnt: the flag stays unset so that a later
    // pass (after a sign-in, say) still promotes them.
    auto finish = [&](PromotionReport r) {
        if (rows) promotion_done() = true;
        return r;
    };
    if (candidates.empty()) return finish(report("no legacy account stream add-ons to promote", 0, 0, stored.size(), false));
    if (promoted == 0 && to_delete.empty()) {
        // Present in the list of the account the rows came from, not in another one's.
        if (cloud::require_session_owner(owner)) (void)remember_promoted_rows(kept_rows);
        return finish(report("account stream packages already present in sync", 0, 0, stored.size(), false));
    }
    if (!current) return fail(current.error());
    BRV_CHECK(cloud::require_session_owner(owner));

    // The lock is held for the read–change–save only. The list is read again under it, so a
    // change another command made while the manifests were fetched is kept, and the count is
    // of the URLs new to the list that is saved.
    addons::stamp_last_updated(candidates);
    auto saved = addons::change_sync_thirdparties(
        cloud, [&](std::vector<json> latest) -> Result<std::optional<std::vector<json>>> {
            promoted = count_new(candidates, known_urls(latest));
            return std::optional<std::vector<json>>(merge_manifest_packages(candidates, std::move(latest)));
        });
    if (!saved) return fail(saved.error());
    (void)remember_promoted_rows(kept_rows);

    uint32_t deleted = 0;
    for (int64_t id : to_delete) {
        if (!cloud::require_session_owner(owner)) break;
        auto gone = cloud::with_session_retry(
            cloud, [&](const std::string& t) { return addons::delete_account_thirdparty(cloud, t, id); });
        if (gone) ++deleted;
    }
    return finish(report("promoted " + std::to_string(promoted) + " package(s), removed " + std::to_string(deleted) +
                             " legacy account row(s)",
                         promoted, deleted, saved->size(), false));
}

}  // namespace brivanta::addons
