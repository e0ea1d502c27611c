/*
 * Connects the playlist commands to the code that does their work: each handler reads its
 * arguments, calls one or two functions and shapes the result as JSON. `add_playlists_commands`
 * binds every handler to its command name and argument list. Handlers that change or check
 * playlists need the shared cloud client and fail without it. The on-demand handlers for browsing
 * read saved catalogues instead, and they answer with empty lists rather than errors when there is
 * nothing to show or the profile is a kids one.
 */
#include "playlists/commands.h"

#include "catalog/content_filter.h"
#include "core/text.h"
#include "dispatch/args.h"
#include "store/vault.h"
#include "playlists/catalog_sync.h"
#include "playlists/create.h"
#include "playlists/local_import.h"
#include "playlists/manage.h"
#include "playlists/roles.h"
#include "playlists/rows.h"
#include "playlists/vod_catalog.h"
#include "playlists/vod_posters.h"

namespace brivanta::playlists {

namespace {

using dispatch::CommandCall;
using dispatch::Mode;

// `BRV_TRY` leaves the handler with the error when a step fails, so the code after it can use the
// value directly.
Result<ordered_json> list_command(const CommandCall& call) {
    BRV_TRY(auto cloud, dispatch::managed_state<cloud::CloudClient>(call, "cloud"));
    BRV_TRY(auto rows, list_playlist_rows(*cloud));
    return rows_to_json(rows);
}

// Fields are read one at a time and the first unusable one ends the command, with its error
// wrapped as an invalid "request" argument.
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
    // Comes after all fields were read, so a malformed request is reported before an unknown
    // playlist type.
    BRV_TRY(std::string parsed, parse_playlist_type(*type));
    // A missing username or password is passed on as empty text. The outcome of the check is
    // itself the answer, not a command error.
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
    // The optional is stored as it is, so a flag left out stays distinct from one sent as false.
    // The same goes for the two optional fields below.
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
    // Arguments declared in the command table are read without a check here, unlike the fields
    // inside a "request" object, which each handler must test for itself.
    BRV_CHECK(delete_playlist(*cloud, call.args.integer("id")));
    // Success has nothing to tell, so the answer is a JSON null.
    return ordered_json(nullptr);
}

constexpr uint64_t kVodPageSize = 40;
constexpr uint64_t kVodBrowseSize = 80;

// Kids profiles see no on-demand catalogue; an unreadable session is not a kids profile.
bool kids_profile() {
    auto session = store::load_session();
    // A failed load makes the left side false, so the session is not touched without a value.
    return session && session->is_kid_profile;
}

// The playlists whose catalogues this user may see; the cloud client is only for the one
// fetch when nothing is kept for the signed-in account.
std::vector<int64_t> own_catalogs(const CommandCall& call) {
    // A missing cloud client is not an error here: a null pointer goes on in its place, so the
    // lookup can still use what is kept for the account.
    auto cloud = dispatch::managed_state<cloud::CloudClient>(call, "cloud");
    return own_catalog_playlists(cloud ? cloud->get() : nullptr);
}

// The opening fields shared by the category and browse answers. "playlistUrl" carries the playlist
// id as decimal text, so id 7 becomes "7", and it is empty when no catalogue was found.
ordered_json vod_head(bool hidden, std::optional<int64_t> playlist_id) {
    ordered_json out = ordered_json::object();
    out["hidden"] = hidden;
    out["playlistUrl"] = playlist_id ? std::to_string(*playlist_id) : "";
    return out;
}

Result<ordered_json> vod_available_command(const CommandCall& call) {
    ordered_json out = ordered_json::object();
    bool hidden = kids_profile();
    // The kids check comes first and cuts the expression short, so for such a profile neither the
    // saved catalogues nor the cloud are consulted.
    auto found = hidden ? std::nullopt : find_saved_catalog(vod_kind_word(call.args.text("kind")), own_catalogs(call));
    out["available"] = found.has_value();
    out["hidden"] = hidden;
    out["playlistUrl"] = found ? std::to_string(found->playlist_id) : "";
    return out;
}

Result<ordered_json> vod_categories_command(const CommandCall& call) {
    std::string kind = vod_kind_word(call.args.text("kind"));
    // Returns the same fields as the normal answer with "hidden" set, so the caller can tell a
    // hidden catalogue from an empty one.
    if (kids_profile()) {
        ordered_json out = vod_head(true, std::nullopt);
        out["categories"] = ordered_json::array();
        return out;
    }
    auto reader = SavedCatalogReader::open(kind, own_catalogs(call));
    // No reader and a reader that cannot give its categories end the same way: an empty
    // "playlistUrl" and an empty list, with "hidden" false.
    auto categories =
        reader ? reader->categories(catalog::load_content_filter().hide_adult) : std::nullopt;
    ordered_json out = vod_head(false, categories ? std::optional<int64_t>(reader->playlist_id()) : std::nullopt);
    out["categories"] = categories ? categories_json(*categories) : ordered_json::array();
    return out;
}

Result<ordered_json> vod_browse_command(const CommandCall& call) {
    std::string kind = vod_kind_word(call.args.text("kind"));
    if (kids_profile()) {
        ordered_json out = vod_head(true, std::nullopt);
        out["categories"] = ordered_json::array();
        out["items"] = ordered_json::array();
        return out;
    }
    auto reader = SavedCatalogReader::open(kind, own_catalogs(call));
    // Loaded once and used for both the categories and the items, so the two agree even if the
    // setting changes in between. Without a reader the filter is not loaded.
    bool hide_adult = reader && catalog::load_content_filter().hide_adult;
    auto categories = reader ? reader->categories(hide_adult) : std::nullopt;
    ordered_json out = vod_head(false, categories ? std::optional<int64_t>(reader->playlist_id()) : std::nullopt);
    // Both lists are set before the first early return, so the caller finds them in every answer.
    out["categories"] = ordered_json::array();
    out["items"] = ordered_json::array();
    if (!categories) return out;
    out["categories"] = categories_json(*categories);
    // An absent or blank category asks for the categories alone, and the items stay empty.
    std::string category(trim_space(call.args.opt_text("category").value_or("")));
    // A page that cannot be read also leaves the items empty, while the categories already found
    // are still returned.
    if (!category.empty())
        if (auto page = reader->page(category, 0, kVodBrowseSize, false, hide_adult)) out["items"] = items_json(page->items);
    return out;
}

Result<ordered_json> vod_page_command(const CommandCall& call) {
    // This empty answer is complete from the start and serves every early return below. It has no
    // "hidden" field, so a kids profile looks like a category without items.
    ordered_json out = ordered_json::object();
    out["items"] = ordered_json::array();
    out["hasMore"] = false;
    std::string category(trim_space(call.args.text("category")));
    // The category is tested first, which spares loading the session when there is nothing to look
    // up.
    if (category.empty() || kids_profile()) return out;
    auto reader = SavedCatalogReader::open(vod_kind_word(call.args.text("kind")), own_catalogs(call));
    if (!reader) return out;
    // Only the exact word "az" asks for sorting; an absent or different order leaves it off
    // without an error.
    bool sorted = call.args.opt_text("order") == std::optional<std::string>("az");
    auto page = reader->page(category, call.args.opt_uint32("offset").value_or(0), kVodPageSize, sorted,
                             catalog::load_content_filter().hide_adult);
    if (!page) return out;
    out["items"] = items_json(page->items);
    out["hasMore"] = page->has_more;
    return out;
}

Result<ordered_json> sync_catalog_command(const CommandCall& call) {
    BRV_TRY(auto cloud, dispatch::managed_state<cloud::CloudClient>(call, "cloud"));
    // The id may be negative, which selects a playlist stored on this device.
    BRV_TRY(PlaylistRow row, sync_playlist_catalog(*cloud, call.args.integer("xcapiId")));
    return row_to_json(row);
}

Result<ordered_json> vod_posters_command(const CommandCall& call) {
    BRV_TRY(auto cloud, dispatch::managed_state<cloud::CloudClient>(call, "cloud"));
    return vod_posters(*cloud, call.args.text("kind"), call.args.text_list("ids"));
}

Result<ordered_json> import_local_command(const CommandCall& call) {
    BRV_TRY(auto cloud, dispatch::managed_state<cloud::CloudClient>(call, "cloud"));
    const json& raw = call.args.object("request");
    LocalImportRequest request;
    dispatch::Fields fields(raw);
    auto name = fields.opt_text("name");
    if (!name) return fail(call.args.invalid("request", name.error()));
    request.name = *name;
    // Looked up by hand so that an absent key keeps the request's own default. A key that is
    // present has to hold a readable boolean, or the command fails.
    if (raw.contains("makePrimary")) {
        auto primary = fields.boolean("makePrimary");
        if (!primary) return fail(call.args.invalid("request", primary.error()));
        request.make_primary = *primary;
    }
    BRV_TRY(LocalImportResult result, import_local_playlist(*cloud, request));
    return to_json(result);
}

// Only checks the shape of the request; the type word, the URL and the login are judged by
// `create_playlist`.
Result<ordered_json> create_command(const CommandCall& call) {
    BRV_TRY(auto cloud, dispatch::managed_state<cloud::CloudClient>(call, "cloud"));
    const json& raw = call.args.object("request");
    dispatch::Fields fields(raw);
    PlaylistCreateRequest request;
    auto type = fields.text("playlistType");
    if (!type) return fail(call.args.invalid("request", type.error()));
    request.playlist_type = *type;
    auto url = fields.text("url");
    if (!url) return fail(call.args.invalid("request", url.error()));
    request.url = *url;
    // Pairs each key with the member it fills, so both share one error path. The first pair spells
    // out its type because the bare braces after it cannot be deduced alone. An absent value
    // becomes empty text.
    for (auto [key, out] : {std::pair<const char*, std::string*>{"username", &request.username}, {"password", &request.password}}) {
        auto value = fields.opt_text(key);
        if (!value) return fail(call.args.invalid("request", value.error()));
        *out = value->value_or("");
    }
    auto name = fields.opt_text("name");
    if (!name) return fail(call.args.invalid("request", name.error()));
    request.name = *name;
    // Absent keys are skipped so the request's defaults stand, as with the local import.
    for (auto [key, out] : {std::pair<const char*, bool*>{"makePrimary", &request.make_primary}, {"vodCatalog", &request.vod_catalog}}) {
        if (!raw.contains(key)) continue;
        auto value = fields.boolean(key);
        if (!value) return fail(call.args.invalid("request", value.error()));
        *out = *value;
    }
    // Hands over the shared pointer itself, not a reference as the other handlers do, because
    // creating a playlist starts an import that is given shared ownership of the client.
    BRV_TRY(PlaylistRow row, create_playlist(cloud, request));
    return row_to_json(row);
}

}  // namespace

// The argument names declared here have to match the keys the handlers read: a handler that asks
// for "kind" relies on its entry declaring it. An optional argument needs an optional declaration
// as well as a default in the handler.
void add_playlists_commands(dispatch::CommandTable& table) {
    namespace arg = dispatch::arg;
    table.push_back({"playlists_create", Mode::Task, {arg::object("request")}, create_command});
    table.push_back({"playlists_delete", Mode::Task, {arg::integer("id")}, delete_command});
    table.push_back({"playlists_import_local", Mode::Task, {arg::object("request")}, import_local_command});
    table.push_back({"playlists_list", Mode::Task, {}, list_command});
    table.push_back({"playlists_validate", Mode::Task, {arg::object("request")}, validate_command});
    table.push_back({"playlists_sync_catalog", Mode::Task, {arg::integer("xcapiId")}, sync_catalog_command});
    table.push_back({"playlists_vod_posters", Mode::Task, {arg::text("kind"), arg::text_list("ids")}, vod_posters_command});
    table.push_back({"playlists_vod_available", Mode::Task, {arg::text("kind")}, vod_available_command});
    table.push_back({"playlists_vod_browse", Mode::Task, {arg::text("kind"), arg::opt_text("category")}, vod_browse_command});
    table.push_back({"playlists_vod_categories", Mode::Task, {arg::text("kind")}, vod_categories_command});
    table.push_back({"playlists_vod_page", Mode::Task,
                     {arg::text("kind"), arg::text("category"), arg::opt_uint32("offset"), arg::opt_text("order")},
                     vod_page_command});
    table.push_back({"playlists_set_roles", Mode::Task, {arg::object("request")}, set_roles_command});
}

}  // namespace brivanta::playlists
