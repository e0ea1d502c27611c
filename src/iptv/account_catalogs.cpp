/*
 * Reduces fetched playlist records to the ids that serve as catalogue and keeps them, tagged with
 * their account, in one small JSON file. A fetch replaces the record, a deletion takes one id out,
 * and a read gives the ids back only to the same account. Failures are not reported: a reader just
 * gets none.
 */
#include "iptv/account_catalogs.h"

#include "iptv/cache.h"

namespace brivanta::iptv {

namespace {

Result<std::filesystem::path> record_path() {
    BRV_TRY(auto dir, playlist_cache_dir());
    return dir / "catalog_playlists.json";
}

bool truthy(const PlaylistRecord& record, const char* key) {
    if (!record.is_object()) return false;
    auto it = record.find(key);
    return it != record.end() && json_truthy(*it);
}

}  // namespace

std::vector<int64_t> catalog_playlist_ids(const std::vector<PlaylistRecord>& records) {
    std::vector<int64_t> ids;
    for (const auto& r : records) {
        int64_t id = playlist_record_id(r);
        if (id < 1) continue;
        // A primary playlist counts even when inactive. A media source needs a truthy "is_active"
        // as well, so a record without that key is left out.
        if (truthy(r, "is_primary_live_tv") || (truthy(r, "enabled_as_media_source") && truthy(r, "is_active")))
            ids.push_back(id);
    }
    return ids;
}

void remember_account_catalogs(const std::string& account, const std::vector<PlaylistRecord>& records) {
    auto path = record_path();
    if (!path) return;
    std::string text = json{{"account", account}, {"playlists", catalog_playlist_ids(records)}}.dump();
    // The same account with the same ids in the same order gives the same text, so an unchanged
    // list costs a read and no write.
    if (read_cache_file(*path) == text) return;
    (void)write_cache_file(*path, text);
}

void forget_catalog_playlist(int64_t playlist_id) {
    auto path = record_path();
    if (!path) return;
    auto text = read_cache_file(*path);
    if (!text) return;
    json record = json::parse(*text, nullptr, false);
    // Also covers text that does not parse, since a discarded value is not an object.
    if (!record.is_object()) return;
    auto list = record.find("playlists");
    if (list == record.end() || !list->is_array()) return;
    size_t before = list->size();
    // Drops each occurrence of the id and carries other elements over as they are, integers or
    // not.
    json kept = json::array();
    for (const auto& id : *list)
        if (!(id.is_number_integer() && id.get<int64_t>() == playlist_id)) kept.push_back(id);
    if (kept.size() == before) return;
    *list = std::move(kept);
    (void)write_cache_file(*path, record.dump());
}

std::optional<std::vector<int64_t>> remembered_account_catalogs(const std::string& account) {
    auto path = record_path();
    if (!path) return std::nullopt;
    auto text = read_cache_file(*path);
    if (!text) return std::nullopt;
    json record = json::parse(*text, nullptr, false);
    if (!record.is_object()) return std::nullopt;
    auto owner = record.find("account");
    auto list = record.find("playlists");
    if (owner == record.end() || !owner->is_string() || owner->get<std::string>() != account) return std::nullopt;
    if (list == record.end() || !list->is_array()) return std::nullopt;
    std::vector<int64_t> ids;
    for (const auto& id : *list) {
        // One unusable element voids the whole record, so a shortened catalogue is not taken for
        // the full one.
        if (!id.is_number_integer()) return std::nullopt;
        ids.push_back(id.get<int64_t>());
    }
    // May be empty: the account then has no catalogue playlists, which differs from having no
    // record.
    return ids;
}

}  // namespace brivanta::iptv
