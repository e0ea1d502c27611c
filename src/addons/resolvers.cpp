#include "addons/resolvers.h"

#include <algorithm>

#include "core/result.h"
#include "addons/key_check.h"
#include "addons/addons.h"
#include "cloud/endpoints.h"
#include "cloud/session.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "net/url.h"

namespace brivanta::addons {

namespace {

constexpr size_t kListBudget = 200;
constexpr size_t kWriteBudget = 240;

std::string trimmed(std::string_view text) { return std::string(trim_space(to_valid_utf8(text))); }

}  // namespace

const std::vector<ResolverProvider>& resolver_providers() {
    static const std::vector<ResolverProvider> table = {
        {"realdebrid", "Real-Debrid"}, {"alldebrid", "AllDebrid"},   {"premiumize", "Premiumize"},
        {"torbox", "TorBox"},          {"debridlink", "Debrid-Link"}, {"easydebrid", "EasyDebrid"},
        {"offcloud", "Offcloud"},      {"debrider", "Debrider"},     {"pikpak", "PikPak"},
    };
    return table;
}

ordered_json resolver_providers_json() {
    ordered_json out = ordered_json::array();
    for (const auto& p : resolver_providers()) {
        ordered_json row;
        row["id"] = p.id;
        row["label"] = p.label;
        out.push_back(std::move(row));
    }
    return out;
}

Result<std::string> normalize_resolver_provider(std::string_view name) {
    std::string compact;
    for (char c : ascii_lower(trimmed(name)))
        if (c != ' ' && c != '-' && c != '_') compact += c;
    if (compact == "rd") return std::string("realdebrid");
    if (compact == "ad") return std::string("alldebrid");
    if (compact == "pm") return std::string("premiumize");
    if (compact == "debridlinkcom") return std::string("debridlink");
    for (const auto& p : resolver_providers())
        if (compact == p.id) return std::string(p.id);
    return fail("Unsupported resolver '" + compact + "'");
}

Result<std::string> check_resolver_key_text(std::string_view text) {
    std::string key = trimmed(text);
    if (key.empty()) return fail("API key is empty");
    if (starts_with_ascii_nocase(key, "http://") || starts_with_ascii_nocase(key, "https://"))
        return fail("API key must not be a URL");
    if (key.size() < 8) return fail("API key looks too short");
    return key;
}

ResolverRecord read_resolver_record(const json& row) {
    ResolverRecord r;
    r.id = as_int64(member(row, "id"));
    if (const std::string* s = as_string(member(row, "name"))) r.name = *s;
    if (const std::string* s = as_string(member(row, "api_key"))) r.api_key = *s;
    const json* active = member(row, "is_active");
    r.is_active = active && active->is_boolean() && active->get<bool>();
    const json* cloud = member(row, "add_to_cloud");
    r.add_to_cloud = !(cloud && cloud->is_boolean() && !cloud->get<bool>());
    return r;
}

json resolver_record_body(const std::string& provider, const std::string& credential, bool active,
                          bool add_to_cloud, std::optional<int64_t> id) {
    json body = {{"active", active},         {"add_to_cloud", add_to_cloud}, {"apiKey", credential},
                 {"credential", credential}, {"is_active", active},          {"name", provider}};
    if (id && *id >= 1) body["id"] = *id;
    return body;
}

Result<std::vector<json>> list_resolvers(const cloud::CloudClient& cloud, const std::string& token) {
    return addons::list_cloud_rows(cloud, token, net::fill_url("{}/resolvers", cloud::endpoints().cloud_account),
                                  kListBudget);
}

Result<json> save_resolver(const cloud::CloudClient& cloud, const std::string& token, const json& record) {
    return addons::send_cloud_record(cloud, token, "POST",
                                    net::fill_url("{}/resolvers", cloud::endpoints().cloud_account), record,
                                    kWriteBudget);
}

Status delete_resolver(const cloud::CloudClient& cloud, const std::string& token, int64_t id) {
    return addons::delete_cloud_row(
        cloud, token, net::fill_url("{}/resolvers/{}", cloud::endpoints().cloud_account, {std::to_string(id)}),
        kWriteBudget);
}

ordered_json to_json(const ResolverRowDto& row) {
    ordered_json out;
    out["id"] = row.id;
    out["name"] = row.name;
    out["isActive"] = row.is_active;
    out["addToCloud"] = row.add_to_cloud;
    out["keyHint"] = row.key_hint ? ordered_json(*row.key_hint) : ordered_json(nullptr);
    return out;
}

std::optional<std::string> resolver_key_hint(const std::optional<std::string>& key) {
    if (!key || key->empty()) return std::nullopt;
    std::string valid = to_valid_utf8(*key);
    size_t length = utf8_length(valid);
    if (length <= 4) return std::string(kKeyMask);
    size_t head = utf8_prefix(valid, length - 4).size();
    return std::string(kKeyMask) + valid.substr(head);
}

ResolverRowDto resolver_row(const json& record) {
    ResolverRecord r = read_resolver_record(record);
    ResolverRowDto row;
    row.id = r.id.value_or(0);
    row.name = r.name.value_or("Resolver");
    row.is_active = r.is_active;
    row.add_to_cloud = r.add_to_cloud;
    row.key_hint = resolver_key_hint(r.api_key);
    return row;
}

void sort_resolver_rows(std::vector<ResolverRowDto>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const ResolverRowDto& a, const ResolverRowDto& b) {
        if (a.is_active != b.is_active) return a.is_active;
        return ascii_lower(a.name) < ascii_lower(b.name);
    });
}

Result<std::vector<ResolverRowDto>> resolvers_list(const cloud::CloudClient& cloud) {
    BRV_TRY(auto records,
            cloud::with_session_retry(cloud, [&](const std::string& t) { return list_resolvers(cloud, t); }));
    std::vector<ResolverRowDto> rows;
    for (const auto& r : records) rows.push_back(resolver_row(r));
    sort_resolver_rows(rows);
    return rows;
}

Status resolvers_delete(const cloud::CloudClient& cloud, int64_t id) {
    if (id < 1) return fail("Invalid resolver id");
    return cloud::with_session_retry(cloud, [&](const std::string& t) { return delete_resolver(cloud, t, id); });
}

namespace {

// The key stored with the record the request changes: the first present of "api_key",
// "credential", "apiKey" decides.
Result<std::string> stored_key(const cloud::CloudClient& cloud, int64_t id) {
    BRV_TRY(auto records,
            cloud::with_session_retry(cloud, [&](const std::string& t) { return list_resolvers(cloud, t); }));
    for (const auto& r : records) {
        if (!r.is_object() || as_int64(member(r, "id")) != id) continue;
        const json* key = first_member(r, {"api_key", "credential", "apiKey"});
        const std::string* text = as_string(key);
        if (!text || text->empty()) return fail("Existing resolver has no api_key on server");
        return *text;
    }
    return fail("Resolver id=" + std::to_string(id) + " not found");
}

// The credential a new key is stored as: PikPak's refresh token, or the key once its provider
// took it (unless the check is skipped).
Result<std::string> credential_for_key(const cloud::CloudClient& cloud, const std::string& provider,
                                       const std::string& key, bool skip_validate) {
    if (provider == "pikpak") {
        PikPakAuth auth = pikpak_auth();
        if (auth.take_refresh_token)
            if (auto remembered = auth.take_refresh_token(key)) return *remembered;
        if (!auth.sign_in) return fail("PikPak sign-in is not available");
        BRV_TRY(PikPakTokens tokens, auth.sign_in(*cloud.http, key));
        return tokens.refresh_token;
    }
    if (skip_validate) return key;
    ResolverValidateResult checked = check_resolver_key(*cloud.http, provider, key);
    if (!checked.ok) return fail(checked.error.value_or("Validate failed"));
    return key;
}

}  // namespace

Result<ResolverRowDto> resolvers_upsert(const cloud::CloudClient& cloud, const ResolverUpsertRequest& request) {
    BRV_TRY(std::string provider, normalize_resolver_provider(request.name));
    std::string key = trimmed(request.credential.value_or(""));
    std::optional<int64_t> id = request.id && *request.id >= 1 ? request.id : std::nullopt;
    std::string credential;
    if (key.empty()) {
        if (!id) return fail("New resolver requires an API key");
        BRV_TRY(credential, stored_key(cloud, *id));
    } else {
        BRV_TRY(std::string checked, check_resolver_key_text(key));
        BRV_TRY(credential, credential_for_key(cloud, provider, checked, request.skip_validate));
    }

    json record = resolver_record_body(provider, credential, request.active, request.add_to_cloud, id);
    auto attempt = addons::cloud_post_attempt(cloud, record, save_resolver);
    auto saved = cloud::with_session_retry(cloud, attempt);
    // A refusal may quote the record back: neither the typed key nor the stored credential
    // may reach the text.
    if (!saved) return fail(mask_key(mask_key(saved.error(), credential), key));
    if (saved->is_object()) return resolver_row(*saved);

    BRV_TRY(auto records,
            cloud::with_session_retry(cloud, [&](const std::string& t) { return list_resolvers(cloud, t); }));
    if (records.empty()) return fail("Saved but resolver not found in list");
    for (const auto& r : records) {
        const std::string* name = as_string(member(r, "name"));
        if (r.is_object() && name && ascii_lower(*name) == provider) return resolver_row(r);
    }
    return resolver_row(records.back());
}

}  // namespace brivanta::addons
