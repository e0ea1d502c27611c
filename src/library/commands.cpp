#include "library/commands.h"

#include "dispatch/args.h"
#include "dispatch/rows.h"
#include "library/history.h"
#include "library/watched_marks.h"
#include "library/watchlist_ops.h"

namespace brivanta::library {

namespace {

using dispatch::CommandCall;
using dispatch::Mode;

Result<std::shared_ptr<cloud::CloudClient>> cloud_of(const CommandCall& call) {
    return dispatch::managed_state<cloud::CloudClient>(call, "cloud");
}

// The request object under "request", read by `read`; its faults become the argument error.
template <typename T>
Result<T> request_arg(const CommandCall& call, Result<T> (*read)(const json&)) {
    const json& value = call.args.any("request");
    auto request = read(value);
    if (!request) return fail(call.args.invalid("request", request.error()));
    return std::move(*request);
}

Result<ordered_json> watched_toggle_command(const CommandCall& call) {
    BRV_TRY(auto request, request_arg(call, read_watched_toggle_request));
    BRV_TRY(auto cloud, cloud_of(call));
    return watched_toggle(*cloud, request);
}

Result<ordered_json> watched_list_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    return watched_list(*cloud);
}

Result<ordered_json> watchlist_toggle_command(const CommandCall& call) {
    BRV_TRY(auto request, request_arg(call, read_watchlist_toggle_request));
    BRV_TRY(auto cloud, cloud_of(call));
    BRV_TRY(WatchlistAnswer answer, watchlist_toggle(*cloud, request));
    return to_json(answer);
}

Result<ordered_json> watchlist_status_command(const CommandCall& call) {
    const std::string& media_type = call.args.text("mediaType");
    const std::string& tmdb = call.args.text("tmdb");
    std::optional<std::string> imdb = call.args.opt_text("imdb");
    BRV_TRY(auto cloud, cloud_of(call));
    BRV_TRY(WatchlistAnswer answer, watchlist_status(*cloud, media_type, tmdb, imdb));
    return to_json(answer);
}

Result<ordered_json> playback_insert_command(const CommandCall& call) {
    BRV_TRY(auto request, request_arg(call, read_playback_insert_request));
    BRV_TRY(auto cloud, cloud_of(call));
    return playback_insert(*cloud, request);
}

}  // namespace

void add_library_commands(dispatch::CommandTable& table) {
    namespace arg = dispatch::arg;
    table.push_back({"playback_insert", Mode::Task, {arg::any("request")}, playback_insert_command});
    table.push_back({"watched_list", Mode::Task, {}, watched_list_command});
    table.push_back({"watched_toggle", Mode::Task, {arg::any("request")}, watched_toggle_command});
    table.push_back({"watchlist_status", Mode::Task,
                     {arg::text("mediaType"), arg::text("tmdb"), arg::opt_text("imdb")}, watchlist_status_command});
    table.push_back({"watchlist_toggle", Mode::Task, {arg::any("request")}, watchlist_toggle_command});
}

}  // namespace brivanta::library
