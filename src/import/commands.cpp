/*
 * Turns IPTV import requests into calls on the import functions and their results into JSON. The
 * handlers read their arguments from the call by name and hold no state between calls; the table
 * filled at the end ties them to their command names and argument lists, so a name read in a
 * handler has to match the one declared there.
 */
#include "import/commands.h"

#include "dispatch/args.h"
#include "import/import_jobs.h"
#include "import/playlist_info.h"
#include "import/refresh_settings.h"

namespace brivanta::import {

namespace {

using dispatch::CommandCall;
using dispatch::Mode;

Result<ordered_json> run_import_command(const CommandCall& call) {
    BRV_TRY(auto cloud, dispatch::managed_state<cloud::CloudClient>(call, "cloud"));
    const json& request = call.args.object("request");
    dispatch::Fields fields(request);
    auto id = fields.integer("id");
    // A bad field inside `request` is reported against `request`, the argument the command table
    // declares.
    if (!id) return fail(call.args.invalid("request", id.error()));
    auto mode = fields.opt_text("mode");
    if (!mode) return fail(call.args.invalid("request", mode.error()));
    // A missing mode becomes "auto". The page origin matters later: it makes a "manual_media" run
    // force its catalogue downloads. The answer means the job was queued, not that the import
    // succeeded.
    BRV_TRY(std::string job, start_playlist_import(cloud, *id, mode->value_or("auto"), ImportOrigin::page));
    return ordered_json(job);
}

Result<ordered_json> info_command(const CommandCall& call) {
    BRV_TRY(auto cloud, dispatch::managed_state<cloud::CloudClient>(call, "cloud"));
    BRV_TRY(PlaylistInfo info, playlist_info(*cloud, call.args.integer("id")));
    return to_json(info);
}

Result<ordered_json> get_interval_command(const CommandCall& call) {
    return ordered_json(get_refresh_interval(call.args.integer("id")));
}

Result<ordered_json> set_interval_command(const CommandCall& call) {
    BRV_CHECK(set_refresh_interval(call.args.integer("id"), call.args.uint32("intervalHours")));
    return ordered_json(nullptr);
}

}  // namespace

void add_iptv_commands(dispatch::CommandTable& table) {
    namespace arg = dispatch::arg;
    table.push_back({"playlists_get_interval", Mode::Task, {arg::integer("id")}, get_interval_command});
    table.push_back({"playlists_info", Mode::Task, {arg::integer("id")}, info_command});
    table.push_back({"playlists_run_import", Mode::Task, {arg::object("request")}, run_import_command});
    table.push_back(
        {"playlists_set_interval", Mode::Task, {arg::integer("id"), arg::uint32("intervalHours")}, set_interval_command});
}

}  // namespace brivanta::import
