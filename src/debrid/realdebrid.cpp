#include "debrid/realdebrid.h"

#include "cloud/endpoints.h"
#include "core/remote_json.h"
#include "net/url.h"

namespace brivanta::debrid {

namespace {

struct RealDebrid {
    const ProviderJob& job;
    std::string base = cloud::endpoints().real_debrid_api;

    Result<json> send(net::HttpRequest request, std::string_view label) const {
        request.headers.push_back(bearer(job.resolver.api_key));
        return provider_request(*job.http, request, label, job.resolver.api_key);
    }
    Result<json> form(std::string_view path, const std::string& field, std::string value, std::string_view label) const {
        return send(form_post(base + std::string(path), {{field, std::move(value)}}), label);
    }
    Result<std::string> torrent_url(std::string_view pattern, const std::string& id) const {
        return net::fill_url(pattern, base, {id});
    }
};

const json& array_or_empty(const json& reply, std::string_view key) {
    static const json empty = json::array();
    const json* v = member(reply, key);
    return v && v->is_array() ? *v : empty;
}

// The candidate files; `by_position` puts each file's position in its id, else Real-Debrid's id.
std::vector<ProviderFile> candidates(const json& files, bool by_position) {
    std::vector<ProviderFile> out;
    for (size_t i = 0; i < files.size(); ++i) {
        const json& f = files[i];
        ProviderFile file;
        file.name = text_or(member(f, "path"), "file");
        file.id = by_position ? std::to_string(i) : std::to_string(json_int_or_zero(member(f, "id")));
        file.size = json_int_or_zero(member(f, "bytes"));
        out.push_back(std::move(file));
    }
    return out;
}

bool is_selected(const json& file) {
    const json* s = member(file, "selected");
    return s && ((s->is_boolean() && s->get<bool>()) || json_int_or_zero(s) == 1);
}

// Real-Debrid lists links only for the selected files, in file order: the chosen file's link
// is found by its rank among them. Without selection marks the position is used as it is.
std::optional<size_t> link_index(const json& files, size_t position) {
    bool marked = false;
    for (const auto& f : files)
        if (member(f, "selected")) marked = true;
    if (!marked) return position;
    if (!is_selected(files[position])) return std::nullopt;
    size_t rank = 0;
    for (size_t i = 0; i < position; ++i)
        if (is_selected(files[i])) ++rank;
    return rank;
}

// The file to play among `files`, each with its position as its id. After this run selected a
// file, it is that file, found by Real-Debrid's id, even where the pick by position would take
// another (a file index that is one of Real-Debrid's ids but no position); a selected file gone
// from the list has no link to play. Ids that tell no file apart (missing or repeated) leave it
// to the pick by position, as for a torrent whose files were chosen before this run.
Result<ProviderFile> file_to_play(const json& files, const std::optional<std::string>& selected_id,
                                  const DebridResolveRequest& request) {
    std::vector<ProviderFile> by_position = candidates(files, true);
    if (selected_id && !by_position.empty()) {
        size_t matches = 0;
        size_t at = 0;
        for (size_t i = 0; i < files.size(); ++i) {
            if (std::to_string(json_int_or_zero(member(files[i], "id"))) != *selected_id) continue;
            ++matches;
            at = i;
        }
        if (matches == 0) return fail("Real-Debrid link missing");
        if (matches == 1) return by_position[at];
    }
    return pick_torrent_file(by_position, request.file_idx, request.file_name);
}

}  // namespace

Result<DebridResolveResult> realdebrid_resolve(const ProviderJob& job) {
    RealDebrid rd{job};
    BRV_TRY(json added, rd.form("/rest/1.0/torrents/addMagnet", "magnet", job.magnet, "Real-Debrid add"));
    const std::string* id_text = as_string(member(added, "id"));
    if (!id_text) return fail("Real-Debrid add returned no torrent id");
    const std::string torrent_id = *id_text;
    PollDeadline deadline(job.pace());
    bool selected = false;
    std::optional<std::string> selected_id;  // Real-Debrid's id of the file this run selected

    BRV_TRY(std::string info_url, rd.torrent_url("{}/rest/1.0/torrents/info/{}", torrent_id));
    json info;
    std::string status;
    for (;;) {
        BRV_TRY(info, rd.send(get_with_query(info_url, {}), "Real-Debrid info"));
        status = non_empty_string(member(info, "status")).value_or("");
        if (status == "dead" || status == "error" || status == "virus" || status == "magnet_error")
            return fail("Real-Debrid torrent " + status);
        const json& files = array_or_empty(info, "files");
        if (!array_or_empty(info, "links").empty()) break;
        if (!selected && !files.empty() && status == "waiting_files_selection") {
            BRV_TRY(ProviderFile chosen, pick_torrent_file(candidates(files, false), job.request.file_idx,
                                                           job.request.file_name));
            BRV_TRY(std::string select_url, rd.torrent_url("{}/rest/1.0/torrents/selectFiles/{}", torrent_id));
            BRV_TRY(json ignored, rd.send(form_post(select_url, {{"files", chosen.id}}), "Real-Debrid select"));
            (void)ignored;
            selected = true;
            selected_id = chosen.id;
            continue;
        }
        if (deadline.expired_or_wait()) return fail("Real-Debrid timed out (status=" + status + ")");
    }

    const json& files = array_or_empty(info, "files");
    const json& links = array_or_empty(info, "links");
    BRV_TRY(ProviderFile chosen, file_to_play(files, selected_id, job.request));
    auto index = link_index(files, static_cast<size_t>(std::stoull(chosen.id)));
    if (!index) return fail("Real-Debrid link missing");
    const json& link = *index < links.size() ? links[*index] : links[0];
    if (!link.is_string()) return fail("Real-Debrid link missing");

    BRV_TRY(json unrestricted,
            rd.form("/rest/1.0/unrestrict/link", "link", link.get<std::string>(), "Real-Debrid unrestrict"));
    const std::string* download = as_string(member(unrestricted, "download"));
    if (!download) return fail("Real-Debrid unrestrict returned no download");
    std::string file_name = text_or(member(unrestricted, "filename"), chosen.name);

    if (!job.resolver.add_to_cloud) {
        if (auto url = rd.torrent_url("{}/rest/1.0/torrents/delete/{}", torrent_id)) {
            net::HttpRequest remove = get_with_query(*url, {});
            remove.method = "DELETE";
            (void)rd.send(std::move(remove), "Real-Debrid delete");
        }
    }
    bool cached = selected || status == "downloaded";
    return debrid_result("realdebrid", *download, std::move(file_name), cached, std::nullopt);
}

}  // namespace brivanta::debrid
