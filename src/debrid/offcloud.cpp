#include "debrid/offcloud.h"

#include "cloud/endpoints.h"
#include "core/remote_json.h"
#include "net/url.h"

namespace brivanta::debrid {

namespace {

Result<json> offcloud_post(const ProviderJob& job, std::string_view path, const json& body) {
    auto request = json_post(cloud::endpoints().offcloud_api + std::string(path), body);
    request.url += "?" + net::form_encode({{"key", job.resolver.api_key}});
    return provider_request(*job.http, request, "Offcloud", job.resolver.api_key);
}

std::string result_file_name(const ProviderJob& job) { return job.request.file_name.value_or("file"); }

Result<DebridResolveResult> offcloud_finish(const ProviderJob& job, const std::string& request_id,
                                            const std::string& link, bool cached) {
    if (!job.resolver.add_to_cloud) (void)offcloud_post(job, "/api/cloud/remove", {{"requestId", request_id}});
    return debrid_result("offcloud", link, result_file_name(job), cached, std::nullopt);
}

}  // namespace

std::optional<std::string> offcloud_download_url(const json& reply) { return usable_link(member(reply, "url"), true); }

Result<DebridResolveResult> offcloud_resolve(const ProviderJob& job) {
    BRV_TRY(json explored, offcloud_post(job, "/api/cloud/explore", {{"url", job.magnet}}));
    if (!member(explored, "not_available"))
        if (auto link = offcloud_download_url(explored))
            return debrid_result("offcloud", *link, result_file_name(job), true, std::nullopt);

    BRV_TRY(json cloud_reply, offcloud_post(job, "/api/cloud", {{"url", job.magnet}}));
    if (const std::string* refusal = as_string(member(cloud_reply, "not_available")))
        return fail("Offcloud cannot download this magnet (" + mask_key(*refusal, job.resolver.api_key) + ")");
    const std::string* id = as_string(member(cloud_reply, "requestId"));
    if (!id) return fail("Offcloud cloud download returned no requestId");
    const std::string request_id = *id;
    const std::string* at_once = as_string(member(cloud_reply, "status"));
    if (auto link = offcloud_download_url(cloud_reply); link && at_once && *at_once == "downloaded")
        return offcloud_finish(job, request_id, *link, true);

    PollDeadline deadline(job.pace());
    for (;;) {
        BRV_TRY(json reply, offcloud_post(job, "/api/cloud/status", {{"requestId", request_id}}));
        std::string status = text_or(member(reply, "status"), "");
        if (status == "error") return fail("Offcloud cloud download failed");
        if (status == "downloaded") {
            auto link = offcloud_download_url(reply);
            if (!link) link = offcloud_download_url(cloud_reply);
            if (!link) return fail("Offcloud finished without a download URL");
            return offcloud_finish(job, request_id, *link, false);
        }
        if (deadline.expired_or_wait()) return fail("Offcloud timed out waiting for the cloud download");
    }
}

}  // namespace brivanta::debrid
