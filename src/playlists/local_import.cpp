/*
 * Turns a chosen M3U file into a stored local playlist. import_local_playlist fetches the
 * account's records, asks for the file, reads and parses it, and only then takes the index lock to
 * pick an id, write the copy and save the row. The account's Primary marks come off after that,
 * with the lock released, and a failure there removes the new row again. The copy on disk is
 * rebuilt from the parsed entries, so skipped lines of the chosen file are not kept.
 */
#include "playlists/local_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "cloud/session.h"
#include "core/files.h"
#include "core/text.h"
#include "import/import_jobs.h"
#include "iptv/cloud_playlists.h"
#include "playlists/file_picker.h"
#include "playlists/local_index.h"
#include "playlists/manage.h"
#include "playlists/roles.h"

namespace brivanta::playlists {
namespace fs = std::filesystem;

namespace {

// 32 * 1024 * 1024 bytes; a file of exactly this size is still accepted.
constexpr size_t kMaxFileBytes = 33554432;

// A line feed inside a title would split the "#EXTINF" line, and the rest would be read as a line
// of its own.
std::string without_line_feeds(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// A record that is not an object, or lacks the key, counts as false.
bool truthy(const iptv::PlaylistRecord& record, const char* key) {
    if (!record.is_object()) return false;
    auto it = record.find(key);
    return it != record.end() && iptv::json_truthy(*it);
}

}  // namespace

ordered_json to_json(const LocalImportResult& r) {
    ordered_json out = ordered_json::object();
    out["ok"] = r.ok;
    out["id"] = value_or_null(r.id);
    out["name"] = value_or_null(r.name);
    out["playlistType"] = value_or_null(r.playlist_type);
    out["entryCount"] = r.entry_count;
    out["dropped"] = r.dropped;
    out["error"] = value_or_null(r.error);
    return out;
}

std::string local_m3u_text(const std::vector<iptv::M3uEntry>& entries) {
    std::string out = "#EXTM3U\n";
    for (const auto& e : entries) {
        if (!e.group.empty()) {
            std::string group(e.group);
            // A quote inside the group name would end the group-title value early.
            std::erase(group, '"');
            out += "#EXTINF:-1 group-title=\"" + group + "\"," + without_line_feeds(std::string(e.title)) + "\n";
        } else {
            out += "#EXTINF:-1," + without_line_feeds(std::string(e.title)) + "\n";
        }
        out += e.url;
        out += '\n';
    }
    return out;
}

Result<std::string> read_chosen_playlist(const fs::path& path) {
    std::string file = path.filename().string();
    size_t dot = file.rfind('.');
    // A name such as ".m3u" has its only dot at position 0 and so has no extension; "List.M3U8"
    // gives "m3u8".
    std::string ext = dot == std::string::npos || dot == 0 ? "" : ascii_lower(file.substr(dot + 1));
    if (std::find(kPlaylistExtensions.begin(), kPlaylistExtensions.end(), ext) == kPlaylistExtensions.end())
        return fail("Choose a .m3u or .m3u8 file");
    // Opened without blocking and checked on the open descriptor: a FIFO, a device or a link
    // to one is refused before anything is read, and the file cannot be swapped in between.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fail(std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first, because close may overwrite errno.
        int err = errno;
        ::close(fd);
        return fail(std::strerror(err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("Playlist file is not a regular file");
    }
    if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) {
        ::close(fd);
        return fail("Playlist file is larger than 32 MB");
    }
    // Never more than the cap plus one byte, whatever the file grows to meanwhile.
    std::string text;
    // The spare byte tells a full file from one that is too long: 33554432 bytes read passes,
    // 33554433 fails below.
    text.resize(kMaxFileBytes + 1);
    size_t have = 0;
    while (have < text.size()) {
        ssize_t n = ::read(fd, text.data() + have, text.size() - have);
        // A read interrupted by a signal has taken nothing, so it is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return fail(std::string("Could not read file: ") + std::strerror(err));
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    ::close(fd);
    if (have > kMaxFileBytes) return fail("Playlist file is larger than 32 MB");
    text.resize(have);
    text.shrink_to_fit();
    if (!is_valid_utf8(text)) return fail("Could not read file: stream did not contain valid UTF-8");
    return text;
}

Result<LocalImportResult> import_local_playlist(const cloud::CloudClient& cloud, const LocalImportRequest& request) {
    BRV_TRY(auto records, iptv::fetch_account_playlists(cloud));
    if (!request.make_primary) {
        // Counted before the dialog opens, so nobody picks a file that would then be refused.
        // Account and local playlists count together: one active source of each kind makes 2 and
        // stops the import. With make_primary set this count is skipped, and the limit is left to
        // enforce_media_source_limit at the end.
        size_t sources = 0;
        for (const auto& r : records)
            sources += iptv::playlist_record_id(r) >= 1 && truthy(r, "enabled_as_media_source") && truthy(r, "is_active");
        BRV_TRY(auto local, read_local_index());
        for (const auto& l : local) sources += l.is_active && l.enabled_as_media_source;
        if (sources >= 2) return fail("Disable a Media Source first");
    }
    BRV_TRY(std::optional<fs::path> chosen, pick_m3u_playlist_file());
    // A cancelled dialog is an ordinary result with ok false, not a failure of the call.
    if (!chosen) {
        LocalImportResult none;
        none.error = "No file selected";
        return none;
    }
    BRV_TRY(std::string text, read_chosen_playlist(*chosen));
    BRV_CHECK(check_m3u_text(text));
    BRV_TRY(iptv::ParsedM3u parsed, iptv::parse_m3u(std::move(text)));
    if (parsed.entries.empty())
        return fail("No http or https entries in this file (" + std::to_string(parsed.skipped) + " lines skipped)");

    std::string name(trim_space(request.name.value_or("")));
    // A missing or blank name falls back to the file's: "News.m3u" becomes "News". A stem that is
    // not valid UTF-8 is replaced by "Playlist".
    if (name.empty()) {
        std::string stem = chosen->stem().string();
        name = !stem.empty() && is_valid_utf8(stem) ? stem : "Playlist";
    }
    LocalPlaylistRow row;
    {
        // One lock from choosing the id to saving the row, so two imports get distinct ids.
        std::lock_guard<std::mutex> hold(local_index_lock());
        // Read afresh under the lock, since the index may have changed while the dialog was open.
        BRV_TRY(auto rows, read_local_index());
        int64_t id = -1;
        if (!rows.empty()) {
            // New ids go one below the smallest: rows -1 and -3 give -4, and the gap at -2 stays
            // unused. A smallest id of 1 or more would not lead to a negative id, and INT64_MIN
            // minus 1 would overflow, so both are refused.
            int64_t smallest = std::min_element(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.id < b.id; })->id;
            if (smallest >= 1 || smallest == INT64_MIN) return fail("Could not assign a local playlist id");
            id = smallest - 1;
        }
        BRV_TRY(fs::path file, iptv::local_playlist_file_path(id));
        // An id freed by a deleted playlist starts without anything saved under it.
        import::forget_playlist_content(id);
        // The copy is written before the index, so a saved row has its file from the start.
        BRV_CHECK(write_file_atomic(file, local_m3u_text(parsed.entries)));
        if (request.make_primary)
            for (auto& r : rows) r.is_primary_live_tv = false;
        row = LocalPlaylistRow{id, name, static_cast<uint32_t>(parsed.entries.size()), parsed.skipped, true, true,
                               request.make_primary};
        rows.push_back(row);
        BRV_CHECK(save_local_playlist_index(rows));
    }
    // The index lock must be free from here on: the calls below may wait on the network, and
    // remove_local_playlist locks the same mutex, which is not recursive.
    LocalImportResult result{true, row.id, row.name, "m3u_local", row.entry_count, row.dropped, std::nullopt};
    if (request.make_primary) {
        for (const auto& r : records) {
            int64_t rid = iptv::playlist_record_id(r);
            if (rid < 1 || !truthy(r, "is_primary_live_tv")) continue;
            // Only the Primary role is taken away; the record keeps its Media Source flag as
            // fetched.
            auto demoted = put_playlist_roles_renewing(cloud, rid, playlist_roles_body(false, truthy(r, "enabled_as_media_source")));
            if (!demoted) {
                (void)remove_local_playlist(row.id);
                return fail("Could not demote the current Primary: " + demoted.error());
            }
        }
        // Reached only after each Primary record of the account was demoted, so the event never
        // announces an import that was taken back.
        emit_live_primary_changed(row.id);
    }
    BRV_CHECK(enforce_media_source_limit(cloud, row.id));
    return result;
}

}  // namespace brivanta::playlists
