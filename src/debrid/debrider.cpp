/*
 * Gets a playable link from a Debrider task made for the magnet. create_task tries two body forms,
 * and debrider_task_object unwraps the reply. debrider_ready_result then decides whether the
 * task's files can be used, first on the create reply and, if that has none, on each poll. The
 * file entries carry their links directly, so the chosen entry's id is already the play URL and no
 * unlock call follows.
 */
#include "debrid/debrider.h"

#include "cloud/endpoints.h"
#include "cloud/request.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "net/http_status.h"
#include "net/url.h"

namespace brivanta::debrid {

namespace {

// Limits how much of a reply's text is quoted in an error message.
constexpr size_t kBodyBudget = 160;

net::HttpRequest create_request(const ProviderJob& job, const json& body) {
    net::HttpRequest r = json_post(cloud::endpoints().debrider_api + "/api/v1/tasks", body);
    r.headers.push_back(bearer(job.resolver.api_key));
    return r;
}

// Best effort: a URL that cannot be built or a failed request is ignored, because the callers
// already have their outcome and must not lose it over the clean-up.
void debrider_delete(const ProviderJob& job, const std::string& task_id) {
    auto url = net::fill_url("{}/api/v1/tasks/{}", cloud::endpoints().debrider_api, {task_id});
    if (!url) return;
    net::HttpRequest r = get_with_query(*url, {});
    r.method = "DELETE";
    r.headers.push_back(bearer(job.resolver.api_key));
    (void)provider_request(*job.http, r, "Debrider delete", job.resolver.api_key);
}

// The first create, and the second in its other body form when the first is refused; a
// refused second create reports the first refusal.
Result<json> create_task(const ProviderJob& job) {
    const std::string& key = job.resolver.api_key;
    // The key travels as a header value, so it is checked before anything is sent.
    BRV_CHECK(check_header_values(bearer(key).second));
    auto sent = job.http->send(create_request(job, {{"data", {{"magnetLink", job.magnet}}}, {"type", "magnet"}}));
    if (!sent) return fail(mask_key(sent.error(), key));
    // Masked before it is clipped: clipping first could cut the key in two and leave a piece that
    // the masking no longer recognises.
    std::string quoted = clip_debrid_text(mask_key(cloud::response_text(*sent), key), kBodyBudget);
    if (sent->status >= 200 && sent->status <= 299) {
        auto parsed = parse_remote_json(cloud::response_text(*sent));
        // An accepted create with an unreadable body ends here and does not go on to the second
        // form, which would send another create after a success.
        if (!parsed) return fail("Debrider create: " + quoted);
        return std::move(*parsed);
    }
    // The other form puts the magnet text directly under "data" instead of in an object with
    // "magnetLink". A failure to send it is reported as itself, not as the first refusal.
    auto second = job.http->send(create_request(job, {{"data", job.magnet}, {"type", "magnet"}}));
    if (!second) return fail(mask_key(second.error(), key));
    auto reply = read_provider_reply(*second, "Debrider create", key);
    if (reply) return reply;
    return fail("Debrider create HTTP " + net::http_status_text(sent->status) + ": " + quoted);
}

// The comparison is exact, so the caller must pass the status in lower case.
bool is_ready_word(std::string_view status) {
    for (std::string_view w : {"ready", "complete", "finished", "completed", "downloaded"})
        if (status == w) return true;
    return false;
}

}  // namespace

json debrider_task_object(const json& reply) {
    if (!reply.is_object()) return reply;
    // Once "data" is present, "task" is no longer looked at: {"data": [], "task": {...}} gives the
    // whole reply.
    if (const json* data = member(reply, "data")) return data->is_object() ? *data : reply;
    if (const json* task = member(reply, "task"); task && task->is_object()) return *task;
    return reply;
}

std::optional<std::string> debrider_task_id(const json& task) {
    const json* id = member(task, "id");
    if (!id) return std::nullopt;
    const std::string* text = as_string(id);
    std::string value = text ? *text : std::to_string(json_int_or_zero(id));
    // Zero stands for an id that could not be read, so it must not end up in a task URL.
    if (value.empty() || value == "0") return std::nullopt;
    return value;
}

std::optional<ProviderFile> debrider_file_entry(const json& element) {
    if (!element.is_object()) return std::nullopt;
    const json* link_value = first_member(element, {"download_link", "downloadUrl", "url"});
    auto link = usable_link(link_value, true);
    if (!link) return std::nullopt;
    ProviderFile file;
    file.name = text_or(first_member(element, {"name", "filename"}), "file");
    file.id = *link;
    file.size = json_int_or_zero(member(element, "size"));
    return file;
}

// The two layers mean different things: an empty optional tells the caller to keep waiting, while
// a Result, even one holding an error, is final and ends the polling.
std::optional<Result<DebridResolveResult>> debrider_ready_result(const json& task, const DebridResolveRequest& request,
                                                                 bool cached) {
    const json* files = member(task, "files");
    if (!files || !files->is_array()) return std::nullopt;
    std::vector<ProviderFile> entries;
    for (const auto& element : *files)
        if (auto entry = debrider_file_entry(element)) entries.push_back(std::move(*entry));
    if (entries.empty()) return std::nullopt;
    // With `cached` set, files with links are enough and the status is ignored. While polling,
    // links beside a status such as "Downloading" do not count yet, whereas "Completed" or no
    // status at all does.
    if (!cached)
        if (auto status = non_empty_string(member(task, "status")); status && !is_ready_word(ascii_lower(*status)))
            return std::nullopt;
    auto chosen = pick_torrent_file(entries, request.file_idx, request.file_name);
    if (!chosen) return Result<DebridResolveResult>(fail(chosen.error()));
    return debrid_result("debrider", chosen->id, chosen->name, cached, std::nullopt);
}

Result<DebridResolveResult> debrider_resolve(const ProviderJob& job) {
    BRV_TRY(json created, create_task(job));
    json task = debrider_task_object(created);
    if (auto outcome = debrider_ready_result(task, job.request, true)) {
        // The delete also runs when the outcome is a failed choice. A missing id merely skips it
        // here; it becomes an error further down, where polling needs the id.
        if (auto id = debrider_task_id(task); id && !job.resolver.add_to_cloud) debrider_delete(job, *id);
        return std::move(*outcome);
    }
    auto id = debrider_task_id(task);
    if (!id) return fail("Debrider create returned no task id");
    const std::string task_id = *id;
    BRV_TRY(std::string task_url, net::fill_url("{}/api/v1/tasks/{}", cloud::endpoints().debrider_api, {task_id}));
    PollDeadline deadline(job.pace());
    for (;;) {
        net::HttpRequest r = get_with_query(task_url, {});
        r.headers.push_back(bearer(job.resolver.api_key));
        BRV_TRY(json reply, provider_request(*job.http, r, "Debrider task", job.resolver.api_key));
        json current = debrider_task_object(reply);
        std::string status = ascii_lower(non_empty_string(member(current, "status")).value_or(""));
        // Tested before the files, so a failed task is refused even if it lists links.
        if (status == "failed" || status == "error") return fail("Debrider task failed");
        if (auto outcome = debrider_ready_result(current, job.request, false)) {
            if (!job.resolver.add_to_cloud) debrider_delete(job, task_id);
            return std::move(*outcome);
        }
        // Reached only when this round gave no outcome; the message carries the status last seen,
        // which is empty when the reply had none.
        if (deadline.expired_or_wait()) return fail("Debrider timed out (status=" + status + ")");
    }
}

}  // namespace brivanta::debrid
