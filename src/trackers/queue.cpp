/*
 * Turns the tracker queue file into records and back, and puts changes to it in sequence within
 * the process. A load passes the text through the UTF-8 check, the strict JSON parse and then the
 * record validators, which hand down a path such as `profiles.p1.pending[0].op` so that an error
 * names its spot. A fault in one record fails the whole parse, and `load_unlocked` answers that by
 * setting the file aside. `change_sync_file` holds one mutex across load, change and save;
 * `load_sync_file` and `save_sync_file` take no lock themselves, so a load and save made through
 * them can lose another thread's change.
 */
#include "trackers/queue.h"

#include <mutex>
#include <system_error>

#include "dispatch/args.h"
#include "core/files.h"
#include "core/notices.h"
#include "core/strict_json.h"
#include "core/text.h"
#include "platform/folders.h"

namespace brivanta::trackers {

namespace fs = std::filesystem;

namespace {

// One mutex serves all paths. It is not recursive: a `change` callback must not call
// `change_sync_file` or `read_sync_file_locked`, or it would wait for a lock its own thread holds.
std::mutex& file_mutex() {
    static std::mutex m;
    return m;
}

std::string kind_of(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::string: return "a string";
        case json::value_t::array: return "a sequence";
        case json::value_t::object: return "a map";
        default: return "a number";
    }
}

// Builds texts such as "profiles.p1.pending: a string where a sequence was expected".
Error wrong(const std::string& where, const json& v, const char* expected) {
    return fail(where + ": " + kind_of(v) + " where " + expected + " was expected");
}

Result<std::string> text_of(const json& v, const std::string& where) {
    if (!v.is_string()) return wrong(where, v, "a string");
    return v.get<std::string>();
}

Result<int32_t> int32_of(const json& v, const std::string& where) {
    // True for signed and unsigned integers but not for floating-point numbers, so 3.0 is refused
    // although its value is whole.
    if (!v.is_number_integer()) return wrong(where, v, "an integer");
    // Unsigned values are compared as unsigned. Read as int64_t first, 18446744073709551615 would
    // turn into -1 and pass the range test.
    if (v.is_number_unsigned() ? v.get<uint64_t>() > INT32_MAX
                               : (v.get<int64_t>() < INT32_MIN || v.get<int64_t>() > INT32_MAX))
        return fail(where + ": a number outside the signed 32-bit range");
    return static_cast<int32_t>(v.get<int64_t>());
}

Result<PendingAction> action_of(const json& v, const std::string& where) {
    if (!v.is_object()) return wrong(where, v, "an action");
    PendingAction a;
    // Has to come before the lookups below: `operator[]` on a const object requires the key to
    // exist.
    for (const char* required : {"op", "tmdb", "kind"})
        if (!v.contains(required)) return fail(where + ": missing field `" + required + "`");
    BRV_TRY(a.op, text_of(v["op"], where + ".op"));
    BRV_TRY(a.tmdb, text_of(v["tmdb"], where + ".tmdb"));
    BRV_TRY(a.kind, text_of(v["kind"], where + ".kind"));
    // Null is accepted here because `action_json` writes null for an absent IMDb id. The three
    // numbers below may be left out, keeping the record's defaults, but a null there is an error.
    if (auto it = v.find("imdb"); it != v.end() && !it->is_null()) { BRV_TRY(a.imdb, text_of(*it, where + ".imdb")); }
    if (auto it = v.find("season"); it != v.end()) { BRV_TRY(a.season, int32_of(*it, where + ".season")); }
    if (auto it = v.find("episode"); it != v.end()) { BRV_TRY(a.episode, int32_of(*it, where + ".episode")); }
    if (auto it = v.find("progress"); it != v.end()) { BRV_TRY(a.progress, int32_of(*it, where + ".progress")); }
    return a;
}

// Two layers of absence: a missing or null cursor is a success holding an empty optional, while a
// cursor of the wrong form is a failure. Once a cursor is there, both of its members are required.
Result<std::optional<ProviderCursor>> cursor_of(const json& holder, const char* key, const std::string& where) {
    auto it = holder.find(key);
    if (it == holder.end() || it->is_null()) return std::optional<ProviderCursor>();
    const std::string at = where + "." + key;
    if (!it->is_object()) return wrong(at, *it, "a cursor");
    for (const char* required : {"activities", "pushedOnce"})
        if (!it->contains(required)) return fail(at + ": missing field `" + required + "`");
    ProviderCursor c;
    BRV_TRY(c.activities, text_of((*it)["activities"], at + ".activities"));
    const json& pushed = (*it)["pushedOnce"];
    if (!pushed.is_boolean()) return wrong(at + ".pushedOnce", pushed, "a boolean");
    c.pushed_once = pushed.get<bool>();
    return std::optional<ProviderCursor>(std::move(c));
}

ordered_json cursor_json(const ProviderCursor& c) {
    ordered_json o;
    o["activities"] = c.activities;
    o["pushedOnce"] = c.pushed_once;
    return o;
}

// The order of these assignments is the field order in the file, since `ordered_json` keeps
// insertion order.
ordered_json action_json(const PendingAction& a) {
    ordered_json o;
    o["op"] = a.op;
    o["tmdb"] = a.tmdb;
    o["imdb"] = value_or_null(a.imdb);
    o["kind"] = a.kind;
    o["season"] = a.season;
    o["episode"] = a.episode;
    o["progress"] = a.progress;
    return o;
}

Result<SyncFile> load_unlocked(const fs::path& path) {
    std::error_code ec;
    // Only a definite "does not exist" counts as an empty queue. When the check itself fails, `ec`
    // is set and the read below is tried, so that an unreachable file is not taken for a missing
    // one and later saved over.
    if (!fs::exists(path, ec) && !ec) return SyncFile{};
    auto text = read_file(path);
    if (!text) return fail("tracker-sync.json could not be read: " + text.error());
    std::string damage = "the file is not UTF-8";
    if (is_valid_utf8(*text)) {
        auto file = read_sync_file(*text);
        if (file) return file;
        damage = file.error();
    }
    // A damaged file is kept beside the new one, never deleted, and the queue starts afresh:
    // otherwise every later change would be refused for good.
    auto aside = set_file_aside(path, std::chrono::system_clock::now());
    // Answering an empty file here would let the next save replace the only copy of the damaged
    // one, so the load fails instead.
    if (!aside) return fail("tracker-sync.json could not be read: " + damage);
    notice_once("tracker-sync.json could not be read (" + damage + "); it was set aside as " +
                aside->filename().string() + " and the tracker queue starts empty");
    return SyncFile{};
}

}  // namespace

// `imdb` and `progress` are left out, so scrobbles of one title at 10 and at 60 percent share a
// key. With TMDB id 603, kind "movie" and zero numbers that key is `scrobble|603|movie|0|0`.
std::string pending_action_key(const PendingAction& a) {
    std::string tail = a.tmdb + "|" + a.kind + "|" + std::to_string(a.season) + "|" + std::to_string(a.episode);
    if (a.op.rfind("scrobble", 0) == 0) return "scrobble|" + tail;
    return a.op + "|" + tail;
}

std::string write_sync_file(const SyncFile& file) {
    ordered_json profiles = ordered_json::object();
    for (const auto& [id, p] : file.profiles) {
        ordered_json o;
        // An absent cursor is left out altogether, while `pending` is written even when empty;
        // `read_sync_file` accepts both forms.
        if (p.trakt) o["trakt"] = cursor_json(*p.trakt);
        if (p.simkl) o["simkl"] = cursor_json(*p.simkl);
        ordered_json pending = ordered_json::array();
        for (const auto& a : p.pending) pending.push_back(action_json(a));
        o["pending"] = std::move(pending);
        profiles[id] = std::move(o);
    }
    ordered_json whole;
    whole["profiles"] = std::move(profiles);
    // The replace handler writes U+FFFD for bytes that are not UTF-8. The strict default would
    // throw, and one bad string would then block the save.
    return whole.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

Result<SyncFile> read_sync_file(std::string_view text) {
    BRV_TRY(json root, parse_json_unique_keys(text));
    if (!root.is_object()) return wrong("the file", root, "an object");
    SyncFile file;
    auto profiles = root.find("profiles");
    // `{}` and `{"profiles":null}` are valid empty files, not damage.
    if (profiles == root.end() || profiles->is_null()) return file;
    if (!profiles->is_object()) return wrong("profiles", *profiles, "a map");
    for (const auto& [id, value] : profiles->items()) {
        const std::string where = "profiles." + id;
        if (!value.is_object()) return wrong(where, value, "a profile");
        ProfileSync p;
        BRV_TRY(p.trakt, cursor_of(value, "trakt", where));
        BRV_TRY(p.simkl, cursor_of(value, "simkl", where));
        if (auto it = value.find("pending"); it != value.end() && !it->is_null()) {
            if (!it->is_array()) return wrong(where + ".pending", *it, "a sequence");
            for (size_t i = 0; i < it->size(); ++i) {
                BRV_TRY(PendingAction a, action_of((*it)[i], where + ".pending[" + std::to_string(i) + "]"));
                p.pending.push_back(std::move(a));
            }
        }
        file.profiles[id] = std::move(p);
    }
    return file;
}

Result<fs::path> tracker_sync_file_path() { return platform::app_data_dir() / "tracker-sync.json"; }

Result<SyncFile> load_sync_file(const fs::path& path) { return load_unlocked(path); }

Status save_sync_file(const fs::path& path, const SyncFile& file) {
    // A bare file name has no parent, and asking for an empty folder path to be created would give
    // an error.
    if (path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) return fail("cannot create " + path.parent_path().string() + ": " + ec.message());
    }
    return write_file_atomic(path, write_sync_file(file));
}

Status change_sync_file(const fs::path& path, const std::function<bool(SyncFile&)>& change) {
    std::scoped_lock lock(file_mutex());
    BRV_TRY(SyncFile file, load_unlocked(path));
    // Answering false is a success without a write: whatever the callback altered in `file` is
    // dropped with it.
    if (!change(file)) return {};
    return save_sync_file(path, file);
}

// Takes the lock although no record changes, because a load may rename a damaged file and must not
// do so in the middle of another thread's load and save.
Result<SyncFile> read_sync_file_locked(const fs::path& path) {
    std::scoped_lock lock(file_mutex());
    return load_unlocked(path);
}

}  // namespace brivanta::trackers
