#include "playlists/commands.h"

#include "dispatch/args.h"
#include "playlists/manage.h"
#include "playlists/roles.h"
#include "playlists/rows.h"

namespace brivanta::playlists {

namespace {

using dispatch::CommandCall;
using dispatch::Mode;

Result<ordered_json> list_command(const CommandCall& call) {
    BRV_TRY(auto cloud, dispatch::managed_state<cloud::CloudClient>(call, "cloud"));
    BRV_TRY(auto rows, list_playlist_rows(*cloud));
    return rows_to_json(rows);
}

Result<ordered_json> validate_command(const CommandCall& call) {
    BRV_TRY(auto cloud, dispatch::managed_state<cloud::CloudClient>(call, "cloud"));
    dispatch::Fields fields(call.args.object("request"));
    auto type = fields.text("playlistType");
    if (!type) return fail(call.args.invalid("request", type.error()));
    auto url = fields.text("url");
    if (!url) return fail(call.args.invalid("request", url.error()));
    auto username = fields.opt_text("username");
    if (!username) return fail(call.args.invalid("request", username.error()));
    auto password = fields.opt_text("password");
    if (!password) return fail(call.args.invalid("request", password.error()));
    BRV_TRY(std::string parsed, parse_playlist_type(*type));
    return to_json(validate_playlist(*cloud->http, parsed, *url, username->value_or(""), password->value_or("")));
}

Result<ordered_json> set_roles_command(const CommandCall& call) {
    BRV_TRY(auto cloud, dispatch::managed_state<cloud::CloudClient>(call, "cloud"));
    dispatch::Fields fields(call.args.object("request"));
    PlaylistRolesRequest request;
    auto id = fields.integer("id");
    if (!id) return fail(call.args.invalid("request", id.error()));
    request.id = *id;
    auto primary = fields.opt_boolean("isPrimaryLiveTv");
    if (!primary) return fail(call.args.invalid("request", primary.error()));
    request.is_primary_live_tv = *primary;
    auto source = fields.opt_boolean("enabledAsMediaSource");
    if (!source) return fail(call.args.invalid("request", source.error()));
    request.enabled_as_media_source = *source;
    auto replace = fields.opt_integer("replaceMediaSourceId");
    if (!replace) return fail(call.args.invalid("request", replace.error()));
    request.replace_media_source_id = *replace;
    BRV_TRY(auto rows, apply_playlist_roles(*cloud, request));
    return rows_to_json(rows);
}

Result<ordered_json> delete_command(const CommandCall& call) {
    BRV_TRY(auto cloud, dispatch::managed_state<cloud::CloudClient>(call, "cloud"));
    BRV_CHECK(delete_playlist(*cloud, call.args.integer("id")));
    return ordered_json(nullptr);
}

}  // namespace

void add_playlists_commands(dispatch::CommandTable& table) {
    namespace arg = dispatch::arg;
    table.push_back({"playlists_delete", Mode::Task, {arg::integer("id")}, delete_command});
    table.push_back({"playlists_list", Mode::Task, {}, list_command});
    table.push_back({"playlists_validate", Mode::Task, {arg::object("request")}, validate_command});
    table.push_back({"playlists_set_roles", Mode::Task, {arg::object("request")}, set_roles_command});
}

}  // namespace brivanta::playlists
