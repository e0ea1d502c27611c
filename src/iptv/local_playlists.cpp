#include "iptv/local_playlists.h"

#include "dispatch/args.h"

#include "iptv/cache_json.h"
#include "core/files.h"
#include "core/notices.h"
#include "core/text.h"
#include "platform/folders.h"

namespace brivanta::iptv {
namespace fs = std::filesystem;
using namespace iptv::cache_json;

namespace {

bool read_u32(Element v, uint32_t& out) {
    uint64_t wide = 0;
    if (!read_u64(v, wide) || wide > 0xffffffffu) return false;
    out = static_cast<uint32_t>(wide);
    return true;
}

bool read_field(size_t key, Element v, LocalPlaylistRow& row) {
    switch (key) {
    case 0: return read_i64(v, row.id);
    case 1: return read_string(v, row.name);
    case 2: return read_u32(v, row.entry_count);
    case 3: return read_u32(v, row.dropped);
    case 4: return read_bool(v, row.is_active);
    case 5: return read_bool(v, row.enabled_as_media_source);
    default: return read_bool(v, row.is_primary_live_tv);
    }
}

bool read_row(Element value, LocalPlaylistRow& row) {
    simdjson::dom::array list;
    if (!value.get_array().get(list)) {
        if (list.size() != 7) return false;
        size_t key = 0;
        for (Element item : list)
            if (!read_field(key++, item, row)) return false;
        return true;
    }
    return read_record(value, {"id", "name", "entryCount", "dropped", "isActive", "enabledAsMediaSource", "isPrimaryLiveTv"},
                       0x7f, [&](size_t key, Element v) { return read_field(key, v, row); });
}

}  // namespace

Result<fs::path> local_playlists_dir() {
    fs::path dir = platform::app_data_dir() / "playlists" / "local";
    BRV_CHECK(ensure_dir(dir));
    return dir;
}

Result<fs::path> local_playlist_file_path(int64_t playlist_id) {
    BRV_TRY(fs::path dir, local_playlists_dir());
    // The name is built from the integer alone, so it cannot leave the folder.
    return dir / (std::to_string(playlist_id) + ".m3u");
}

std::optional<std::vector<LocalPlaylistRow>> parse_local_playlist_index(std::string_view text) {
    simdjson::dom::parser parser;
    Element root;
    if (!parse_document(text, parser, root)) return std::nullopt;
    simdjson::dom::array list;
    if (root.get_array().get(list)) return std::nullopt;
    std::vector<LocalPlaylistRow> rows;
    for (Element item : list) {
        LocalPlaylistRow row;
        if (!read_row(item, row)) return std::nullopt;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<LocalPlaylistRow> load_local_playlist_index() {
    auto dir = local_playlists_dir();
    if (!dir) return {};
    const fs::path file = *dir / "index.json";
    std::error_code ec;
    if (!fs::exists(file, ec) && !ec) return {};
    auto text = read_file(file);
    std::optional<std::vector<LocalPlaylistRow>> rows;
    if (text) rows = parse_local_playlist_index(*text);
    if (rows) return std::move(*rows);
    // Readers go on without the device's rows; the file stays as it is for the user to mend,
    // and only changes of the index refuse.
    notice_once("The device's playlist index " + file.string() +
                " is damaged: its playlists are left out, and changes to them are refused until it is mended");
    return {};
}

Result<std::string> read_local_playlist_file(int64_t playlist_id) {
    BRV_TRY(fs::path path, local_playlist_file_path(playlist_id));
    auto text = read_file(path);
    if (!text || !is_valid_utf8(*text)) return fail("Local playlist file is missing");
    return std::move(*text);
}

}  // namespace brivanta::iptv
