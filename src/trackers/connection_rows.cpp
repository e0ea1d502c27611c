#include "trackers/connection_rows.h"

#include <optional>

#include "cloud/endpoints.h"
#include "cloud/envelope.h"
#include "cloud/request.h"
#include "cloud/session.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "net/http_status.h"
#include "trackers/connections.h"
#include "trackers/credentials.h"
#include "trackers/queue.h"
#include "trackers/tracker_sync.h"

namespace brivanta::trackers {

ordered_json to_json(const MetadataConnectionDto& dto) {
    ordered_json o;
    o["id"] = dto.id;
    o["name"] = dto.name;
    o["isActive"] = dto.is_active;
    o["hasToken"] = dto.has_token;
    return o;
}

ordered_json to_json(const std::vector<MetadataConnectionDto>& list) {
    ordered_json a = ordered_json::array();
    for (const auto& dto : list) a.push_back(to_json(dto));
    return a;
}

MetadataConnectionDto metadata_connection_row(const json& row) {
    MetadataConnectionDto dto;
    dto.name = "unknown";
    if (!row.is_object()) return dto;
    dto.id = parse_metadata_row(row).id;
    if (const std::string* name = as_string(member(row, "name"))) dto.name = *name;
    dto.is_active = row_is_active(row);
    for (const char* key : {"api_key", "apikey", "access_token", "token", "refresh_token", "refreshToken"})
        if (const std::string* text = as_string(member(row, key)); text && !trim_space(*text).empty()) {
            dto.has_token = true;
            break;
        }
    return dto;
}

std::vector<MetadataConnectionDto> metadata_connection_rows(const std::vector<json>& rows) {
    std::vector<MetadataConnectionDto> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(metadata_connection_row(row));
    return out;
}

Result<std::vector<MetadataConnectionDto>> delete_metadata_row(const cloud::CloudClient& cloud,
                                                               const std::string& access_token, int64_t id) {
    BRV_TRY(cloud::Headers headers, cloud::cloud_headers(access_token, false));
    BRV_TRY(net::HttpResponse response,
            cloud::send_cloud(cloud, "DELETE", cloud::endpoints().cloud_account + "/metadatas/" + std::to_string(id),
                              std::move(headers)));
    std::string body = cloud::response_text(response);
    if (response.status >= 200 && response.status <= 299) {
        auto envelope = cloud::parse_envelope(body);
        if (envelope && !envelope->success) {
            std::string text = sanitize_metadata_error(envelope->message);
            cloud::note_cloud_refusal(0, text);
            return fail(text);
        }
    } else {
        std::string text = "HTTP " + net::http_status_text(response.status) + ": " + metadata_error_text(body);
        cloud::note_cloud_refusal(response.status, text);
        bool refused = cloud::is_token_refusal(response.status, text);
        return fail(refused ? ErrorKind::CloudAuth : ErrorKind::HttpStatus, text, response.status);
    }
    BRV_TRY(auto rows, list_metadatas(cloud, access_token));
    return metadata_connection_rows(rows);
}

Result<std::vector<MetadataConnectionDto>> metadata_delete(const cloud::CloudClient& cloud, int64_t id) {
    if (id < 1) return fail(std::string(kConnectionNotFound));

    // Best effort: which tracker the row names, for the cursor.
    std::optional<std::string> provider;
    auto listed = cloud::with_session_retry(
        cloud, [&](const std::string& token) { return list_metadatas(cloud, token); });
    if (listed)
        for (const auto& row : *listed) {
            MetadataRow parsed = parse_metadata_row(row);
            if (parsed.id == id) {
                provider = normalize_provider(parsed.name);
                break;
            }
        }

    BRV_TRY(auto remaining, cloud::with_session_retry(cloud, [&](const std::string& token) {
                return delete_metadata_row(cloud, token, id);
            }));

    if (provider) {
        auto profile = cloud::require_profile_id();
        auto path = tracker_sync_file_path();
        if (profile && path) {
            // A file that cannot be read is left as it is, never written over.
            (void)change_sync_file(*path, [&](SyncFile& file) {
                ProfileSync& entry = file.profiles[*profile];
                if (*provider == kTrakt) entry.trakt.reset();
                if (*provider == kSimkl) entry.simkl.reset();
                return true;
            });
        }
        trackers::reset_tracker_sync();
    }
    return remaining;
}

}  // namespace brivanta::trackers
