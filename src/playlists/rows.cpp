#include "playlists/rows.h"

#include <algorithm>

#include "iptv/catalog.h"
#include "iptv/cloud_playlists.h"
#include "iptv/local_playlists.h"
#include "playlists/local_index.h"

namespace brivanta::playlists {

ordered_json row_to_json(const PlaylistRow& row) {
    ordered_json out = ordered_json::object();
    out["id"] = row.id;
    out["name"] = row.name;
    out["playlistType"] = row.playlist_type;
    out["isActive"] = row.is_active;
    out["enabledAsMediaSource"] = row.enabled_as_media_source;
    out["isPrimaryLiveTv"] = row.is_primary_live_tv;
    out["catalogCached"] = row.catalog_cached;
    return out;
}

ordered_json rows_to_json(const std::vector<PlaylistRow>& rows) {
    ordered_json out = ordered_json::array();
    for (const auto& row : rows) out.push_back(row_to_json(row));
    return out;
}

PlaylistRow row_from_record(const iptv::PlaylistRecord& record) {
    PlaylistRow row;
    row.name = "Playlist";
    row.playlist_type = iptv::normalize_playlist_type(record);
    if (!record.is_object()) return row;
    if (auto it = record.find("xcapi_id"); it != record.end() && it->is_number_integer()) {
        // A value past the signed range is stored unsigned and does not count.
        if (it->is_number_unsigned() ? it->get<uint64_t>() <= uint64_t(INT64_MAX) : true) row.id = it->get<int64_t>();
    }
    for (const char* key : {"name_collection", "collection_name", "name"}) {
        auto it = record.find(key);
        if (it == record.end()) continue;
        if (it->is_string()) row.name = it->get<std::string>();
        break;
    }
    auto flag = [&](const char* key) {
        auto it = record.find(key);
        return it != record.end() && iptv::json_truthy(*it);
    };
    row.is_active = flag("is_active");
    row.enabled_as_media_source = flag("enabled_as_media_source");
    row.is_primary_live_tv = flag("is_primary_live_tv");
    return row;
}

Result<std::vector<PlaylistRow>> list_playlist_rows(const cloud::CloudClient& cloud) {
    BRV_TRY(auto records, iptv::fetch_account_playlists(cloud));
    std::vector<PlaylistRow> rows;
    for (const auto& record : records) {
        PlaylistRow row = row_from_record(record);
        // From the catalogues' indexes: a listing never reads a whole catalogue.
        row.catalog_cached = iptv::has_saved_catalog(row.id, "movie") || iptv::has_saved_catalog(row.id, "series");
        rows.push_back(std::move(row));
    }
    // A damaged local index leaves its rows out; the account's rows are still listed.
    for (const auto& l : iptv::load_local_playlist_index()) {
        PlaylistRow row{l.id, l.name, "m3u_local", l.is_active, l.enabled_as_media_source, l.is_primary_live_tv, false};
        row.catalog_cached = iptv::read_local_playlist_file(l.id).ok();
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(), iptv::compare_playlist_rows);
    return rows;
}

}  // namespace brivanta::playlists
