// Playlist roles: the one Primary Live TV playlist and at most two Media Sources, for account
// playlists (written to the cloud service with PUT "{account}/playlists/{id}/media") and
// device-local ones (the local index). `apply_playlist_roles` resolves a role request, demotes
// what it must, writes the target's roles and sends "live-primary-changed" {playlistId,
// reason: "primary"} when the target is Primary; `enforce_media_source_limit` turns Media
// Sources off after a playlist was added until at most two remain. Also the account
// playlist's deletion. Steps run one after the other without rollback.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "cloud/client.h"
#include "core/json.h"
#include "core/result.h"
#include "iptv/records.h"
#include "playlists/rows.h"

namespace brivanta::playlists {

struct PlaylistRolesRequest {
    int64_t id = 0;
    std::optional<bool> is_primary_live_tv;
    std::optional<bool> enabled_as_media_source;
    std::optional<int64_t> replace_media_source_id;
};

// {"enabled_as_media_source": source, "is_primary_live_tv": primary}.
json playlist_roles_body(bool primary, bool source);

// One write of an account playlist's roles with `token` (no renewal).
Status put_playlist_roles(const cloud::CloudClient& cloud, const std::string& token, int64_t id, const json& body);
// The same under the one-renewal rule of the stored session.
Status put_playlist_roles_renewing(const cloud::CloudClient& cloud, int64_t id, const json& body);

// Sends "live-primary-changed" for `id`.
void emit_live_primary_changed(int64_t id);

// The playlists whose saved catalogues the current user may see: the device-local playlists
// that are Primary Live TV or an active Media Source, and when signed in the account's own
// (as last listed, iptv/account_catalogs.h). Only when nothing is kept for the signed-in
// account is its list fetched once through `cloud` (none: not fetched); a failed fetch gives
// no account playlist, so another account's titles never show.
std::vector<int64_t> own_catalog_playlists(const cloud::CloudClient* cloud);

Result<std::vector<PlaylistRow>> apply_playlist_roles(const cloud::CloudClient& cloud, const PlaylistRolesRequest& request);

Status enforce_media_source_limit(const cloud::CloudClient& cloud, int64_t kept_id);

// DELETE "{account}/playlists/{id}" under the one-renewal rule; a negative id removes the
// local playlist. A deleted playlist's content goes with it (import::forget_playlist_content),
// and a deleted account playlist leaves the account's kept catalogue playlists.
Status delete_playlist(const cloud::CloudClient& cloud, int64_t id);

}  // namespace brivanta::playlists
