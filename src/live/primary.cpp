/*
 * Asks the account first and turns to the device index only when that request succeeded without
 * yielding a source. A failed request or a refused envelope returns as an error, so a device
 * playlist never stands in for an account that could not be read. Both lookups take the first
 * match in list order and report no match as an empty optional inside a success.
 */
#include "live/primary.h"

#include "cloud/endpoints.h"
#include "cloud/envelope.h"
#include "cloud/request.h"
#include "iptv/local_playlists.h"

namespace brivanta::live {

Result<std::optional<iptv::PlaylistSource>> fetch_primary_playlist_record(const cloud::CloudClient& cloud,
                                                                          const std::string& access_token) {
    BRV_TRY(cloud::Headers headers, cloud::cloud_headers(access_token, false));
    BRV_TRY(net::HttpResponse response,
            cloud::send_cloud(cloud, "GET", cloud::endpoints().cloud_account + "/playlists", std::move(headers)));
    std::string text = cloud::response_text(response);
    if (response.status < 200 || response.status > 299)
        return fail("playlists " + cloud::cloud_status_error(response.status, text, 200));
    auto envelope = cloud::parse_envelope(text);
    if (!envelope) return fail("Bad envelope: " + envelope.error());
    if (!envelope->success) return fail(cloud::cloud_refusal_text(*envelope, ""));
    if (envelope->data && envelope->data->is_array())
        for (const auto& record : *envelope->data) {
            if (!record.is_object()) continue;
            if (!iptv::json_truthy(record.value("is_active", json())) ||
                !iptv::json_truthy(record.value("is_primary_live_tv", json())))
                continue;
            // A marked record that gives no source does not end the search; a later marked one can
            // still be chosen.
            if (auto source = iptv::playlist_source_from_record(record)) return std::optional(*source);
        }
    // Also reached when the envelope has no data or its data is not an array. This empty success
    // is what lets load_primary_live_playlist go on to the device index.
    return std::optional<iptv::PlaylistSource>();
}

Result<std::optional<iptv::PlaylistSource>> load_primary_live_playlist(const cloud::CloudClient& cloud,
                                                                       const std::string& access_token) {
    BRV_TRY(auto account, fetch_primary_playlist_record(cloud, access_token));
    if (account) return account;
    for (const auto& row : iptv::load_local_playlist_index()) {
        if (!row.is_active || !row.is_primary_live_tv) continue;
        iptv::PlaylistSource source;
        source.name = row.name;
        source.playlist_type = "m3u_local";
        source.id = row.id;
        source.is_primary_live_tv = true;
        return std::optional(source);
    }
    return std::optional<iptv::PlaylistSource>();
}

}  // namespace brivanta::live
