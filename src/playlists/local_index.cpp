/*
 * Reads, writes and edits the local playlist index as one whole file. Each edit takes the
 * process-wide lock, reads all rows, changes them in memory and replaces the file, so a damaged
 * index stops the edit before anything is written. read_local_index and save_local_playlist_index
 * do not lock by themselves: a caller that pairs them must hold local_index_lock throughout, and
 * must release it before calling one of the edits here, because the mutex is not recursive.
 */
#include "playlists/local_index.h"

#include <algorithm>
#include <filesystem>

#include "core/files.h"
#include "core/json.h"

namespace brivanta::playlists {
namespace fs = std::filesystem;

namespace {
constexpr const char* kDamaged = "Local playlist index is damaged";
}

std::mutex& local_index_lock() {
    static std::mutex lock;
    return lock;
}

Result<std::vector<LocalPlaylistRow>> read_local_index() {
    BRV_TRY(fs::path dir, iptv::local_playlists_dir());
    fs::path file = dir / "index.json";
    std::error_code ec;
    // Only a clear "not there" means an empty list. When the check itself fails, the code goes on
    // to the read, so an unreachable index is not mistaken for an empty one and overwritten.
    if (!fs::exists(file, ec) && !ec) return std::vector<LocalPlaylistRow>{};
    auto text = read_file(file);
    if (!text) return fail(kDamaged);
    auto rows = iptv::parse_local_playlist_index(*text);
    if (!rows) return fail(kDamaged);
    return std::move(*rows);
}

std::string local_index_text(const std::vector<LocalPlaylistRow>& rows) {
    if (rows.empty()) return "[]";
    std::string out = "[\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        const LocalPlaylistRow& r = rows[i];
        auto flag = [](bool b) { return b ? "true" : "false"; };
        out += "  {\n";
        out += "    \"id\": " + std::to_string(r.id) + ",\n";
        // dump adds the quotes and escapes; the replace handler swaps invalid UTF-8 for a
        // replacement character, where the default handler would throw.
        out += "    \"name\": " + ordered_json(r.name).dump(-1, ' ', false, json::error_handler_t::replace) + ",\n";
        out += "    \"entryCount\": " + std::to_string(r.entry_count) + ",\n";
        out += "    \"dropped\": " + std::to_string(r.dropped) + ",\n";
        out += std::string("    \"isActive\": ") + flag(r.is_active) + ",\n";
        out += std::string("    \"enabledAsMediaSource\": ") + flag(r.enabled_as_media_source) + ",\n";
        out += std::string("    \"isPrimaryLiveTv\": ") + flag(r.is_primary_live_tv) + "\n";
        // JSON allows no comma after the last row.
        out += i + 1 < rows.size() ? "  },\n" : "  }\n";
    }
    return out + "]";
}

Status save_local_playlist_index(const std::vector<LocalPlaylistRow>& rows) {
    BRV_TRY(fs::path dir, iptv::local_playlists_dir());
    // A crash in the middle of a write must never leave a half index behind.
    return write_file_atomic(dir / "index.json", local_index_text(rows));
}

Status remove_local_playlist(int64_t id) {
    std::lock_guard<std::mutex> hold(local_index_lock());
    BRV_TRY(std::vector<LocalPlaylistRow> rows, read_local_index());
    std::erase_if(rows, [&](const LocalPlaylistRow& r) { return r.id == id; });
    // The index goes first: if saving fails, the playlist keeps both its row and its file. An id
    // without a row still gets its file deleted.
    BRV_CHECK(save_local_playlist_index(rows));
    if (auto path = iptv::local_playlist_file_path(id)) {
        std::error_code ec;
        fs::remove(*path, ec);
    }
    return {};
}

Status clear_local_roles(int64_t id) {
    std::lock_guard<std::mutex> hold(local_index_lock());
    BRV_TRY(std::vector<LocalPlaylistRow> rows, read_local_index());
    auto it = std::find_if(rows.begin(), rows.end(), [&](const LocalPlaylistRow& r) { return r.id == id; });
    if (it == rows.end()) return {};
    it->enabled_as_media_source = false;
    it->is_primary_live_tv = false;
    return save_local_playlist_index(rows);
}

Status clear_local_primary() {
    std::lock_guard<std::mutex> hold(local_index_lock());
    BRV_TRY(std::vector<LocalPlaylistRow> rows, read_local_index());
    bool changed = false;
    for (auto& row : rows) {
        // Noted before the mark is cleared on the next line, which would otherwise hide that there
        // was one.
        changed = changed || row.is_primary_live_tv;
        row.is_primary_live_tv = false;
    }
    if (!changed) return {};
    return save_local_playlist_index(rows);
}

}  // namespace brivanta::playlists
