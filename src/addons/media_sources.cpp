#include "addons/media_sources.h"

#include "core/result.h"
#include "addons/resolvers.h"
#include "addons/addons.h"
#include "cloud/endpoints.h"
#include "cloud/session.h"
#include "store/vault.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "net/url.h"

namespace brivanta::addons {

namespace {

constexpr size_t kListBudget = 200;
constexpr size_t kPillarErrorBytes = 160;

bool decimal_digits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

template <typename Count>
MediaSourcePillar pillar(std::string id, Count count) {
    MediaSourcePillar p;
    p.id = std::move(id);
    Result<size_t> n = count();
    if (n) {
        p.ok = true;
        p.count = static_cast<uint32_t>(*n);
    } else {
        p.error = cut_text(n.error(), kPillarErrorBytes);
    }
    return p;
}

template <typename List>
Result<size_t> counted(const cloud::CloudClient& cloud, List list) {
    BRV_TRY(auto rows, cloud::with_session_retry(cloud, [&](const std::string& t) { return list(cloud, t); }));
    return rows.size();
}

}  // namespace

Result<std::vector<json>> list_metadatas(const cloud::CloudClient& cloud, const std::string& token) {
    return addons::list_cloud_rows(cloud, token, net::fill_url("{}/metadatas", cloud::endpoints().cloud_account),
                                  kListBudget);
}

Result<std::vector<json>> list_cloud_playlists(const cloud::CloudClient& cloud, const std::string& token) {
    return addons::list_cloud_rows(cloud, token, net::fill_url("{}/playlists", cloud::endpoints().cloud_account),
                                  kListBudget);
}

ordered_json to_json(const MetadataConnectionDto& row) {
    ordered_json out;
    out["id"] = row.id;
    out["name"] = row.name;
    out["isActive"] = row.is_active;
    out["hasToken"] = row.has_token;
    return out;
}

MetadataConnectionDto metadata_connection_row(const json& row) {
    MetadataConnectionDto d;
    const json* id = member(row, "id");
    if (auto n = as_int64(id)) d.id = *n;
    else if (const std::string* s = as_string(id); s && decimal_digits(*s))
        d.id = parse_decimal_i64(*s).value_or(0);
    const std::string* name = as_string(member(row, "name"));
    d.name = name ? *name : "unknown";
    const json* active = first_member(row, {"is_active", "isActive", "active"});
    d.is_active = active && active->is_boolean() && active->get<bool>();
    for (const char* key : {"api_key", "apikey", "access_token", "token", "refresh_token", "refreshToken"})
        if (const std::string* s = as_string(member(row, key)); s && !trim_space(to_valid_utf8(*s)).empty())
            d.has_token = true;
    return d;
}

ordered_json to_json(const MediaSourcesSmokeResult& r) {
    ordered_json out;
    out["profileId"] = r.profile_id ? ordered_json(*r.profile_id) : ordered_json(nullptr);
    out["pillars"] = ordered_json::array();
    for (const auto& p : r.pillars) {
        ordered_json row;
        row["id"] = p.id;
        row["ok"] = p.ok;
        row["count"] = p.count;
        row["error"] = p.error ? ordered_json(*p.error) : ordered_json(nullptr);
        out["pillars"].push_back(std::move(row));
    }
    return out;
}

MediaSourcesSmokeResult media_sources_smoke(const cloud::CloudClient& cloud) {
    MediaSourcesSmokeResult r;
    if (auto session = store::load_session(); session && session->profile_id && !session->profile_id->empty())
        r.profile_id = *session->profile_id;
    r.pillars.push_back(pillar("resolvers", [&] { return counted(cloud, list_resolvers); }));
    r.pillars.push_back(pillar("playlists", [&] { return counted(cloud, list_cloud_playlists); }));
    r.pillars.push_back(pillar("addons", [&]() -> Result<size_t> {
        // Both lists count; one that cannot be read fails the check, as the other lists do.
        BRV_TRY(size_t account, counted(cloud, addons::list_account_thirdparties));
        BRV_TRY(size_t synced, counted(cloud, addons::list_sync_thirdparties));
        return account + synced;
    }));
    r.pillars.push_back(pillar("metadata", [&] { return counted(cloud, list_metadatas); }));
    return r;
}

Result<std::vector<MetadataConnectionDto>> metadatas_list(const cloud::CloudClient& cloud) {
    BRV_TRY(auto rows, cloud::with_session_retry(cloud, [&](const std::string& t) { return list_metadatas(cloud, t); }));
    std::vector<MetadataConnectionDto> out;
    for (const auto& r : rows) out.push_back(metadata_connection_row(r));
    return out;
}

}  // namespace brivanta::addons
