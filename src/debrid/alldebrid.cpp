/*
 * Turns a magnet into a playable link through a chain of AllDebrid calls, all sent by
 * alldebrid_request. alldebrid_resolve uploads the magnet, then polls by the returned id,
 * rebuilding the file list with collect_alldebrid_files in each round. Once the magnet is ready
 * and has files, one is picked and its link unlocked. The optional delete comes last, when the
 * playable link is already in hand.
 */
#include "debrid/alldebrid.h"

#include "cloud/endpoints.h"
#include "core/remote_json.h"
#include "core/text.h"

namespace brivanta::debrid {

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// One AllDebrid call: a GET whose query starts with the agent and the key; a reply whose
// status is "error" is a refusal.
Result<json> alldebrid_request(const ProviderJob& job, std::string_view path, Pairs own, std::string_view label) {
    Pairs query = {{"agent", "Brivanta"}, {"apikey", job.resolver.api_key}};
    for (auto& pair : own) query.push_back(std::move(pair));
    auto request = get_with_query(cloud::endpoints().alldebrid_api + std::string(path), query);
    BRV_TRY(json reply, provider_request(*job.http, request, label, job.resolver.api_key));
    const std::string* status = as_string(member(reply, "status"));
    // A reply that provider_request accepted can still carry a refusal in its body. Its message is
    // masked because the key was part of the query and could be echoed.
    if (status && *status == "error")
        return fail(mask_key(provider_error_message(reply).value_or("AllDebrid rejected the request"),
                             job.resolver.api_key));
    return reply;
}

}  // namespace

void collect_alldebrid_files(const json& tree, std::vector<ProviderFile>& out) {
    if (!tree.is_array()) return;
    for (const auto& node : tree) {
        if (!node.is_object()) continue;
        const json* link = first_member(node, {"l", "link"});
        if (auto text = non_empty_string(link)) {
            ProviderFile file;
            file.name = text_or(first_member(node, {"n", "name"}), "file");
            // The id of a file here is its link, which alldebrid_resolve later sends to be
            // unlocked.
            file.id = *text;
            file.size = json_int_or_zero(first_member(node, {"s", "size"}));
            out.push_back(std::move(file));
        }
        // Looked at even when the node had a link of its own, so a node can add itself and its
        // children. A value that is not an array ends the recursion.
        if (const json* children = first_member(node, {"e", "files"})) collect_alldebrid_files(*children, out);
    }
}

Result<DebridResolveResult> alldebrid_resolve(const ProviderJob& job) {
    BRV_TRY(json uploaded, alldebrid_request(job, "/v4/magnet/upload", {{"magnets[]", job.magnet}}, "AllDebrid upload"));
    const json* found = json_at(uploaded, {"data", "magnets", "0"});
    if (!found) return fail("AllDebrid upload returned no magnet");
    const json magnet = *found;
    // The magnet's own entry can hold an error although the reply as a whole was accepted.
    if (const json* error = member(magnet, "error"))
        if (const std::string* message = as_string(member(*error, "message")))
            return fail("AllDebrid upload: " + *message);
    int64_t id = json_int_or_zero(member(magnet, "id"));
    if (id <= 0) return fail("AllDebrid upload missing id");
    const json* ready_flag = member(magnet, "ready");
    // Starts from the upload's ready flag and is cleared by any round that has to wait. The result
    // therefore says cached only when the upload reported ready and the first status poll already
    // had files.
    bool cached = ready_flag && ready_flag->is_boolean() && ready_flag->get<bool>();
    PollDeadline deadline(job.pace());

    std::vector<ProviderFile> files;
    for (;;) {
        BRV_TRY(json reply, alldebrid_request(job, "/v4/magnet/status", {{"id", std::to_string(id)}}, "AllDebrid status"));
        json state;
        // The status may come as a list, of which the first entry counts, as a single object, or
        // as the bare reply. An empty list gives null, which cannot count as ready.
        if (const json* m = json_at(reply, {"data", "magnets"}))
            state = m->is_array() ? (m->empty() ? json() : m->front()) : *m;
        else
            state = reply;
        bool ready = false;
        if (state.is_object()) {
            const std::string* status = as_string(member(state, "status"));
            const json* flag = member(state, "ready");
            ready = (status && status->size() == 5 && ascii_lower(*status) == "ready") ||
                    (flag && flag->is_boolean() && flag->get<bool>());
        }
        // Each poll delivers the whole tree again; without the clear, files would pile up as
        // duplicates and upset the choice by index.
        files.clear();
        if (const json* tree = member(state, "files")) collect_alldebrid_files(*tree, files);
        // Ready without files is not enough, since there would be nothing to pick; polling goes
        // on. This test precedes the status code, so a ready magnet with files is taken whatever
        // its code.
        if (ready && !files.empty()) break;
        int64_t code = json_int_or_zero(member(state, "statusCode"));
        if (code >= 5 && code <= 8) return fail("AllDebrid magnet failed (statusCode=" + std::to_string(code) + ")");
        if (deadline.expired_or_wait()) return fail("AllDebrid timed out waiting for the magnet");
        cached = false;
    }

    BRV_TRY(ProviderFile chosen, pick_torrent_file(files, job.request.file_idx, job.request.file_name));
    BRV_TRY(json unlocked, alldebrid_request(job, "/v4/link/unlock", {{"link", chosen.id}}, "AllDebrid unlock"));
    const std::string* link = as_string(json_at(unlocked, {"data", "link"}));
    if (!link) return fail("AllDebrid unlock returned no link");
    std::string url = *link;
    // The outcome is dropped on purpose: a failed delete must not cost the caller the link already
    // unlocked.
    if (!job.resolver.add_to_cloud)
        (void)alldebrid_request(job, "/v4/magnet/delete", {{"id", std::to_string(id)}}, "AllDebrid delete");
    return debrid_result("alldebrid", url, chosen.name, cached, id);
}

}  // namespace brivanta::debrid
