/*
 * Puts five synchronous commands over two local stores, one of cached text and one of checked
 * settings records, into the dispatch table. Each handler takes its arguments by name, asks for
 * its folder again on each call and answers with JSON or the first failure it meets. Cached text
 * is stored as it came, while settings pass through the key and value rules of the prefs
 * functions. Both stores name their files with key_file_name, and the handlers share no state in
 * memory.
 */
#include "store/commands.h"

#include <filesystem>

#include "core/files.h"
#include "core/text.h"
#include "platform/folders.h"
#include "store/prefs.h"
#include "store/profile_cache.h"

namespace brivanta::store {
namespace fs = std::filesystem;

namespace {

// Guest libraries hold the only copy of a guest's watchlist and watched list; clearing the
// saved pages of the cache keeps them.
bool is_guest_library(const fs::directory_entry& entry) {
    return entry.path().filename().string().starts_with("guestlib.v1_");
}

Result<fs::path> cache_file(std::string_view key) {
    BRV_TRY(fs::path dir, platform::cache_dir());
    return dir / key_file_name(key);
}

Result<ordered_json> cache_write(const dispatch::CommandCall& call) {
    std::string key = call.args.text("key");
    std::string value = call.args.text("value");
    BRV_TRY(fs::path path, cache_file(key));
    // Replaced whole, so a reader sees the old page or the new one, never a torn file.
    BRV_CHECK(write_file_atomic(path, value));
    return ordered_json(nullptr);
}

Result<ordered_json> cache_read(const dispatch::CommandCall& call) {
    std::string key = call.args.text("key");
    BRV_TRY(fs::path path, cache_file(key));
    std::error_code ec;
    auto status = fs::status(path, ec);
    // A page that was never saved answers null, not a failure, and so does a path whose status
    // cannot be read. Once the file is found, a failed read is reported.
    if (ec || status.type() == fs::file_type::not_found) return ordered_json(nullptr);
    BRV_TRY(std::string text, read_file(path));
    // The text becomes a JSON string, and nlohmann's dump throws on broken UTF-8 by default, so
    // the bytes are checked before they go into the answer.
    if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
    return ordered_json(std::move(text));
}

Result<ordered_json> cache_clear(const dispatch::CommandCall& call) {
    std::string scope_arg = call.args.text("scope");
    auto profile_id = call.args.opt_text("profileId");
    // Case and outer spaces do not matter: " All " is handled as "all", and the answer carries
    // that cleaned form.
    std::string scope = ascii_lower(trim_space(scope_arg));
    uint32_t removed = 0;
    if (scope == "all" || scope == "offline") {
        BRV_TRY(fs::path dir, platform::cache_dir());
        std::error_code ec;
        if (fs::status(dir, ec).type() != fs::file_type::not_found && !ec) {
            BRV_TRY(removed, remove_dir_all_counted(dir, is_guest_library));
        }
        // After a successful clear the folder exists even if it was missing before; in that case
        // the count stays 0.
        BRV_CHECK(ensure_dir(dir));
    } else if (scope == "profile") {
        BRV_TRY(fs::path dir, platform::cache_dir());
        BRV_TRY(removed, remove_profile_cache_files(dir, profile_id));
    } else {
        return fail("Unknown cache_clear scope: " + scope);
    }
    ordered_json answer;
    answer["removed"] = removed;
    answer["scope"] = scope;
    return answer;
}

Result<ordered_json> prefs_get(const dispatch::CommandCall& call) {
    std::string key = call.args.text("key");
    BRV_TRY(fs::path prefs, platform::prefs_dir());
    BRV_TRY(fs::path cache, platform::cache_dir());
    // The cache folder is passed too because a record without a prefs file may still have an older
    // copy there.
    BRV_TRY(auto record, prefs_read(prefs, cache, key));
    if (!record) return ordered_json(nullptr);
    return ordered_json(*record);
}

Result<ordered_json> prefs_set(const dispatch::CommandCall& call) {
    std::string key = call.args.text("key");
    json value = call.args.any("value");
    // The folder comes first: its failure is the answer even for a key of no known form.
    BRV_TRY(fs::path prefs, platform::prefs_dir());
    BRV_TRY(PrefsKey k, classify_prefs_key(key));
    // Strict: a value over a limit such as the blocked genre count is refused here, where a read
    // would shorten it.
    BRV_TRY(json record, normalize_prefs_value(k.kind, value, true));
    BRV_CHECK(prefs_write(prefs, key, record));
    return ordered_json(nullptr);
}

}  // namespace

void add_store_commands(dispatch::CommandTable& table) {
    namespace arg = dispatch::arg;
    using dispatch::Mode;
    table.push_back({"cache_write", Mode::Sync, {arg::text("key"), arg::text("value")}, cache_write});
    table.push_back({"cache_read", Mode::Sync, {arg::text("key")}, cache_read});
    table.push_back({"cache_clear", Mode::Sync, {arg::text("scope"), arg::opt_text("profileId")}, cache_clear});
    table.push_back({"prefs_get", Mode::Sync, {arg::text("key")}, prefs_get});
    table.push_back({"prefs_set", Mode::Sync, {arg::text("key"), arg::any("value")}, prefs_set});
}

}  // namespace brivanta::store
