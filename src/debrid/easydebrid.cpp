#include "debrid/easydebrid.h"

#include "cloud/endpoints.h"
#include "core/remote_json.h"

namespace brivanta::debrid {

std::vector<ProviderFile> easydebrid_file_entries(const json& files) {
    std::vector<ProviderFile> out;
    if (!files.is_array()) return out;
    for (const auto& f : files) {
        if (!f.is_object()) continue;
        auto link = usable_link(member(f, "url"), true);
        if (!link) continue;
        ProviderFile file;
        file.name = text_or(first_member(f, {"filename", "name"}), "file");
        file.id = *link;
        file.size = json_int_or_zero(member(f, "size"));
        out.push_back(std::move(file));
    }
    return out;
}

Result<DebridResolveResult> easydebrid_resolve(const ProviderJob& job) {
    auto request = json_post(cloud::endpoints().easydebrid_api + "/api/v1/link/generate", {{"url", job.magnet}});
    request.headers.push_back(bearer(job.resolver.api_key));
    BRV_TRY(json reply, provider_request(*job.http, request, "EasyDebrid", job.resolver.api_key));
    const json* files = member(reply, "files");
    auto entries = files ? easydebrid_file_entries(*files) : std::vector<ProviderFile>{};
    if (entries.empty()) return fail("EasyDebrid has no cached file for this magnet");
    BRV_TRY(ProviderFile chosen, pick_torrent_file(entries, job.request.file_idx, job.request.file_name));
    return debrid_result("easydebrid", chosen.id, chosen.name, true, std::nullopt);
}

}  // namespace brivanta::debrid
