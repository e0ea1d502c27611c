/*
 * Adds the magnet to a Debrid-Link seedbox and polls the listing until files with links appear.
 * debridlink_send puts the key on each request, and linked_files reduces a torrent to the files
 * that can be played. An empty result from it is the sign to keep polling; there is no separate
 * ready flag. The link found in the listing is returned as it is, with no unlock call.
 */
#include "debrid/debridlink.h"

#include "cloud/endpoints.h"
#include "core/remote_json.h"

namespace brivanta::debrid {

namespace {

Result<json> debridlink_send(const ProviderJob& job, net::HttpRequest request, std::string_view label) {
    request.headers.push_back(bearer(job.resolver.api_key));
    return provider_request(*job.http, request, label, job.resolver.api_key);
}

// The torrent's files whose link begins "http", in their order.
std::vector<ProviderFile> linked_files(const json& torrent) {
    std::vector<ProviderFile> out;
    const json* files = member(torrent, "files");
    if (!files || !files->is_array()) return out;
    for (const auto& f : *files) {
        ProviderFile file;
        file.name = text_or(member(f, "name"), "file");
        file.size = json_int_or_zero(member(f, "size"));
        // The link serves as the file's id. A file without one gets "", which the next test drops.
        file.id = text_or(first_member(f, {"downloadUrl", "url"}), "");
        if (file.id.size() > 3 && file.id.compare(0, 4, "http") == 0) out.push_back(std::move(file));
    }
    return out;
}

}  // namespace

Result<DebridResolveResult> debridlink_resolve(const ProviderJob& job) {
    const std::string base = cloud::endpoints().debrid_link_api;
    BRV_TRY(json added, debridlink_send(job, json_post(base + "/api/v2/seedbox/add", {{"url", job.magnet}}),
                                        "Debrid-Link add"));
    // The added torrent may be wrapped in "value" or be the reply itself, and may be the first
    // element of a list; after these two lines `item` is the torrent in each case.
    json item = member(added, "value") ? added["value"] : added;
    // The element lives inside `item`, so it is copied before `item` is overwritten.
    if (item.is_array() && !item.empty()) item = json(item.front());
    const std::string* id = as_string(member(item, "id"));
    if (!id) return fail("Debrid-Link add returned no id");
    const std::string torrent_id = *id;
    bool cached = true;
    PollDeadline deadline(job.pace());

    std::vector<ProviderFile> files;
    for (;;) {
        BRV_TRY(json listed, debridlink_send(job, get_with_query(base + "/api/v2/seedbox/list", {{"ids", torrent_id}}),
                                             "Debrid-Link list"));
        // Falls back to the torrent from the add reply when the listing does not contain this id,
        // so links given there still count. The pointer may lead into `listed`, which ends with
        // the round; linked_files copies what is kept.
        const json* torrent = &item;
        if (const json* value = member(listed, "value"); value && value->is_array())
            for (const auto& t : *value)
                if (const std::string* tid = as_string(member(t, "id")); tid && *tid == torrent_id) {
                    torrent = &t;
                    break;
                }
        files = linked_files(*torrent);
        if (!files.empty()) break;
        if (deadline.expired_or_wait()) return fail("Debrid-Link timed out waiting for a download link");
        // Stays true only if the first listing already had a link; one round of waiting makes the
        // result uncached.
        cached = false;
    }

    BRV_TRY(ProviderFile chosen, pick_torrent_file(files, job.request.file_idx, job.request.file_name));
    // Done after the choice, with the outcome ignored, so a failed removal does not lose the link.
    if (!job.resolver.add_to_cloud)
        (void)debridlink_send(job, json_post(base + "/api/v2/seedbox/remove", {{"ids", json::array({torrent_id})}}),
                              "Debrid-Link remove");
    return debrid_result("debridlink", chosen.id, chosen.name, cached, std::nullopt);
}

}  // namespace brivanta::debrid
