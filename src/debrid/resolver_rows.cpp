/*
 * Translates between the add-on subsystem's resolver records and the rows that the debrid flows
 * work with. Reading lists the records, drops the inactive ones and fills in defaults for absent
 * fields. Saving goes the other way and sends one record under the row's id.
 */
#include "debrid/resolver_rows.h"

#include "addons/resolvers.h"
#include "core/text.h"

namespace brivanta::debrid {

namespace {

std::string map_session_expired_error(std::string text) {
    std::string lower = ascii_lower(text);
    if (lower.find("401") != std::string::npos || lower.find("invalid access token") != std::string::npos)
        return std::string(kSessionRevoked);
    return text;
}

}  // namespace

Result<std::vector<ActiveResolver>> fetch_active_resolvers(const cloud::CloudClient& cloud,
                                                           const std::string& access_token) {
    auto rows = addons::list_resolvers(cloud, access_token);
    if (!rows) return fail(map_session_expired_error(rows.error()));
    std::vector<ActiveResolver> active;
    for (const auto& row : *rows) {
        addons::ResolverRecord record = addons::read_resolver_record(row);
        // Tested before the key, so an inactive row without a key is dropped and does not fail the
        // list.
        if (!record.is_active) continue;
        if (!record.api_key || record.api_key->empty()) return fail("Active resolver missing api_key");
        ActiveResolver r;
        r.name = record.name.value_or("unknown");
        r.api_key = *record.api_key;
        // A row without an id gets 0, which is below the ids that `save_pikpak_credential`
        // accepts.
        r.id = record.id.value_or(0);
        r.add_to_cloud = record.add_to_cloud;
        active.push_back(std::move(r));
    }
    // An empty list is a success here; `debrid_resolve` turns it into its own error.
    return active;
}

Status save_pikpak_credential(const cloud::CloudClient& cloud, const std::string& access_token,
                              const ActiveResolver& row, const std::string& credential) {
    json body = addons::resolver_record_body("pikpak", credential, true, row.add_to_cloud, row.id);
    auto saved = addons::save_resolver(cloud, access_token, body);
    if (!saved) return fail(saved.error());
    return {};
}

}  // namespace brivanta::debrid
