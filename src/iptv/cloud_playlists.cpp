/*
 * Fetches an account's playlists from the cloud and remembers them for the catalogue side. One
 * function makes the request with a given token and turns a bad status, an unreadable envelope or
 * a refusal into an error. The other obtains the token through with_session_retry and stores the
 * records under the owner's email.
 */
#include "iptv/cloud_playlists.h"

#include "dispatch/args.h"

#include "cloud/endpoints.h"
#include "cloud/envelope.h"
#include "cloud/request.h"
#include "cloud/session.h"
#include "iptv/account_catalogs.h"

namespace brivanta::iptv {

namespace {
constexpr size_t kPlaylistBodyBudget = 200;
}

Result<std::vector<iptv::PlaylistRecord>> fetch_cloud_playlists(const cloud::CloudClient& cloud,
                                                                 const std::string& access_token) {
    BRV_TRY(cloud::Headers headers, cloud::cloud_headers(access_token, false));
    BRV_TRY(net::HttpResponse response,
            cloud::send_cloud(cloud, "GET", cloud::endpoints().cloud_account + "/playlists", std::move(headers)));
    std::string text = cloud::response_text(response);
    if (response.status < 200 || response.status > 299)
        return fail(cloud::cloud_status_error(response.status, text, kPlaylistBodyBudget));
    auto envelope = cloud::parse_envelope(text);
    if (!envelope) return fail("Bad envelope: " + envelope.error());
    if (!envelope->success) return fail(cloud::cloud_refusal_text(*envelope, ""));
    std::vector<iptv::PlaylistRecord> records;
    // A successful envelope whose data is missing or not an array gives an empty list, not an
    // error.
    if (envelope->data && envelope->data->is_array())
        for (auto& record : *envelope->data) records.push_back(std::move(record));
    return records;
}

Result<std::vector<iptv::PlaylistRecord>> fetch_account_playlists(const cloud::CloudClient& cloud) {
    // Read before the request so that it can be compared with the owner afterwards; when they
    // differ, the records are still returned but not remembered.
    auto owner = cloud::session_owner();
    auto records =
        cloud::with_session_retry(cloud, [&](const std::string& token) { return fetch_cloud_playlists(cloud, token); });
    // Kept only while the same account is signed in, so a list fetched before a sign-out or
    // another sign-in is never taken for the next account's.
    if (records && owner && cloud::session_owner() == owner) remember_account_catalogs(owner->email, *records);
    return records;
}

}  // namespace brivanta::iptv
