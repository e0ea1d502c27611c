// The playlists that serve an account as its on-demand catalogue (its Primary Live TV playlist
// and its active Media Sources) as the cloud service last listed them, kept for that account
// in "catalog_playlists.json" of the playlist cache folder: {"account": e-mail, "playlists":
// [ids]}. Every fetch of the account's playlist list writes it anew, so the movie and series
// screens show only the signed-in account's own catalogue without asking the service each time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "iptv/records.h"

namespace brivanta::iptv {

// The ids of the records that are Primary Live TV or an active Media Source, in list order.
std::vector<int64_t> catalog_playlist_ids(const std::vector<PlaylistRecord>& records);

// Replaces the kept record with `records`' catalogue playlists for `account`; a failed write
// only means the next reader asks the service again.
void remember_account_catalogs(const std::string& account, const std::vector<PlaylistRecord>& records);

// Takes a deleted playlist's id out of the kept record, so its catalogue is not shown before
// the next fetch of the list, also when a job still writes it; a failed write is passed over.
void forget_catalog_playlist(int64_t playlist_id);

// The kept ids when the record belongs to `account`; none when it is missing, unreadable or
// another account's.
std::optional<std::vector<int64_t>> remembered_account_catalogs(const std::string& account);

}  // namespace brivanta::iptv
