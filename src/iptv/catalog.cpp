/*
 * Writes, reads, indexes and removes saved catalogues. A save turns records into text in
 * catalog_text, then goes through write_catalog_text, which replaces the file first and indexes
 * the same text under the version just written. A load parses the whole text strictly, so one bad
 * entry refuses the catalogue, and then compares the kind inside with the kind asked for.
 * has_saved_catalog asks the index first and falls back to a full check of the text that keeps no
 * entries.
 */
#include "iptv/catalog.h"

#include "iptv/cache.h"
#include "iptv/cache_json.h"
#include "iptv/catalog_index.h"

namespace brivanta::iptv {
namespace fs = std::filesystem;
using namespace cache_json;

namespace {

// Mask 7 is bits 0, 1 and 2, so all three keys must be present. The case numbers are positions in
// the key list, so the two must change together.
bool read_episode(Element value, CatalogEpisode& e) {
    return read_record(value, {"season", "episode", "url"}, 7, [&](size_t key, Element v) {
        switch (key) {
        case 0: return read_i32(v, e.season);
        case 1: return read_i32(v, e.episode);
        default: return read_string(v, e.url);
        }
    });
}

// Mask 3 requires only id and name. Other keys that are absent leave their fields of `e` as they
// were, so a caller that wants the defaults passes a fresh entry. Episodes are appended to those
// `e` already holds.
bool read_entry(Element value, CatalogEntry& e) {
    return read_record(value, {"id", "name", "ext", "tmdb", "category", "url", "episodes", "links_ready"}, 3,
                       [&](size_t key, Element v) {
                           switch (key) {
                           case 0: return read_i64(v, e.id);
                           case 1: return read_string(v, e.name);
                           case 2: return read_optional(v, e.ext);
                           case 3: return read_optional(v, e.tmdb);
                           case 4: return read_optional(v, e.category);
                           case 5: return read_optional(v, e.url);
                           case 6: {
                               simdjson::dom::array list;
                               if (v.get_array().get(list)) return false;
                               for (Element item : list) {
                                   CatalogEpisode episode;
                                   if (!read_episode(item, episode)) return false;
                                   e.episodes.push_back(std::move(episode));
                               }
                               return true;
                           }
                           default: return read_bool(v, e.links_ready);
                           }
                       });
}

}  // namespace

// An empty URL counts as none, and episodes by themselves do not make an entry ready: with
// links_ready false and an empty url the answer is false.
bool catalog_entry_ready(const CatalogEntry& entry) {
    return entry.links_ready || (entry.url && !entry.url->empty());
}

// Playlist 12 with kind "movie" gives 12_movie.json; a failure to get the folder is passed on.
Result<fs::path> catalog_cache_path(int64_t playlist_id, std::string_view kind) {
    auto dir = playlist_cache_dir();
    if (!dir) return dir.failure();
    return *dir / (std::to_string(playlist_id) + "_" + std::string(kind) + ".json");
}

namespace {

void write_entry(std::string& out, const CatalogEntry& e) {
    out += "{\"id\":";
    write_int(out, e.id);
    out += ",\"name\":";
    write_string(out, e.name);
    // The pairs hold pointers, so no text is copied. Each key carries its leading comma, since id
    // and name are written before it in every case.
    for (const auto& [key, text] : {std::pair{",\"ext\":", &e.ext}, std::pair{",\"tmdb\":", &e.tmdb},
                                    std::pair{",\"category\":", &e.category}, std::pair{",\"url\":", &e.url}}) {
        out += key;
        write_optional(out, *text);
    }
    out += ",\"episodes\":[";
    for (size_t i = 0; i < e.episodes.size(); ++i) {
        if (i) out += ',';
        out += "{\"season\":";
        write_int(out, e.episodes[i].season);
        out += ",\"episode\":";
        write_int(out, e.episodes[i].episode);
        out += ",\"url\":";
        write_string(out, e.episodes[i].url);
        out += '}';
    }
    out += "],\"links_ready\":";
    out += e.links_ready ? "true}" : "false}";
}

}  // namespace

// Each record is written out before entry is called again, so the callback may refill one record
// and return it every time. A count of 0 gives an empty entries array.
std::string catalog_text(uint64_t fetched_at, std::string_view kind, size_t count,
                         const std::function<const CatalogEntry&(size_t)>& entry, bool complete, size_t room) {
    std::string out;
    out.reserve(room);
    out += '{';
    write_key(out, "fetched_at");
    write_uint(out, fetched_at);
    out += ',';
    write_key(out, "kind");
    write_string(out, kind);
    out += ',';
    write_key(out, "entries");
    out += '[';
    for (size_t i = 0; i < count; ++i) {
        if (i) out += ',';
        write_entry(out, entry(i));
    }
    out += "],";
    write_key(out, "complete");
    out += complete ? "true}" : "false}";
    return out;
}

std::string catalog_to_json(const CatalogFile& catalog) {
    // Room for the whole text up front: a large catalogue is then written without regrowing.
    size_t room = 96 + catalog.kind.size();
    // The fixed parts fit these sums: an entry's keys, quotes, id and punctuation take at most 122
    // of the 128 bytes, an episode's 54 of the 64. The extra bytes of escapes are not counted, so
    // a text with many of them can still make the string grow.
    for (const CatalogEntry& e : catalog.entries) {
        room += 128 + e.name.size() + (e.ext ? e.ext->size() : 0) + (e.tmdb ? e.tmdb->size() : 0) +
                (e.category ? e.category->size() : 0) + (e.url ? e.url->size() : 0);
        for (const CatalogEpisode& episode : e.episodes) room += 64 + episode.url.size();
    }
    return catalog_text(catalog.fetched_at, catalog.kind, catalog.entries.size(),
                        [&](size_t i) -> const CatalogEntry& { return catalog.entries[i]; }, catalog.complete, room);
}

namespace {

// Reads a catalogue's text; with `keep_entries` false every entry is still read and checked,
// but none is kept.
std::optional<CatalogFile> read_catalog(std::string_view text, bool keep_entries) {
    // The elements point into the parser's memory, so it must live through the walk below; the
    // strings in `file` are copies and outlast it.
    simdjson::dom::parser parser;
    Element root;
    if (!parse_document(text, parser, root)) return std::nullopt;
    CatalogFile file;
    // Mask 7 requires fetched_at, kind and entries; without "complete" the field keeps its
    // default, false.
    bool ok = read_record(root, {"fetched_at", "kind", "entries", "complete"}, 7, [&](size_t key, Element v) {
        switch (key) {
        case 0: return read_u64(v, file.fetched_at);
        case 1: return read_string(v, file.kind);
        case 2: {
            simdjson::dom::array list;
            if (v.get_array().get(list)) return false;
            if (!keep_entries) {
                // Only whether each entry reads matters: one entry's room serves them all.
                CatalogEntry scratch;
                for (Element item : list) {
                    // read_entry appends episodes, so without this the scratch entry would gather
                    // those of the whole catalogue.
                    scratch.episodes.clear();
                    if (!read_entry(item, scratch)) return false;
                }
                return true;
            }
            // Only a hint: simdjson caps the size it reports for very long arrays, and push_back
            // grows past it.
            file.entries.reserve(list.size());
            for (Element item : list) {
                CatalogEntry entry;
                if (!read_entry(item, entry)) return false;
                file.entries.push_back(std::move(entry));
            }
            return true;
        }
        default: return read_bool(v, file.complete);
        }
    });
    if (!ok) return std::nullopt;
    return file;
}

}  // namespace

std::optional<CatalogFile> parse_catalog(std::string_view text) { return read_catalog(text, true); }

std::optional<std::string> catalog_kind(std::string_view text) {
    // The entries are checked too, so a text yields a kind exactly when parse_catalog would accept
    // it.
    auto file = read_catalog(text, false);
    if (!file) return std::nullopt;
    return std::move(file->kind);
}

// A refused text is still passed on, with no kind. The view points into the local `kind`, which
// outlives the call.
Status index_catalog(const fs::path& path, std::string_view text, const FileVersion& version) {
    auto kind = catalog_kind(text);
    return write_catalog_index(path, text, version, kind ? std::optional<std::string_view>(*kind) : std::nullopt);
}

bool has_saved_catalog(int64_t playlist_id, std::string_view kind) {
    auto path = catalog_cache_path(playlist_id, kind);
    if (!path) return false;
    // A definite answer, false included, ends here; an empty one falls through to the text.
    if (auto indexed = indexed_kind_is(*path, kind)) return *indexed;
    std::optional<FileVersion> version;  // of the file the text is read from
    auto text = read_file(*path, version);
    if (!text) return false;
    auto found = catalog_kind(*text);
    // Indexed now, so the next question is answered without reading the text; failing to
    // write the index changes no answer, and a text that changed while it was read gets none.
    if (version)
        (void)write_catalog_index(*path, *text, *version,
                                  found ? std::optional<std::string_view>(*found) : std::nullopt);
    return found && *found == kind;
}

std::optional<CatalogFile> load_catalog(int64_t playlist_id, std::string_view kind) {
    auto path = catalog_cache_path(playlist_id, kind);
    if (!path) return std::nullopt;
    auto text = read_cache_file(*path);
    if (!text) return std::nullopt;
    auto file = parse_catalog(*text);
    // The kind is compared as well, because the file name alone does not prove what the text
    // holds.
    if (!file || file->kind != kind) return std::nullopt;
    return file;
}

Status write_catalog_text(const fs::path& path, std::string_view text) {
    // Ties the index to the exact file it describes, so the file has to be written before
    // index_catalog runs.
    FileVersion written;
    BRV_CHECK(write_cache_file(path, text, &written));
    // The index only spares readers a scan, and they rebuild a missing one: failing to write it
    // does not fail the save.
    (void)index_catalog(path, text, written);
    return {};
}

Status write_catalog_file(const fs::path& path, const CatalogFile& catalog) {
    return write_catalog_text(path, catalog_to_json(catalog));
}

Status write_catalog(int64_t playlist_id, const CatalogFile& catalog) {
    // Taking the path from the catalogue's own kind keeps file name and content in step, as
    // load_catalog demands.
    auto path = catalog_cache_path(playlist_id, catalog.kind);
    if (!path) return path.failure();
    return write_catalog_file(*path, catalog);
}

// `kind` only picks the file name and is not compared with the text. If the text names another
// kind, it is stored but load_catalog gives none.
Status save_catalog_text(int64_t playlist_id, std::string_view kind, std::string_view text) {
    auto path = catalog_cache_path(playlist_id, kind);
    if (!path) return path.failure();
    return write_catalog_text(*path, text);
}

Status save_catalog(int64_t playlist_id, std::string_view kind, std::vector<CatalogEntry> entries) {
    CatalogFile file;
    file.fetched_at = unix_now_seconds();
    file.kind = std::string(kind);
    file.entries = std::move(entries);
    file.complete = true;
    return write_catalog(playlist_id, file);
}

// Loads each catalogue whole. A missing or refused one answers false, while one without entries
// passes, having nothing unready in it.
bool catalog_links_ready(int64_t playlist_id) {
    for (const char* kind : {"movie", "series"}) {
        auto file = load_catalog(playlist_id, kind);
        if (!file) return false;
        for (const CatalogEntry& e : file->entries)
            if (!catalog_entry_ready(e)) return false;
    }
    return true;
}

void remove_playlist_caches(int64_t playlist_id) {
    // Passing `ec` keeps remove from throwing on a file system error; it is not looked at, so one
    // failure does not stop the rest.
    std::error_code ec;
    for (auto path : {live_cache_path(playlist_id), epg_cache_path(playlist_id), links_mark_path(playlist_id),
                      epg_url_path(playlist_id)})
        if (path) fs::remove(*path, ec);
    for (std::string_view kind : {"movie", "series"}) {
        auto path = catalog_cache_path(playlist_id, kind);
        if (!path) continue;
        fs::remove(*path, ec);
        fs::remove(catalog_index_path(*path), ec);
    }
}

}  // namespace brivanta::iptv
