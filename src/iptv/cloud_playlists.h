// The account's playlist list from the cloud service: one GET of "{account base}/playlists"
// with the bearer headers, answered as the records in the service's order; and the same under
// the one-retry rule of the stored session (an authorisation refusal renews the session once).
#pragma once

#include <string>
#include <vector>

#include "cloud/client.h"
#include "iptv/records.h"
#include "core/result.h"

namespace brivanta::iptv {

// Fails with the HTTP client's text, "HTTP {status reason}: {body cut to 200 bytes}",
// "Bad envelope: {fault}" or the envelope's message; data that is not a list is an empty list.
Result<std::vector<iptv::PlaylistRecord>> fetch_cloud_playlists(const cloud::CloudClient& cloud,
                                                                 const std::string& access_token);

// The stored session's token, one fetch, and after an authorisation refusal one renewal and
// one more fetch ("Not signed in" without a session). A list fetched for the account that is
// still signed in is kept as its catalogue playlists (account_catalogs.h).
Result<std::vector<iptv::PlaylistRecord>> fetch_account_playlists(const cloud::CloudClient& cloud);

}  // namespace brivanta::iptv
