#include "library/guest_library.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <regex>

#include "dispatch/args.h"
#include "platform/folders.h"
#include "store/vault.h"
#include "core/files.h"
#include "core/strict_json.h"
#include "core/text.h"

namespace brivanta::library {
namespace fs = std::filesystem;

using dispatch::reason::type_mismatch;

bool is_guest_profile_id(std::string_view id) { return id == kGuestMainId || id == kGuestKidId; }

namespace {

// ---- strict value readers for the file -----------------------------------------------------

Result<std::string> text_value(const json& v) {
    if (!v.is_string()) return fail(type_mismatch(v, "a string"));
    return v.get<std::string>();
}

Result<std::optional<std::string>> opt_text_value(const json& v) {
    if (v.is_null()) return std::optional<std::string>{};
    BRV_TRY(auto s, text_value(v));
    return std::optional<std::string>(std::move(s));
}

// Whole numbers only: a fraction or exponent (also 5.0) makes the file damaged.
template <typename T>
Result<T> whole_value(const json& v, std::string_view expected) {
    if (v.is_number_unsigned()) {
        uint64_t u = v.get<uint64_t>();
        if (u <= static_cast<uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(u);
        return fail("invalid value: integer `" + v.dump() + "`, expected " + std::string(expected));
    }
    if (v.is_number_integer()) {
        int64_t i = v.get<int64_t>();
        if (i >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
            i <= static_cast<int64_t>(std::numeric_limits<T>::max()))
            return static_cast<T>(i);
        return fail("invalid value: integer `" + v.dump() + "`, expected " + std::string(expected));
    }
    return fail(type_mismatch(v, expected));
}

template <typename T>
Result<std::optional<T>> opt_whole_value(const json& v, std::string_view expected) {
    if (v.is_null()) return std::optional<T>{};
    BRV_TRY(T n, whole_value<T>(v, expected));
    return std::optional<T>(n);
}

// Fields shared by both record kinds, in file order.
// Reads one shared field; returns false when `key` is not one of them.
Result<bool> read_common(GuestTitleFields& c, const std::string& key, const json& v, unsigned& seen) {
    if (key == "id") { BRV_TRY(c.id, text_value(v)); seen |= 1; }
    else if (key == "title") { BRV_TRY(c.title, text_value(v)); seen |= 2; }
    else if (key == "poster") { BRV_TRY(c.poster, text_value(v)); seen |= 4; }
    else if (key == "backdrop") { BRV_TRY(c.backdrop, opt_text_value(v)); }
    else if (key == "year") { BRV_TRY(c.year, opt_whole_value<int32_t>(v, "i32")); }
    else if (key == "type") { BRV_TRY(c.type, text_value(v)); seen |= 8; }
    else if (key == "overview") { BRV_TRY(c.overview, text_value(v)); }
    else if (key == "tmdb") { BRV_TRY(c.tmdb, text_value(v)); seen |= 16; }
    else if (key == "imdb") { BRV_TRY(c.imdb, opt_text_value(v)); }
    else return false;
    return true;
}

Status check_common(unsigned seen) {
    static const char* names[] = {"id", "title", "poster", "type", "tmdb"};
    for (unsigned i = 0; i < 5; ++i)
        if (!(seen & (1u << i))) return fail(std::string("missing field `") + names[i] + "`");
    return {};
}

// The nine shared values of the array form, in field order.
Status read_common_array(GuestTitleFields& c, const json& a) {
    BRV_TRY(c.id, text_value(a[0]));
    BRV_TRY(c.title, text_value(a[1]));
    BRV_TRY(c.poster, text_value(a[2]));
    BRV_TRY(c.backdrop, opt_text_value(a[3]));
    BRV_TRY(c.year, opt_whole_value<int32_t>(a[4], "i32"));
    BRV_TRY(c.type, text_value(a[5]));
    BRV_TRY(c.overview, text_value(a[6]));
    BRV_TRY(c.tmdb, text_value(a[7]));
    BRV_TRY(c.imdb, opt_text_value(a[8]));
    return {};
}

std::string length_error(size_t got, size_t want) {
    return "invalid length " + std::to_string(got) + ", expected " + std::to_string(want) + " elements";
}

Result<GuestTitleRecord> title_record_from(const json& v) {
    GuestTitleFields c;
    GuestTitleRecord r;
    if (v.is_array()) {
        if (v.size() != 10) return fail(length_error(v.size(), 10));
        BRV_CHECK(read_common_array(c, v));
        BRV_TRY(r.added_at, whole_value<int64_t>(v[9], "i64"));
    } else if (v.is_object()) {
        unsigned seen = 0;
        bool has_added = false;
        for (auto it = v.begin(); it != v.end(); ++it) {
            BRV_TRY(bool known, read_common(c, it.key(), *it, seen));
            if (!known && it.key() == "addedAt") {
                BRV_TRY(r.added_at, whole_value<int64_t>(*it, "i64"));
                has_added = true;
            }
        }
        BRV_CHECK(check_common(seen));
        if (!has_added) return fail("missing field `addedAt`");
    } else {
        return fail(type_mismatch(v, "struct GuestTitleRecord"));
    }
    static_cast<GuestTitleFields&>(r) = std::move(c);
    return r;
}

Result<GuestWatchedRecord> watched_record_from(const json& v) {
    GuestTitleFields c;
    GuestWatchedRecord r;
    if (v.is_array()) {
        if (v.size() != 12) return fail(length_error(v.size(), 12));
        BRV_CHECK(read_common_array(c, v));
        BRV_TRY(r.season, opt_whole_value<int32_t>(v[9], "i32"));
        BRV_TRY(r.episode, opt_whole_value<int32_t>(v[10], "i32"));
        BRV_TRY(r.marked_at, whole_value<int64_t>(v[11], "i64"));
    } else if (v.is_object()) {
        unsigned seen = 0;
        bool has_marked = false;
        for (auto it = v.begin(); it != v.end(); ++it) {
            BRV_TRY(bool known, read_common(c, it.key(), *it, seen));
            if (known) continue;
            if (it.key() == "season") {
                BRV_TRY(r.season, opt_whole_value<int32_t>(*it, "i32"));
            } else if (it.key() == "episode") {
                BRV_TRY(r.episode, opt_whole_value<int32_t>(*it, "i32"));
            } else if (it.key() == "markedAt") {
                BRV_TRY(r.marked_at, whole_value<int64_t>(*it, "i64"));
                has_marked = true;
            }
        }
        BRV_CHECK(check_common(seen));
        if (!has_marked) return fail("missing field `markedAt`");
    } else {
        return fail(type_mismatch(v, "struct GuestWatchedRecord"));
    }
    static_cast<GuestTitleFields&>(r) = std::move(c);
    return r;
}

template <typename R, typename Read>
Result<std::vector<R>> record_list(const json& v, Read read) {
    if (!v.is_array()) return fail(type_mismatch(v, "a sequence"));
    std::vector<R> out;
    out.reserve(v.size());
    for (const auto& item : v) {
        BRV_TRY(R r, read(item));
        out.push_back(std::move(r));
    }
    return out;
}

// The reader's syntax errors carry their position as "at line L, column C: what"; the file
// reader reports them as "what at line L column C".
std::string positioned(const std::string& reader_text) {
    static const std::regex form(R"(^parse error at line (\d+), column (\d+): (.*)$)");
    std::smatch m;
    if (std::regex_match(reader_text, m, form)) return m[3].str() + " at line " + m[1].str() + " column " + m[2].str();
    return reader_text;
}

ordered_json common_json(const GuestTitleFields& f) {
    ordered_json o;
    o["id"] = f.id;
    o["title"] = f.title;
    o["poster"] = f.poster;
    if (f.backdrop) o["backdrop"] = *f.backdrop;
    if (f.year) o["year"] = *f.year;
    o["type"] = f.type;
    o["overview"] = f.overview;
    o["tmdb"] = f.tmdb;
    if (f.imdb) o["imdb"] = *f.imdb;
    return o;
}

int64_t now_unix_ms() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    return ms > 0 ? ms : 0;
}

// Blank (absent, or only white space) optional texts are dropped; kept ones stay untrimmed.
std::optional<std::string> unless_blank(const std::optional<std::string>& v) {
    if (!v || trim_space(*v).empty()) return std::nullopt;
    return v;
}

bool is_guest_session(const store::StoredSession& s) {
    bool no_token = !s.access_token || s.access_token->empty();
    return no_token && s.profile_id && is_guest_profile_id(*s.profile_id);
}

}  // namespace

// ---- input and records --------------------------------------------------------------------

Result<GuestTitleInput> read_guest_title_input(const json& v) {
    GuestTitleInput in;
    if (v.is_array()) {
        if (v.size() != 9) return fail(length_error(v.size(), 9));
        BRV_TRY(in.id, dispatch::as_text(v[0]));
        BRV_TRY(in.title, dispatch::as_text(v[1]));
        BRV_TRY(in.poster, dispatch::as_text(v[2]));
        if (!v[3].is_null()) { BRV_TRY(in.backdrop, dispatch::as_text(v[3])); }
        if (!v[4].is_null()) { BRV_TRY(in.year, dispatch::as_i32(v[4])); }
        BRV_TRY(in.type, dispatch::as_text(v[5]));
        BRV_TRY(in.overview, dispatch::as_text(v[6]));
        BRV_TRY(in.tmdb, dispatch::as_text(v[7]));
        if (!v[8].is_null()) { BRV_TRY(in.imdb, dispatch::as_text(v[8])); }
        return in;
    }
    if (!v.is_object()) return fail(type_mismatch(v, "struct GuestTitleInput"));
    dispatch::Fields f(v);
    BRV_TRY(in.id, f.text("id"));
    BRV_TRY(in.title, f.text("title"));
    BRV_TRY(in.poster, f.text("poster"));
    BRV_TRY(in.backdrop, f.opt_text("backdrop"));
    BRV_TRY(in.year, f.opt_int32("year"));
    BRV_TRY(in.type, f.text("type"));
    // "overview" may be missing (empty text) but not null.
    if (auto it = v.find("overview"); it != v.end()) { BRV_TRY(in.overview, dispatch::as_text(*it)); }
    BRV_TRY(in.tmdb, f.text("tmdb"));
    BRV_TRY(in.imdb, f.opt_text("imdb"));
    return in;
}

Result<std::string> guest_media_type(std::string_view word) {
    if (word == "movie") return std::string("movie");
    if (word == "series" || word == "show" || word == "tv") return std::string("series");
    return fail("Unknown media type");
}

Result<GuestTitleRecord> make_guest_title_record(const GuestTitleInput& in, int64_t now_ms) {
    std::string id(trim_space(in.id));
    std::string tmdb(trim_space(in.tmdb));
    if (tmdb.empty() || id.empty()) return fail("Missing title id");
    BRV_TRY(std::string type, guest_media_type(in.type));
    GuestTitleRecord r;
    r.id = std::move(id);
    r.tmdb = std::move(tmdb);
    r.type = std::move(type);
    r.title = std::string(trim_space(in.title));
    if (r.title.empty()) r.title = "Untitled";
    r.backdrop = unless_blank(in.backdrop);
    r.imdb = unless_blank(in.imdb);
    if (in.year && *in.year > 0) r.year = in.year;
    r.poster = in.poster;
    r.overview = in.overview;
    r.added_at = now_ms;
    return r;
}

// ---- the file -----------------------------------------------------------------------------

ordered_json guest_library_json(const GuestLibraryFile& lib) {
    ordered_json out;
    ordered_json list = ordered_json::array();
    for (const auto& r : lib.watchlist) {
        ordered_json o = common_json(r);
        o["addedAt"] = r.added_at;
        list.push_back(std::move(o));
    }
    out["watchlist"] = std::move(list);
    ordered_json marks = ordered_json::array();
    for (const auto& r : lib.watched) {
        ordered_json o = common_json(r);
        if (r.season) o["season"] = *r.season;
        if (r.episode) o["episode"] = *r.episode;
        o["markedAt"] = r.marked_at;
        marks.push_back(std::move(o));
    }
    out["watched"] = std::move(marks);
    return out;
}

std::string write_guest_library(const GuestLibraryFile& lib) {
    return guest_library_json(lib).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

Result<GuestLibraryFile> read_guest_library(std::string_view text) {
    auto parsed = parse_json_unique_keys(text);
    if (!parsed) return fail(positioned(parsed.error()));
    const json& v = *parsed;
    GuestLibraryFile lib;
    if (v.is_array()) {
        if (v.size() > 2) return fail("trailing elements: invalid length " + std::to_string(v.size()) + ", expected at most 2 elements");
        if (v.size() > 0) { BRV_TRY(lib.watchlist, record_list<GuestTitleRecord>(v[0], title_record_from)); }
        if (v.size() > 1) { BRV_TRY(lib.watched, record_list<GuestWatchedRecord>(v[1], watched_record_from)); }
        return lib;
    }
    if (!v.is_object()) return fail(type_mismatch(v, "struct GuestLibraryFile"));
    if (auto it = v.find("watchlist"); it != v.end()) {
        BRV_TRY(lib.watchlist, record_list<GuestTitleRecord>(*it, title_record_from));
    }
    if (auto it = v.find("watched"); it != v.end()) {
        BRV_TRY(lib.watched, record_list<GuestWatchedRecord>(*it, watched_record_from));
    }
    return lib;
}

Result<fs::path> guest_library_path(std::string_view profile_id) {
    if (!is_guest_profile_id(profile_id)) return fail("Not a guest profile");
    BRV_TRY(fs::path dir, platform::cache_dir());
    return dir / ("guestlib.v1_" + std::string(profile_id) + ".json");
}

Result<GuestLibraryFile> load_guest_library(std::string_view profile_id) {
    BRV_TRY(fs::path path, guest_library_path(profile_id));
    std::error_code ec;
    (void)fs::status(path, ec);
    if (ec) return GuestLibraryFile{};
    BRV_TRY(std::string text, read_file(path));
    if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
    return read_guest_library(text);
}

Status save_guest_library(std::string_view profile_id, const GuestLibraryFile& library) {
    BRV_TRY(fs::path path, guest_library_path(profile_id));
    return write_file_atomic(path, write_guest_library(library));
}

Result<std::string> require_guest_profile() {
    BRV_TRY(store::StoredSession session, store::load_session());
    if (!is_guest_session(session)) return fail("Guest profile required");
    return *session.profile_id;
}

// ---- commands -----------------------------------------------------------------------------

namespace {

Result<GuestTitleInput> item_arg(const dispatch::CommandCall& call) {
    json item = call.args.any("item");
    auto input = read_guest_title_input(item);
    if (!input) return fail(call.args.invalid("item", input.error()));
    return std::move(*input);
}

Result<ordered_json> guest_library_get(const dispatch::CommandCall&) {
    BRV_TRY(store::StoredSession session, store::load_session());
    if (!is_guest_session(session)) return guest_library_json(GuestLibraryFile{});
    BRV_TRY(GuestLibraryFile lib, load_guest_library(*session.profile_id));
    return guest_library_json(lib);
}

Result<ordered_json> guest_library_toggle_watchlist(const dispatch::CommandCall& call) {
    BRV_TRY(GuestTitleInput input, item_arg(call));
    BRV_TRY(std::string profile, require_guest_profile());
    BRV_TRY(GuestLibraryFile lib, load_guest_library(profile));
    BRV_TRY(GuestTitleRecord record, make_guest_title_record(input, now_unix_ms()));
    auto& list = lib.watchlist;
    auto found = std::find_if(list.begin(), list.end(), [&](const auto& r) { return r.id == record.id; });
    if (found != list.end())
        list.erase(found);
    else
        list.insert(list.begin(), std::move(record));
    BRV_CHECK(save_guest_library(profile, lib));
    return guest_library_json(lib);
}

Result<ordered_json> guest_library_toggle_watched(const dispatch::CommandCall& call) {
    BRV_TRY(GuestTitleInput input, item_arg(call));
    std::optional<int32_t> season = call.args.opt_int32("season");
    std::optional<int32_t> episode = call.args.opt_int32("episode");
    BRV_TRY(std::string profile, require_guest_profile());
    BRV_TRY(GuestLibraryFile lib, load_guest_library(profile));
    const int64_t now = now_unix_ms();
    BRV_TRY(std::string type, guest_media_type(input.type));
    if (type == "movie") {
        season.reset();
        episode.reset();
    } else {
        if (!season || *season < 1) return fail("Season required");
        if (!episode || *episode < 1) return fail("Episode required");
    }
    const std::string id(trim_space(input.id));
    auto& marks = lib.watched;
    auto found = std::find_if(marks.begin(), marks.end(), [&](const GuestWatchedRecord& r) {
        return r.id == id && r.season == season && r.episode == episode;
    });
    if (found != marks.end()) {
        marks.erase(found);
    } else {
        BRV_TRY(GuestTitleRecord t, make_guest_title_record(input, now));
        GuestWatchedRecord mark{static_cast<const GuestTitleFields&>(t), season, episode, now};
        marks.insert(marks.begin(), std::move(mark));
        std::erase_if(lib.watchlist, [&](const GuestTitleRecord& r) { return r.id == t.id; });
    }
    BRV_CHECK(save_guest_library(profile, lib));
    return guest_library_json(lib);
}

}  // namespace

void add_guest_library_commands(dispatch::CommandTable& table) {
    namespace arg = dispatch::arg;
    table.push_back({"guest_library_get", dispatch::Mode::Sync, {}, guest_library_get});
    table.push_back({"guest_library_toggle_watched", dispatch::Mode::Sync, {arg::any("item"), arg::opt_int32("season"), arg::opt_int32("episode")}, guest_library_toggle_watched});
    table.push_back({"guest_library_toggle_watchlist", dispatch::Mode::Sync, {arg::any("item")}, guest_library_toggle_watchlist});
}

}  // namespace brivanta::library
