/*
 * Turns a magnet link into a playable link through a sequence of TorBox web calls. torbox_resolve
 * drives the flow: it creates the torrent, polls the list until files appear, lets
 * torbox_pick_file choose one, and then requests its link. Each call goes through torbox_send,
 * which adds the key, checks the reply and words the error from the StepTexts of that step. The
 * torrent id from the first step ties the later calls together, and the last listing read supplies
 * both the files and the cached flag.
 */
#include "debrid/torbox.h"

#include <cstdio>
#include <random>

#include "cloud/endpoints.h"
#include "cloud/request.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "net/http_status.h"
#include "net/url.h"

namespace brivanta::debrid {

namespace {

// Error wording for one step of the flow. bad_json is used when the body does not parse; otherwise
// the error is prefix, a colon and the server's message, with fallback handed to text_or as the
// substitute.
struct StepTexts {
    const char* bad_json;  // "Torbox create bad JSON"
    const char* prefix;    // "Torbox create"
    const char* fallback;  // "create failed"
};

constexpr StepTexts kCreate{"Torbox create bad JSON", "Torbox create", "create failed"};
constexpr StepTexts kList{"Torbox mylist bad JSON", "Torbox mylist", "mylist failed"};
constexpr StepTexts kLink{"Torbox requestdl bad JSON", "Torbox requestdl", "requestdl failed"};
constexpr StepTexts kRemove{"Torbox controltorrent bad JSON", "Torbox controltorrent", "controltorrent failed"};

std::string base() { return cloud::endpoints().torbox_api; }

// Sends one request and applies TorBox's reply rule: the reply must be a JSON object with
// success true and a 2xx status.
Result<json> torbox_send(const ProviderJob& job, net::HttpRequest request, const StepTexts& texts) {
    request.headers.push_back(bearer(job.resolver.api_key));
    // Runs after the bearer header is added, so the value built from the key is checked along with
    // the others before anything is sent.
    for (const auto& header : request.headers) BRV_CHECK(check_header_values(header.second));
    BRV_TRY(net::HttpResponse response, job.http->send(request));
    std::string body = cloud::response_text(response);
    auto parsed = parse_remote_json(body);
    // The key is masked before the body is clipped to 160. In the other order a cut through the
    // middle of the key could leave a piece that no longer matches the mask.
    if (!parsed)
        return fail(std::string(texts.bad_json) + " (" + net::http_status_text(response.status) + "): " +
                    parsed.error() + "; " + clip_debrid_text(mask_key(body, job.resolver.api_key), 160));
    const json& reply = *parsed;
    const json* success = member(reply, "success");
    // success must be a real boolean: a reply with the number 1 or the string "true" counts as a
    // failure, as does success true with a status such as 404.
    if (reply.is_object() && success && success->is_boolean() && success->get<bool>() && response.status >= 200 &&
        response.status <= 299)
        return std::move(*parsed);
    // When detail is present it decides the message, even if the reply also has an error member.
    std::string message = texts.fallback;
    if (const json* detail = member(reply, "detail"))
        message = text_or(detail, texts.fallback);
    else
        message = text_or(member(reply, "error"), texts.fallback);
    return fail(std::string(texts.prefix) + ": " + message);
}

// Draws four 64-bit numbers and writes each as 16 hex digits, joined by three hyphens: 4 * 16 + 3
// = 67 characters, within the 70 that MIME allows for a boundary.
std::string multipart_boundary() {
    std::random_device device;
    // The first draw is widened before the shift, since shifting a 32-bit value by 32 places is
    // undefined.
    std::mt19937_64 random(static_cast<uint64_t>(device()) << 32 | device());
    std::string boundary;
    for (int i = 0; i < 4; ++i) {
        // Sixteen digits and the terminating zero.
        char part[17];
        std::snprintf(part, sizeof part, "%016llx", static_cast<unsigned long long>(random()));
        if (i) boundary += '-';
        boundary += part;
    }
    return boundary;
}

// Posts the magnet as a multipart form and returns the torrent id from the reply's data. With
// only_if_cached the form sends add_only_if_cached as "true", and torbox_resolve relies on a
// failure here to start its second attempt.
Result<int64_t> torbox_create_torrent(const ProviderJob& job, const std::string& magnet, bool only_if_cached) {
    std::string boundary = multipart_boundary();
    net::HttpRequest request = debrid_request("POST", base() + "/v1/api/torrents/createtorrent");
    request.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
    const std::pair<const char*, std::string> parts[] = {
        {"magnet", magnet}, {"add_only_if_cached", only_if_cached ? "true" : "false"}, {"seed", "1"}};
    // Every part opens with two hyphens and the boundary, and a blank line separates its header
    // from the value. The line break after the value belongs to the next delimiter; the closing
    // delimiter has two more hyphens at its end.
    for (const auto& [name, value] : parts)
        request.body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
                        value + "\r\n";
    request.body += "--" + boundary + "--\r\n";
    BRV_TRY(json reply, torbox_send(job, std::move(request), kCreate));
    const json* data = member(reply, "data");
    if (!data) return fail("Torbox create: no data");
    auto id = as_int64(member(*data, "torrent_id"));
    if (!id) return fail("Torbox create: missing torrent_id");
    return *id;
}

// The name is used both for matching and for the result, so a file with neither member is still
// matched and reported as "file".
std::string torbox_file_name(const json& file) {
    if (const json* n = first_member(file, {"short_name", "name"})) return text_or(n, "file");
    return "file";
}

bool json_true(const json* value) { return value && value->is_boolean() && value->get<bool>(); }

}  // namespace

// Tries the requested index, then the requested name, then the best score; a request that matches
// nothing falls through to the next rule instead of failing. `files` must be a non-empty array,
// because the last step reads an element unconditionally; torbox_resolve polls until that holds.
Result<std::pair<int64_t, std::string>> torbox_pick_file(const json& files, const DebridResolveRequest& request) {
    constexpr const char* kMissingId = "Torbox file missing id";
    auto chosen = [&](const json& file) -> Result<std::pair<int64_t, std::string>> {
        auto id = as_int64(member(file, "id"));
        if (!id) return fail(kMissingId);
        return std::pair<int64_t, std::string>{*id, torbox_file_name(file)};
    };
    // The index is read as a position first and as a file id second. With three files whose ids
    // are 0, 5 and 9, index 1 takes the second file, index 5 is past the end and matches id 5, and
    // index 7 matches nothing.
    if (request.file_idx) {
        if (*request.file_idx < files.size()) return chosen(files[static_cast<size_t>(*request.file_idx)]);
        for (const auto& f : files)
            if (auto id = as_int64(member(f, "id")); id && *id >= 0 && static_cast<uint64_t>(*id) == *request.file_idx)
                return chosen(f);
    }
    // The first file whose name contains the wanted text wins, ignoring ASCII case. An empty
    // wanted text is skipped because it would be found in every name.
    if (request.file_name && !request.file_name->empty()) {
        std::string wanted = ascii_lower(*request.file_name);
        for (const auto& f : files)
            if (ascii_lower(torbox_file_name(f)).find(wanted) != std::string::npos) return chosen(f);
    }
    // Lifts videos above other files of ordinary size: a video of 700000000 bytes scores
    // 1000700000000 and beats an archive of 50000000000.
    constexpr int64_t kVideoBonus = 1000000000000;
    size_t best = 0;
    int64_t best_score = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const json& f = files[i];
        int64_t score = 0;
        if (f.is_object()) {
            const std::string* mime = as_string(member(f, "mimetype"));
            score = as_int64(member(f, "size")).value_or(0);
            // The sum stops at INT64_MAX, since signed overflow is undefined.
            if (is_video_file(torbox_file_name(f), mime ? std::optional<std::string>(*mime) : std::nullopt))
                score = score > INT64_MAX - kVideoBonus ? INT64_MAX : score + kVideoBonus;
        }
        // The first file is taken whatever its score, so best_score starts from a real entry even
        // if that is negative. The strict comparison keeps the earlier file on a tie.
        if (i == 0 || score > best_score) {
            best = i;
            best_score = score;
        }
    }
    // If the winner has no usable id the pick fails; the runner-up is not tried.
    return chosen(files[best]);
}

Result<DebridResolveResult> torbox_resolve(const ProviderJob& job) {
    const std::string magnet = build_magnet_uri(job.info_hash, job.request.title, job.request.trackers);
    bool cached_add = true;
    // Any failure of the cached-only attempt leads to the plain add, and if that fails too, only
    // the second error is reported.
    auto added = torbox_create_torrent(job, magnet, true);
    if (!added) {
        cached_add = false;
        added = torbox_create_torrent(job, magnet, false);
        if (!added) return fail(added.error());
    }
    const int64_t torrent_id = *added;
    PollDeadline deadline(job.pace());

    // Declared outside the loop because the cached flag is read from the last listing after
    // polling ends.
    json item;
    json files = json::array();
    for (;;) {
        auto request = get_with_query(base() + "/v1/api/torrents/mylist",
                                      {{"id", std::to_string(torrent_id)}, {"bypass_cache", "true"}});
        BRV_TRY(json reply, torbox_send(job, std::move(request), kList));
        const json* data = member(reply, "data");
        if (!data) return fail("Torbox mylist: no data");
        // The data member may be a list or a single torrent. In a list the entry with our id is
        // wanted; the first entry stands in when no id matches.
        if (data->is_array()) {
            if (data->empty()) return fail("Torbox mylist: empty");
            item = data->front();
            for (const auto& t : *data)
                if (t.is_object() && as_int64(member(t, "id")) == torrent_id) {
                    item = t;
                    break;
                }
        } else if (data->is_object()) {
            item = *data;
        } else {
            return fail("Torbox mylist: unexpected data shape");
        }
        std::string state = text_or(member(item, "download_state"), "");
        const json* listed = member(item, "files");
        files = listed && listed->is_array() ? *listed : json::array();
        // Files are required whatever the state says: "completed" with an empty list keeps
        // polling. This also gives torbox_pick_file the non-empty array it needs.
        bool ready = !files.empty() && (json_true(member(item, "download_present")) || state == "completed" ||
                                        state == "uploading" || state == "cached" ||
                                        json_true(member(item, "download_finished")));
        if (ready) break;
        // Consulted only after a listing that was not ready, so at least one listing is read
        // before a timeout can be reported.
        if (deadline.expired_or_wait())
            return fail("Torbox timed out waiting for files (state=" + state + ", files=" +
                        std::to_string(files.size()) + ")");
    }

    BRV_TRY(auto picked, torbox_pick_file(files, job.request));
    auto link_request = get_with_query(base() + "/v1/api/torrents/requestdl",
                                       {{"token", job.resolver.api_key},
                                        {"torrent_id", std::to_string(torrent_id)},
                                        {"file_id", std::to_string(picked.first)}});
    BRV_TRY(json link_reply, torbox_send(job, std::move(link_request), kLink));
    auto link = non_empty_string(member(link_reply, "data"));
    if (!link) return fail("Torbox requestdl: empty link");
    // The link goes to the player: only http and https links are handed on.
    std::string_view scheme_check = *link;
    // substr on a view stops at the end of the text, so a link shorter than the scheme compares
    // unequal instead of throwing.
    if (scheme_check.substr(0, 7) != "http://" && scheme_check.substr(0, 8) != "https://")
        return fail("torbox returned a non-HTTP link");

    // The torrent is deleted only once the link is in hand. The outcome is dropped on purpose: a
    // failed delete must not cost the caller a working link.
    if (!job.resolver.add_to_cloud) {
        auto remove = form_post(base() + "/v1/api/torrents/controltorrent",
                                {{"torrent_id", std::to_string(torrent_id)}, {"operation", "delete"}});
        (void)torbox_send(job, std::move(remove), kRemove);
    }
    DebridResolveResult result;
    result.play_url = *link;
    result.resolver = "torbox";
    result.file_name = picked.second;
    result.torrent_id = torrent_id;
    result.file_id = picked.first;
    // A torrent that needed the plain add still counts as cached if its listing says so.
    result.cached = cached_add || json_true(member(item, "cached"));
    return result;
}

}  // namespace brivanta::debrid
