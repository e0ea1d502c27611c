/*
 * Answers the page's small questions about the program itself: is it alive, which build and which
 * mpv it has, and where its cache lies. add_shell_commands puts the handlers into the dispatch
 * table, and the table's caller reaches them by name. The handlers keep no state of their own
 * between calls.
 */
#include "app/shell_commands.h"

#include <chrono>

#include "app/config.h"
#include "app/setup.h"
#include "platform/folders.h"
#include "core/files.h"
#include "core/text.h"
#include "player/mpv/mpv_process.h"

namespace brivanta::app {
namespace fs = std::filesystem;

namespace {

// A missing mpv is an answer here, not a failure: mpvAvailable is false and the hint is null.
Result<ordered_json> get_app_info(const dispatch::CommandCall&) {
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

// A Linux path may hold bytes that are not UTF-8, which JSON text cannot carry, so the text sent
// can differ from the folder's real name.
Result<ordered_json> get_cache_dir(const dispatch::CommandCall&) {
    BRV_TRY(fs::path dir, platform::cache_dir());
    return ordered_json(to_valid_utf8(dir.string()));
}

}  // namespace

ordered_json ping_answer(int64_t unix_ms, const std::optional<std::string>& echo) {
    ordered_json answer;
    answer["ok"] = true;
    // A clock set before 1970 gives 0; casting -1 directly would send 18446744073709551615.
    answer["serverTsMs"] = static_cast<uint64_t>(unix_ms > 0 ? unix_ms : 0);
    answer["echo"] = echo ? json(*echo) : json(nullptr);
    return answer;
}

static Result<ordered_json> ping(const dispatch::CommandCall& call) {
    auto echo = call.args.opt_text("echo");
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return ping_answer(std::chrono::duration_cast<std::chrono::milliseconds>(now).count(), echo);
}

void add_shell_commands(dispatch::CommandTable& table) {
    namespace arg = dispatch::arg;
    table.push_back({"ping", dispatch::Mode::Sync, {arg::opt_text("echo")}, ping});
    table.push_back({"get_app_info", dispatch::Mode::Sync, {}, get_app_info});
    table.push_back({"get_cache_dir", dispatch::Mode::Sync, {}, get_cache_dir});
}

}  // namespace brivanta::app
