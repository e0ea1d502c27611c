/*
 * Holds the steps that the provider flows share. A request builder makes a bare request, the flow
 * adds its authorization, and `provider_request` checks, sends and reads it, so that the flow sees
 * either JSON or an error text with the key masked. The JSON readers accept absent or wrongly
 * typed values and give a null pointer, zero or a fallback, which lets flows chain them on
 * untrusted replies. File choice and the final link check turn what was read into a result.
 */
#include "debrid/toolkit.h"

#include "cloud/request.h"
#include "core/remote_json.h"
#include "core/stop_scope.h"
#include "core/text.h"
#include "net/http_status.h"
#include "net/url.h"

namespace brivanta::debrid {

namespace {

class SystemPacer final : public Pacer {
public:
    Clock::time_point now() override { return Clock::now(); }
    // A stop of the resolve ends the pause at once; the flow's next request then fails.
    void pause(std::chrono::milliseconds length) override { (void)pause_unless_stopped(length); }
};


// The search resumes behind the inserted text, so a replacement that contains `what` cannot loop.
// An empty `what` would match at every position, hence the early return.
void replace_all(std::string& text, std::string_view what, std::string_view with) {
    if (what.empty()) return;
    size_t at = 0;
    while ((at = text.find(what, at)) != std::string::npos) {
        text.replace(at, what.size(), with);
        at += with.size();
    }
}

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

// Absent ids are written as null, so all six fields are present in each answer.
ordered_json to_json(const DebridResolveResult& r) {
    ordered_json o = ordered_json::object();
    o["playUrl"] = r.play_url;
    o["resolver"] = r.resolver;
    o["fileName"] = r.file_name;
    o["torrentId"] = value_or_null(r.torrent_id);
    o["fileId"] = value_or_null(r.file_id);
    o["cached"] = r.cached;
    return o;
}

Pacer& system_pacer() {
    static SystemPacer pacer;
    return pacer;
}

// The deadline is tested before the pause, so a pause may run past it and the flow still gets one
// more status read. If requests took no time, the 45000 ms deadline and 1500 ms pause would give
// 30 pauses, and the 31st call would return true.
bool PollDeadline::expired_or_wait() {
    if (pacer_.now() >= deadline_) return true;
    pacer_.pause(kPollPause);
    return false;
}

std::string percent_encode_component(std::string_view text) { return net::percent_encode(text); }

// The hash goes in as given, so it must already be normalized. A title "My Film" adds
// "&dn=My%20Film"; trackers are trimmed before encoding, the title is not.
std::string build_magnet_uri(std::string_view hash, const std::optional<std::string>& title,
                             const std::vector<std::string>& trackers) {
    std::string uri = "magnet:?xt=urn:btih:" + std::string(hash);
    if (title && !title->empty()) uri += "&dn=" + percent_encode_component(*title);
    for (const auto& tracker : trackers) {
        std::string_view t = trim_space(tracker);
        if (!t.empty()) uri += "&tr=" + percent_encode_component(t);
    }
    return uri;
}

std::string mask_key(std::string text, std::string_view key) {
    if (key.size() <= 7) return text;
    replace_all(text, key, kMask);
    // The key also travels percent- or form-encoded in queries and bodies that a peer may echo.
    std::string encoded = net::percent_encode(key);
    if (encoded != key) replace_all(text, encoded, kMask);
    // With an empty field name the encoder gives "=" and then the value; `substr(1)` drops that
    // "=".
    std::string form = net::form_encode({{"", std::string(key)}}).substr(1);
    if (form != key && form != encoded) replace_all(text, form, kMask);
    return text;
}

std::string clip_debrid_text(std::string_view text, size_t budget) { return cut_text(text, budget); }

Status check_header_values(std::string_view value) {
    if (!cloud::is_valid_header_value(value)) return fail(std::string(cloud::kHeaderValueError));
    return {};
}

Result<json> provider_request(const net::HttpClient& http, const net::HttpRequest& request, std::string_view label,
                              std::string_view key) {
    for (const auto& header : request.headers) BRV_CHECK(check_header_values(header.second));
    // Works on a copy, because the caller's request is const and the label must replace the
    // general body name in size-limit errors.
    net::HttpRequest named = request;
    named.body_name = std::string(label) + " answer";
    auto sent = http.send(named);
    if (!sent) return fail(mask_key(sent.error(), key));
    return read_provider_reply(*sent, label, key);
}

Result<json> read_provider_reply(const net::HttpResponse& response, std::string_view label, std::string_view key) {
    constexpr size_t kBodyBudget = 160;
    std::string body = cloud::response_text(response);
    bool ok = response.status >= 200 && response.status <= 299;
    std::string head = std::string(label) + " HTTP " + net::http_status_text(response.status);
    // Mask before cutting, so no cut can leave part of a key behind.
    auto quoted_body = [&] { return clip_debrid_text(mask_key(body, key), kBodyBudget); };
    // A blank body is settled before parsing, since it is not valid JSON: a success becomes JSON
    // null, which callers must expect, and a failure has only the status to report.
    if (trim_space(body).empty()) {
        if (ok) return json(nullptr);
        return fail(head);
    }
    auto parsed = parse_remote_json(body);
    // Applies to a 2xx status too: an HTML page sent with 200 is an error.
    if (!parsed) return fail(head + ": " + quoted_body());
    if (!ok) {
        auto message = provider_error_message(*parsed);
        // The provider's own message is masked but not cut; only the quoted body is held to the
        // budget.
        return fail(head + ": " + (message ? mask_key(*message, key) : quoted_body()));
    }
    return std::move(*parsed);
}

// An empty text does not end the search: {"detail": "", "error": {"message": "Bad key"}} gives
// "Bad key".
std::optional<std::string> provider_error_message(const json& value) {
    if (!value.is_object()) return std::nullopt;
    for (std::string_view key : {"error_description", "detail", "message", "error"}) {
        const json* v = member(value, key);
        if (!v) continue;
        if (v->is_string() && !v->get_ref<const std::string&>().empty()) return v->get<std::string>();
        if (const std::string* inner = as_string(member(*v, "message"))) return *inner;
    }
    return std::nullopt;
}

std::pair<std::string, std::string> bearer(std::string_view key) {
    return {"Authorization", "Bearer " + std::string(key)};
}

net::HttpRequest debrid_request(std::string method, std::string url) {
    net::HttpRequest r;
    r.method = std::move(method);
    r.url = std::move(url);
    r.max_body_bytes = size_t{8} << 20;
    r.body_name = "Debrid answer";
    return r;
}

net::HttpRequest form_post(std::string url, const std::vector<std::pair<std::string, std::string>>& fields) {
    net::HttpRequest r = debrid_request("POST", std::move(url));
    r.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    r.body = net::form_encode(fields);
    return r;
}

net::HttpRequest json_post(std::string url, const json& body) {
    net::HttpRequest r = debrid_request("POST", std::move(url));
    r.headers.emplace_back("Content-Type", "application/json");
    r.body = body.dump();
    return r;
}

net::HttpRequest get_with_query(std::string url, const std::vector<std::pair<std::string, std::string>>& query) {
    net::HttpRequest r = debrid_request("GET", std::move(url));
    // A URL that already has a query is extended with "&"; an empty `query` leaves it unchanged.
    if (!query.empty()) r.url += (r.url.find('?') == std::string::npos ? "?" : "&") + net::form_encode(query);
    return r;
}

Result<ProviderFile> pick_torrent_file(const std::vector<ProviderFile>& files, std::optional<uint64_t> file_idx,
                                       const std::optional<std::string>& file_name) {
    if (files.empty()) return fail("Provider returned no files");
    if (file_idx) {
        // Position wins over id. With three files whose ids are "1", "2" and "3", index 2 takes
        // the third file by position, and index 3, being no position, takes the third by its id.
        // An index that matches neither falls through to the name.
        if (*file_idx < files.size()) return files[static_cast<size_t>(*file_idx)];
        std::string wanted = std::to_string(*file_idx);
        for (const auto& f : files)
            if (f.id == wanted) return f;
    }
    if (file_name) {
        std::string wanted = ascii_lower(trim_space(*file_name));
        // An empty text is found in every name, so a blank `file_name` must not reach the search.
        if (!wanted.empty())
            for (const auto& f : files)
                if (ascii_lower(f.name).find(wanted) != std::string::npos) return f;
    }
    const ProviderFile* best = &files.front();
    bool best_video = is_video_file(best->name, std::nullopt);
    for (size_t i = 1; i < files.size(); ++i) {
        bool video = is_video_file(files[i].name, std::nullopt);
        // A video beats any other file whatever the sizes, and size decides only within the same
        // kind. From sample.mkv (50), film.mkv (900) and extras.zip (2000) the choice is film.mkv.
        if ((video && !best_video) || (video == best_video && files[i].size >= best->size)) {
            best = &files[i];
            best_video = video;
        }
    }
    return *best;
}

bool is_video_file(std::string_view name, const std::optional<std::string>& mimetype) {
    if (mimetype && mimetype->size() >= 6 && mimetype->compare(0, 6, "video/") == 0) return true;
    if (name.empty()) return false;
    std::string lower = ascii_lower(name);
    for (std::string_view ext : {".mkv", ".mp4", ".avi", ".mov", ".wmv", ".m4v", ".ts", ".webm", ".mpg", ".mpeg"})
        if (ends_with(lower, ext)) return true;
    return false;
}

// The scheme test is case-sensitive and runs on the trimmed link. `file_id` stays unset, so it is
// written as null unless the flow fills it in.
Result<DebridResolveResult> debrid_result(std::string_view provider, std::string_view link, std::string file_name,
                                          bool cached, std::optional<int64_t> torrent_id) {
    std::string_view url = trim_space(link);
    if (url.substr(0, 7) != "http://" && url.substr(0, 8) != "https://")
        return fail(std::string(provider) + " returned a non-HTTP link");
    DebridResolveResult r;
    r.play_url = std::string(url);
    r.resolver = std::string(provider);
    r.file_name = std::move(file_name);
    r.torrent_id = torrent_id;
    r.cached = cached;
    return r;
}

// Both 42 and "42" give 42. Zero also stands for unreadable, so callers cannot tell it from a real
// 0.
int64_t json_int_or_zero(const json* value) {
    if (!value) return 0;
    if (auto n = as_int64(value)) return *n;
    if (const std::string* s = as_string(value)) return parse_decimal_i64(*s).value_or(0);
    return 0;
}

std::optional<std::string> usable_link(const json* value, bool trim) {
    const std::string* s = as_string(value);
    if (!s) return std::nullopt;
    std::string_view link = trim ? trim_space(*s) : std::string_view(*s);
    if (link.size() <= 3 || link.substr(0, 4) != "http") return std::nullopt;
    return std::string(link);
}

// For {"data": [{"link": "x"}]} the path "data", "0", "link" reaches "x". The pointer leads into
// `value`, which must outlive it; an empty path gives `value` itself.
const json* json_at(const json& value, std::initializer_list<std::string_view> path) {
    const json* at = &value;
    for (std::string_view step : path) {
        if (at->is_object()) {
            at = member(*at, step);
        } else if (at->is_array()) {
            auto index = parse_decimal_i64(step);
            // The range is checked first because indexing a const array does not check it.
            if (!index || *index < 0 || static_cast<uint64_t>(*index) >= at->size()) return nullptr;
            at = &(*at)[static_cast<size_t>(*index)];
        } else {
            return nullptr;
        }
        if (!at) return nullptr;
    }
    return at;
}

// An empty text counts as text and is returned as it is, without the fallback.
std::string text_or(const json* value, std::string_view fallback) {
    const std::string* s = as_string(value);
    return s ? *s : std::string(fallback);
}

}  // namespace brivanta::debrid
