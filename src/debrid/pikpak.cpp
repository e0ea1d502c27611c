#include "debrid/pikpak.h"

#include <map>
#include <mutex>

#include "core/remote_json.h"
#include "core/text.h"
#include "debrid/pikpak_auth.h"
#include "debrid/resolver_rows.h"
#include "net/url.h"

namespace brivanta::debrid {

namespace {

constexpr std::string_view kNoLink = "PikPak returned no download link";

// Renewed refresh tokens not yet stored in the account, by the credential they replace.
struct UnsavedRenewals {
    std::mutex mutex;
    std::map<std::string, std::string, std::less<>> tokens;
};

UnsavedRenewals& unsaved() {
    static UnsavedRenewals renewals;
    return renewals;
}

std::optional<std::string> unsaved_token(std::string_view credential) {
    auto& u = unsaved();
    std::lock_guard<std::mutex> lock(u.mutex);
    auto it = u.tokens.find(credential);
    if (it == u.tokens.end()) return std::nullopt;
    return it->second;
}

void set_unsaved_token(const std::string& credential, std::optional<std::string> token) {
    auto& u = unsaved();
    std::lock_guard<std::mutex> lock(u.mutex);
    if (token)
        u.tokens[credential] = std::move(*token);
    else
        u.tokens.erase(credential);
}

// Stores the renewed credential in the row, retrying once.
Status store_renewal(const ProviderJob& job, const std::string& refresh_token) {
    cloud::CloudClient cloud{job.http, std::nullopt};
    auto saved = save_pikpak_credential(cloud, job.access_token, job.resolver, refresh_token);
    if (!saved) saved = save_pikpak_credential(cloud, job.access_token, job.resolver, refresh_token);
    return saved;
}

}  // namespace

std::optional<ProviderFile> pikpak_file_entry(const json& element) {
    if (!element.is_object()) return std::nullopt;
    const std::string* kind = as_string(member(element, "kind"));
    bool folder = kind && kind->find("folder") != std::string::npos;
    auto id = non_empty_string(member(element, "id"));
    if (!id) return std::nullopt;
    ProviderFile file;
    file.name = text_or(member(element, "name"), "file") + (folder ? "/" : "");
    file.size = json_int_or_zero(member(element, "size"));
    file.id = *id;
    return file;
}

std::vector<ProviderFile> pikpak_list_folder(const json& reply) {
    std::vector<ProviderFile> out;
    const json* files = member(reply, "files");
    if (!files || !files->is_array()) return out;
    for (const auto& element : *files)
        if (auto entry = pikpak_file_entry(element)) out.push_back(std::move(*entry));
    return out;
}

Result<DebridResolveResult> pikpak_resolve(const ProviderJob& job) {
    const std::string credential(trim_space(job.resolver.api_key));
    // A renewal that could not be stored earlier replaces the row's (possibly spent) credential.
    auto signed_in = Result<PikPakAuth>(fail(""));
    if (auto pending = unsaved_token(credential)) signed_in = pikpak_sign_in(*job.http, *pending);
    if (!signed_in) signed_in = pikpak_sign_in(*job.http, job.resolver.api_key);
    BRV_TRY(PikPakAuth auth, std::move(signed_in));
    if (job.resolver.id >= 1 && auth.refresh_token != job.resolver.api_key) {
        // A renewal the account does not take is kept in memory and saved at the next run;
        // the download goes on with it meanwhile.
        if (store_renewal(job, auth.refresh_token))
            set_unsaved_token(credential, std::nullopt);
        else
            set_unsaved_token(credential, auth.refresh_token);
    }
    const std::string device = pikpak_device_id(auth.refresh_token);
    auto drive = [&](std::string method, const std::string& path, const std::optional<json>& body = std::nullopt) {
        return pikpak_request(*job.http, std::move(method), path, body, auth, device);
    };
    auto path_of = [](std::string_view pattern, const std::string& id) { return net::fill_url(pattern, "", {id}); };

    json task_body = {{"folder_type", "DOWNLOAD"},
                      {"kind", "drive#file"},
                      {"name", job.request.title.value_or("brivanta")},
                      {"upload_type", "UPLOAD_TYPE_URL"},
                      {"url", {{"url", job.magnet}}}};
    BRV_TRY(json created, drive("POST", "/drive/v1/files", task_body));
    std::optional<std::string> task_id;
    if (const std::string* t = as_string(json_at(created, {"task", "id"}))) task_id = *t;
    std::optional<std::string> file_id;
    if (const json* f = json_at(created, {"task", "file_id"})) {
        if (const std::string* text = as_string(f)) file_id = *text;
    } else if (const std::string* text = as_string(json_at(created, {"file", "id"}))) {
        file_id = *text;
    }
    bool cached = true;
    PollDeadline deadline(job.pace());

    for (;;) {
        if (task_id) {
            BRV_TRY(std::string path, path_of("{}/drive/v1/tasks/{}", *task_id));
            BRV_TRY(json task, drive("GET", path));
            std::string phase = text_or(member(task, "phase"), "");
            if (phase == "PHASE_TYPE_ERROR") return fail("PikPak offline download failed");
            if (const std::string* f = as_string(member(task, "file_id"))) file_id = *f;
            if (phase == "PHASE_TYPE_COMPLETE") {
                if (!file_id) return fail("PikPak returned no file id");
                break;
            }
        } else if (file_id) {
            break;
        }
        if (deadline.expired_or_wait()) return fail("PikPak timed out waiting for the download");
        cached = false;
    }

    BRV_TRY(std::string file_path, path_of("{}/drive/v1/files/{}", *file_id));
    BRV_TRY(json file, drive("GET", file_path));
    ProviderFile chosen;
    const std::string* kind = as_string(member(file, "kind"));
    if (kind && kind->find("folder") != std::string::npos) {
        auto listing = [&](const std::string& folder) -> Result<std::vector<ProviderFile>> {
            BRV_TRY(std::string path, path_of("{}/drive/v1/files?parent_id={}&limit=200", folder));
            BRV_TRY(json reply, drive("GET", path));
            return pikpak_list_folder(reply);
        };
        BRV_TRY(auto entries, listing(*file_id));
        if (entries.empty()) return fail("PikPak folder has no files yet");
        bool all_folders = true;
        for (const auto& e : entries)
            if (e.name.empty() || e.name.back() != '/') all_folders = false;
        if (all_folders) {
            const ProviderFile* largest = &entries.front();
            for (const auto& e : entries)
                if (e.size >= largest->size) largest = &e;
            BRV_TRY(auto inner, listing(largest->id));
            if (!inner.empty()) entries = std::move(inner);
        }
        BRV_TRY(chosen, pick_torrent_file(entries, job.request.file_idx, job.request.file_name));
    } else {
        chosen.name = text_or(member(file, "name"), "file");
        chosen.id = *file_id;
        chosen.size = json_int_or_zero(member(file, "size"));
    }

    BRV_TRY(std::string link_path, path_of("{}/drive/v1/files/{}?usage=CACHE", chosen.id));
    BRV_TRY(json media, drive("GET", link_path));
    auto link = usable_link(json_at(media, {"medias", "0", "link", "url"}), false);
    if (!link) link = usable_link(member(media, "web_content_link"), false);
    if (!link) return fail(std::string(kNoLink));

    if (!job.resolver.add_to_cloud) (void)drive("POST", "/drive/v1/files:batchTrash", json{{"ids", json::array({*file_id})}});
    return debrid_result("pikpak", *link, chosen.name, cached, std::nullopt);
}

}  // namespace brivanta::debrid
