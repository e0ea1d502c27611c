#include "debrid/premiumize.h"

#include "cloud/endpoints.h"
#include "core/remote_json.h"

namespace brivanta::debrid {

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// One Premiumize call: the key first, then the call's pairs, as a form body (POST) or a
// query (GET); a reply whose status is "error" is a refusal.
Result<json> premiumize_call(const ProviderJob& job, bool post, std::string_view path, Pairs own) {
    Pairs pairs = {{"apikey", job.resolver.api_key}};
    for (auto& pair : own) pairs.push_back(std::move(pair));
    std::string url = cloud::endpoints().premiumize_api + "/api/" + std::string(path);
    auto request = post ? form_post(url, pairs) : get_with_query(url, pairs);
    BRV_TRY(json reply, provider_request(*job.http, request, "Premiumize", job.resolver.api_key));
    const std::string* status = as_string(member(reply, "status"));
    if (status && *status == "error")
        return fail(mask_key(provider_error_message(reply).value_or("Premiumize rejected the request"),
                             job.resolver.api_key));
    return reply;
}

// A member written as compact JSON without its surrounding double quotes.
std::string unquoted(const json& value) {
    std::string text = value.dump();
    size_t a = 0, b = text.size();
    while (a < b && text[a] == '"') ++a;
    while (b > a && text[b - 1] == '"') --b;
    return text.substr(a, b - a);
}

}  // namespace

std::optional<ProviderFile> premiumize_content_file(const json& entry) {
    if (!entry.is_object()) return std::nullopt;
    auto link = usable_link(first_member(entry, {"link", "stream_link"}), false);
    if (!link) return std::nullopt;
    ProviderFile file;
    file.name = text_or(first_member(entry, {"path", "name"}), "file");
    file.id = *link;
    file.size = json_int_or_zero(member(entry, "size"));
    return file;
}

std::optional<Result<DebridResolveResult>> premiumize_content_result(const json& reply,
                                                                     const DebridResolveRequest& request) {
    const json* content = member(reply, "content");
    if (!content || !content->is_array()) return std::nullopt;
    std::vector<ProviderFile> files;
    for (const auto& entry : *content)
        if (auto file = premiumize_content_file(entry)) files.push_back(std::move(*file));
    if (files.empty()) return std::nullopt;
    auto chosen = pick_torrent_file(files, request.file_idx, request.file_name);
    if (!chosen) return Result<DebridResolveResult>(fail(chosen.error()));
    return debrid_result("premiumize", chosen->id, chosen->name, true, std::nullopt);
}

Result<DebridResolveResult> premiumize_resolve(const ProviderJob& job) {
    // A refused or failed direct download only means Premiumize does not hold it yet.
    if (auto direct = premiumize_call(job, true, "transfer/directdl", {{"src", job.magnet}}))
        if (auto outcome = premiumize_content_result(*direct, job.request)) return std::move(*outcome);

    BRV_TRY(json created, premiumize_call(job, true, "transfer/create", {{"src", job.magnet}}));
    const json* id_value = member(created, "id");
    std::string transfer_id;
    if (id_value) {
        const std::string* text = as_string(id_value);
        transfer_id = text ? *text : std::to_string(json_int_or_zero(id_value));
    }
    if (!id_value || transfer_id.empty() || transfer_id == "0")
        return fail(mask_key(provider_error_message(created).value_or("Premiumize did not accept the magnet"),
                             job.resolver.api_key));
    PollDeadline deadline(job.pace());

    std::optional<Result<DebridResolveResult>> outcome;
    while (!outcome) {
        BRV_TRY(json listed, premiumize_call(job, false, "transfer/list", {}));
        const json* transfer = nullptr;
        if (const json* all = member(listed, "transfers"); all && all->is_array())
            for (const auto& t : *all) {
                if (!t.is_object()) continue;
                const json* tid = member(t, "id");
                const std::string* tid_text = as_string(tid);
                if ((tid_text && *tid_text == transfer_id) || std::to_string(json_int_or_zero(tid)) == transfer_id) {
                    transfer = &t;
                    break;
                }
            }
        auto status = transfer ? non_empty_string(member(*transfer, "status")) : std::nullopt;
        if (status) {
            if (*status == "error" || *status == "banned" || *status == "timeout")
                return fail("Premiumize transfer " + *status);
            const json* folder = member(*transfer, "folder_id");
            std::string folder_id = folder ? unquoted(*folder) : "";
            if (*status == "finished" && folder && !folder_id.empty() && folder_id != "null") {
                BRV_TRY(json content, premiumize_call(job, false, "folder/list", {{"id", folder_id}}));
                outcome = premiumize_content_result(content, job.request);
                if (outcome) break;
            }
        }
        if (deadline.expired_or_wait()) return fail("Premiumize timed out waiting for the transfer");
    }
    if (!job.resolver.add_to_cloud) (void)premiumize_call(job, true, "transfer/delete", {{"id", transfer_id}});
    return std::move(*outcome);
}

}  // namespace brivanta::debrid
