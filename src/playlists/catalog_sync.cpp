/*
 * Reads or synchronises the catalogue behind one playlist id and answers with the row describing
 * it. The sign of the id picks the path: negative ids are looked up in the local index, others
 * among the account's Media Sources. M3U text is parsed only to prove that it is readable, and the
 * result is dropped.
 */
#include "playlists/catalog_sync.h"

#include <chrono>

#include "cloud/session.h"
#include "iptv/m3u.h"
#include "iptv/m3u_download.h"
#include "iptv/media_source_lookup.h"
#include "iptv/xtream.h"
#include "playlists/local_index.h"

namespace brivanta::playlists {

namespace {
constexpr std::chrono::seconds kSyncBudget{900};
}

Result<PlaylistRow> sync_playlist_catalog(const cloud::CloudClient& cloud, int64_t playlist_id) {
    // Returns before any cloud call, so a local playlist needs no session.
    if (playlist_id < 0) {
        BRV_TRY(auto rows, read_local_index());
        auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.id == playlist_id; });
        if (it == rows.end()) return fail("Local playlist id=" + std::to_string(playlist_id) + " not found");
        BRV_TRY(std::string text, iptv::read_local_playlist_file(playlist_id));
        BRV_CHECK(iptv::parse_m3u(std::move(text)));
        return PlaylistRow{playlist_id, it->name, "m3u_local", it->is_active, it->enabled_as_media_source,
                           it->is_primary_live_tv, true};
    }
    // An expired token is renewed once, as every other cloud call of the playlist screens does.
    BRV_TRY(auto sources, cloud::with_session_retry(cloud, [&](const std::string& token) {
                return iptv::fetch_media_source_playlists(cloud, token);
            }));
    auto source = std::find_if(sources.begin(), sources.end(), [&](const auto& s) { return s.id == playlist_id; });
    if (source == sources.end())
        return fail("Playlist is not an enabled Media Source \u2014 enable Media Source on this playlist first");
    PlaylistRow row{playlist_id, source->name, source->playlist_type, true, true, source->is_primary_live_tv, true};
    if (iptv::is_generic_m3u(source->playlist_type)) {
        BRV_TRY(std::string text, iptv::download_m3u(*cloud.http, source->base_url));
        BRV_CHECK(iptv::parse_m3u(std::move(text)));
        return row;
    }
    auto movies = iptv::sync_xtream_catalog(*cloud.http, *source, "movie", false,
                                             std::chrono::steady_clock::now() + kSyncBudget);
    // The deadline is taken anew after the movie run has returned, so a slow movie catalogue does
    // not shorten the series one, and both together may take 1800 seconds.
    auto series = iptv::sync_xtream_catalog(*cloud.http, *source, "series", false,
                                             std::chrono::steady_clock::now() + kSyncBudget);
    // One catalogue is enough for success, since a panel may offer only movies or only series.
    // With both failed, the error carries both reasons.
    if (!movies && !series) return fail("Catalog sync failed: " + movies.error() + "; " + series.error());
    return row;
}

}  // namespace brivanta::playlists
