#include "trackers/activation.h"

#include "cloud/session.h"
#include "core/result.h"
#include "trackers/credentials.h"
#include "trackers/pull.h"
#include "trackers/push.h"
#include "trackers/tracker_sync.h"

namespace brivanta::trackers {

namespace {

Result<std::vector<MetadataConnectionDto>> listed_rows(const cloud::CloudClient& cloud, const std::string& token) {
    BRV_TRY(auto rows, list_metadatas(cloud, token));
    return metadata_connection_rows(rows);
}

}  // namespace

bool same_provider(std::string_view a, std::string_view b) { return normalize_provider(a) == normalize_provider(b); }

Result<std::vector<MetadataConnectionDto>> activate_tracker_connection(const cloud::CloudClient& cloud,
                                                                       const std::string& session_token,
                                                                       const std::string& provider,
                                                                       const std::string& access_token,
                                                                       const std::string& refresh_token) {
    BRV_TRY(auto rows, list_metadatas(cloud, session_token));
    int64_t id = 0;
    for (const auto& row : rows) {
        MetadataRow parsed = parse_metadata_row(row);
        if (same_provider(parsed.name, provider)) {
            id = parsed.id;
            break;
        }
    }
    BRV_CHECK(save_metadata_row(cloud, session_token, id, provider, access_token, refresh_token, true));
    for (const auto& row : rows) {
        MetadataRow parsed = parse_metadata_row(row);
        if (!parsed.is_active || same_provider(parsed.name, provider)) continue;
        BRV_CHECK(save_metadata_row(cloud, session_token, parsed.id, parsed.name, parsed.token, parsed.refresh_token,
                                    false));
    }
    return listed_rows(cloud, session_token);
}

Result<std::vector<MetadataConnectionDto>> deactivate_tracker_connection(const cloud::CloudClient& cloud,
                                                                         const std::string& session_token,
                                                                         const MetadataRow& row) {
    BRV_CHECK(save_metadata_row(cloud, session_token, row.id, row.name, row.token, row.refresh_token, false));
    return listed_rows(cloud, session_token);
}

Status run_activation_sync(const cloud::CloudClient& cloud, const std::string& provider,
                           const std::string& access_token, const std::string& client_id) {
    BRV_TRY(std::string profile, cloud::require_profile_id());
    uint64_t generation = trackers::take_tracker_sync(profile);
    auto pulled = sync_tracker_library(cloud, provider, access_token, client_id, profile, generation);
    trackers::finish_tracker_sync(generation);
    if (!pulled) return fail(pulled.error());
    start_push_task(cloud);
    return {};
}

Result<std::vector<MetadataConnectionDto>> metadata_set_active(const cloud::CloudClient& cloud, int64_t id,
                                                               bool active) {
    if (id <= 0) return fail(std::string(kConnectionNotFound));
    TrackerAppCredentials credentials = tracker_app_credentials();
    BRV_TRY(auto session_token, cloud::require_access_token());
    (void)session_token;
    BRV_TRY(auto rows, cloud::with_session_retry(
                           cloud, [&](const std::string& token) { return list_metadatas(cloud, token); }));
    std::optional<MetadataRow> found;
    for (const auto& row : rows) {
        MetadataRow parsed = parse_metadata_row(row);
        if (parsed.id == id) {
            found = parsed;
            break;
        }
    }
    if (!found) return fail(std::string(kConnectionNotFound));
    std::string provider = normalize_provider(found->name);
    std::string access = found->token;
    std::string refresh = found->refresh_token;

    if (!active) {
        trackers::reset_tracker_sync();
        clear_pending_tracker_actions();
        return cloud::with_session_retry(
            cloud, [&](const std::string& token) { return deactivate_tracker_connection(cloud, token, *found); });
    }

    BRV_CHECK(require_tracker_credentials(provider, credentials));
    if (provider == kTrakt && access.empty() && !refresh.empty()) {
        BRV_TRY(auto renewed, refresh_trakt_token(cloud, credentials.trakt_client_id, credentials.trakt_client_secret,
                                                  refresh, found->id));
        access = renewed.first;
        refresh = renewed.second;
    }
    if (access.empty()) return fail(std::string(kNoConnectionToken));
    BRV_TRY(auto listed, cloud::with_session_retry(cloud, [&](const std::string& token) {
                return activate_tracker_connection(cloud, token, provider, access, refresh);
            }));
    if (!run_activation_sync(cloud, provider, access, tracker_client_id(provider, credentials)))
        return fail(std::string(kEnabledSyncUnfinished));
    return listed;
}

}  // namespace brivanta::trackers
