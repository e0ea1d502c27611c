/*
 * Connects the debrid resolver to the command table. debrid_resolve_command reads the request,
 * fetches the shared cloud client, runs debrid_resolve and turns its result into JSON, and a
 * failure at any of these steps ends the command. add_debrid_commands registers that handler and
 * passes the PikPak functions to the add-on code.
 */
#include "debrid/commands.h"

#include "dispatch/args.h"
#include "addons/key_check.h"
#include "cloud/client.h"
#include "debrid/pikpak_auth.h"
#include "debrid/resolve.h"

namespace brivanta::debrid {

namespace {

// The order is part of the interface: a request given as a list is matched to these names by
// position. The upper length limit in read_debrid_resolve_request must equal the number of names,
// or the index would run past the end.
constexpr const char* kKeys[] = {"infoHash", "fileIdx", "fileName", "title", "trackers"};

Result<std::optional<uint64_t>> read_file_idx(const json& v) {
    if (v.is_null()) return std::optional<uint64_t>{};
    // Must come before the signed case, because nlohmann's is_number_integer is also true for
    // unsigned numbers. Read as signed, 18446744073709551615 would become -1 and pass for "no
    // file".
    if (v.is_number_unsigned()) return std::optional<uint64_t>(v.get<uint64_t>());
    // Add-ons mark "no file" with -1; such a torrent is still resolved by name or size.
    if (v.is_number_integer()) {
        int64_t n = v.get<int64_t>();
        return n < 0 ? std::optional<uint64_t>{} : std::optional<uint64_t>(static_cast<uint64_t>(n));
    }
    return fail(dispatch::reason::type_mismatch(v, "u64"));
}

Result<ordered_json> debrid_resolve_command(const dispatch::CommandCall& call) {
    auto request = read_debrid_resolve_request(call.args.any("request"));
    if (!request) return fail(call.args.invalid("request", request.error()));
    BRV_TRY(auto cloud, dispatch::managed_state<cloud::CloudClient>(call, "cloud"));
    BRV_TRY(DebridResolveResult result, debrid_resolve(*cloud, *request));
    return to_json(result);
}

}  // namespace

Result<DebridResolveRequest> read_debrid_resolve_request(const json& value) {
    json object = json::object();
    if (value.is_array()) {
        if (value.empty() || value.size() > 5)
            return fail("invalid length " + std::to_string(value.size()) + ", expected struct DebridResolveRequest");
        // Rewrites the list as an object so that both forms share the field checks below: ["abc",
        // 2] becomes {"infoHash": "abc", "fileIdx": 2}, and the names not reached stay absent.
        for (size_t i = 0; i < value.size(); ++i) object[kKeys[i]] = value[i];
    } else if (value.is_object()) {
        object = value;
    } else {
        return fail(dispatch::reason::type_mismatch(value, "struct DebridResolveRequest"));
    }
    dispatch::Fields fields(object);
    DebridResolveRequest r;
    BRV_TRY(r.info_hash, fields.text("infoHash"));
    BRV_TRY(r.file_idx, read_file_idx(fields.raw("fileIdx")));
    BRV_TRY(r.file_name, fields.opt_text("fileName"));
    BRV_TRY(r.title, fields.opt_text("title"));
    BRV_TRY(auto trackers, fields.opt_text_list("trackers"));
    // Absent trackers and an empty list end up the same.
    r.trackers = trackers.value_or(std::vector<std::string>{});
    return r;
}

void add_debrid_commands(dispatch::CommandTable& table) {
    // The argument is declared as any, so its shape is checked by the handler and not by this row.
    table.push_back({"debrid_resolve", dispatch::Mode::Job, {dispatch::arg::any("request")}, debrid_resolve_command});
    // The resolver screens check and store PikPak credentials with this subsystem's sign-in
    // and token memory; they are handed over when the command table is built at start.
    addons::set_pikpak_auth({
        [](const net::HttpClient& http, const std::string& credential) -> Result<addons::PikPakTokens> {
            // A failed sign-in is returned to the add-on side as its error; on success the refresh
            // token and the user id are handed over.
            BRV_TRY(PikPakAuth auth, pikpak_sign_in(http, credential));
            return addons::PikPakTokens{auth.refresh_token, auth.user_id};
        },
        [](const std::string& credential) { return take_pikpak_refresh_token(credential); },
    });
}

}  // namespace brivanta::debrid
