#include "app/shell_commands.h"

#include <chrono>

#include "app/config.h"
#include "app/setup.h"
#include "cloud/prefs.h"
#include "cloud/profile_cache.h"
#include "core/files.h"
#include "core/text.h"
#include "player/mpv_process.h"

namespace brivanta::app {
namespace fs = std::filesystem;

namespace {

// Guest libraries hold the only copy of a guest's watchlist and watched list; clearing the
// saved pages of the cache keeps them.
bool is_guest_library(const fs::directory_entry& entry) {
    return entry.path().filename().string().starts_with("guestlib.v1_");
}

Result<fs::path> cache_file(std::string_view key) {
    BRV_TRY(fs::path dir, cache_dir());
    return dir / cloud::key_file_name(key);
}

Result<ordered_json> get_app_info(const CommandCall&) {
    MpvProbe mpv = probe_mpv();
    ordered_json info;
    info["name"] = std::string(kProductName);
    info["version"] = std::string(kVersion);
    info["build"] = static_cast<uint32_t>(kBuildNumber);
    info["platform"] = "linux";
    info["mpvAvailable"] = mpv.found;
    info["mpvSource"] = mpv.source;
    info["mpvPathHint"] = value_or_null(mpv.path_hint);
    info["inAppSurface"] = !player::external_window_enabled();
    info["playerHost"] = "in-app-hwnd";
    info["engine"] = "mpv";
    return info;
}

Result<ordered_json> get_cache_dir(const CommandCall&) {
    BRV_TRY(fs::path dir, cache_dir());
    return ordered_json(to_valid_utf8(dir.string()));
}

Result<ordered_json> cache_write(const CommandCall& call) {
    BRV_TRY(std::string key, call.args.text("key"));
    BRV_TRY(std::string value, call.args.text("value"));
    BRV_TRY(fs::path path, cache_file(key));
    BRV_CHECK(write_file(path, value));
    return ordered_json(nullptr);
}

Result<ordered_json> cache_read(const CommandCall& call) {
    BRV_TRY(std::string key, call.args.text("key"));
    BRV_TRY(fs::path path, cache_file(key));
    std::error_code ec;
    auto status = fs::status(path, ec);
    if (ec || status.type() == fs::file_type::not_found) return ordered_json(nullptr);
    BRV_TRY(std::string text, read_file(path));
    if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
    return ordered_json(std::move(text));
}

Result<ordered_json> cache_clear(const CommandCall& call) {
    BRV_TRY(std::string scope_arg, call.args.text("scope"));
    BRV_TRY(auto profile_id, call.args.opt_text("profileId"));
    std::string scope = ascii_lower(trim_space(scope_arg));
    uint32_t removed = 0;
    if (scope == "all" || scope == "offline") {
        BRV_TRY(fs::path dir, cache_dir());
        std::error_code ec;
        if (fs::status(dir, ec).type() != fs::file_type::not_found && !ec) {
            BRV_TRY(removed, remove_dir_all_counted(dir, is_guest_library));
        }
        BRV_CHECK(ensure_dir(dir));
    } else if (scope == "profile") {
        BRV_TRY(fs::path dir, cache_dir());
        BRV_TRY(removed, cloud::remove_profile_cache_files(dir, profile_id));
    } else {
        return fail("Unknown cache_clear scope: " + scope);
    }
    ordered_json answer;
    answer["removed"] = removed;
    answer["scope"] = scope;
    return answer;
}

Result<ordered_json> prefs_get(const CommandCall& call) {
    BRV_TRY(std::string key, call.args.text("key"));
    BRV_TRY(fs::path prefs, prefs_dir());
    BRV_TRY(fs::path cache, cache_dir());
    BRV_TRY(auto record, cloud::prefs_read(prefs, cache, key));
    if (!record) return ordered_json(nullptr);
    return ordered_json(*record);
}

Result<ordered_json> prefs_set(const CommandCall& call) {
    BRV_TRY(std::string key, call.args.text("key"));
    BRV_TRY(json value, call.args.any("value"));
    // The folder comes first: its failure is the answer even for a key of no known form.
    BRV_TRY(fs::path prefs, prefs_dir());
    BRV_TRY(cloud::PrefsKey k, cloud::classify_prefs_key(key));
    BRV_TRY(json record, cloud::normalize_prefs_value(k.kind, value, true));
    BRV_CHECK(cloud::prefs_write(prefs, key, record));
    return ordered_json(nullptr);
}

}  // namespace

ordered_json ping_answer(int64_t unix_ms, const std::optional<std::string>& echo) {
    ordered_json answer;
    answer["ok"] = true;
    answer["serverTsMs"] = static_cast<uint64_t>(unix_ms > 0 ? unix_ms : 0);
    answer["echo"] = echo ? json(*echo) : json(nullptr);
    return answer;
}

static Result<ordered_json> ping(const CommandCall& call) {
    BRV_TRY(auto echo, call.args.opt_text("echo"));
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return ping_answer(std::chrono::duration_cast<std::chrono::milliseconds>(now).count(), echo);
}

Result<uint32_t> remove_dir_all_counted(const fs::path& dir,
                                        const std::function<bool(const fs::directory_entry&)>& keep) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return fail("cannot list " + dir.string() + ": " + ec.message());
    uint32_t count = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        if (keep && keep(entry)) continue;
        std::error_code type_ec;
        // A real folder is emptied and removed; a link of any kind is removed itself,
        // never what it points to.
        if (entry.is_symlink(type_ec) || !entry.is_directory(type_ec)) {
            if (!fs::remove(entry.path(), ec) && ec)
                return fail("cannot delete " + entry.path().string() + ": " + ec.message());
            ++count;
            continue;
        }
        BRV_TRY(uint32_t inner, remove_dir_all_counted(entry.path()));
        count += inner;
        std::error_code rm_ec;
        fs::remove(entry.path(), rm_ec);
    }
    if (ec) return fail("cannot list " + dir.string() + ": " + ec.message());
    return count;
}

void add_shell_commands(CommandTable& table) {
    table.push_back({"ping", Mode::Sync, ping});
    table.push_back({"get_app_info", Mode::Sync, get_app_info});
    table.push_back({"get_cache_dir", Mode::Sync, get_cache_dir});
    table.push_back({"cache_write", Mode::Sync, cache_write});
    table.push_back({"cache_read", Mode::Sync, cache_read});
    table.push_back({"cache_clear", Mode::Sync, cache_clear});
    table.push_back({"prefs_get", Mode::Sync, prefs_get});
    table.push_back({"prefs_set", Mode::Sync, prefs_set});
}

}  // namespace brivanta::app
