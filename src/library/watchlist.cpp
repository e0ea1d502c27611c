/*
 * Sends watchlist requests to the cloud service and turns its loosely shaped replies into small
 * typed results. The one-entry routines each build headers from the caller's token, send one
 * request and check status, envelope and success flag before they touch the data. The list reader
 * loops over pages and parses the raw reply instead, because it looks for paging fields beside the
 * data as well as inside it. Key names vary between replies, so elements are read through chains
 * of fallbacks. No state is kept between calls.
 */
#include "library/watchlist.h"

#include <unordered_set>

#include "core/result.h"
#include "cloud/endpoints.h"
#include "cloud/envelope.h"
#include "cloud/request.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "net/url.h"

namespace brivanta::library {

// The checks run from the outside in, so an error page with a status outside 200 to 299 is
// reported by its status and never parsed as an envelope.
Result<json> read_watchlist_reply(const net::HttpResponse& response) {
    const std::string text = cloud::response_text(response);
    if (response.status < 200 || response.status > 299) return cloud::cloud_status_failure(response.status, text);
    auto envelope = cloud::parse_envelope(text);
    if (!envelope) return fail("Bad envelope: " + envelope.error());
    if (!envelope->success) return fail(cloud::cloud_refusal_text(*envelope, cloud::kCloudRequestFailed));
    // Success without data becomes a JSON null, not a failure, so callers must test the kind of
    // value before reading members.
    return envelope->data ? std::move(*envelope->data) : json();
}

Result<WatchlistState> add_to_watchlist(const cloud::CloudClient& cloud, const std::string& access_token,
                                        const std::string& media_type, const std::string& tmdb,
                                        const std::optional<std::string>& imdb) {
    json ids{{"tmdb", tmdb}};
    if (imdb && !imdb->empty()) ids["imdb"] = *imdb;
    json body{{"ids", ids}, {"type", media_type}};
    BRV_TRY(cloud::Headers headers, cloud::cloud_headers(access_token, false));
    BRV_TRY(net::HttpResponse response,
            send_cloud(cloud, "POST", cloud::endpoints().cloud_v2 + "/sync/watchlist", std::move(headers),
                       body.dump(-1, ' ', false, json::error_handler_t::replace)));
    BRV_TRY(json data, read_watchlist_reply(response));
    // Passing the reply check already means the title was added, so the status starts as true.
    // Data {"id": "7"} gives true and "7"; {"status": false} gives false and no id.
    WatchlistState state{true, std::nullopt};
    if (data.is_object()) {
        if (auto s = data.find("status"); s != data.end() && s->is_boolean()) state.status = s->get<bool>();
        state.id = non_empty_string(member(data, "id"));
    }
    return state;
}

Status delete_watchlist_entry(const cloud::CloudClient& cloud, const std::string& token, const std::string& entry_id) {
    BRV_TRY(std::string url, net::fill_url("{}/sync/watchlist/{}", cloud::endpoints().cloud_v2, {entry_id}));
    BRV_TRY(cloud::Headers headers, cloud::cloud_headers(token, false));
    BRV_TRY(net::HttpResponse response, send_cloud(cloud, "DELETE", url, std::move(headers)));
    // Read just for its failure: a refusal can arrive in an envelope under status 200 and must
    // still fail the delete.
    BRV_TRY(json data, read_watchlist_reply(response));
    (void)data;
    return {};
}

std::optional<std::string> parse_watchlist_item(const json& element) {
    if (!element.is_object()) return std::nullopt;
    const json* inner = member(element, "item");
    // A null "item" counts as absent, so that {"item": null, "metaObject": {...}} still gets its
    // type and id from the second object.
    if (inner && inner->is_null()) inner = nullptr;
    if (!inner) inner = member(element, "metaObject");
    if (!inner) inner = member(element, "meta_object");
    const std::string* type = as_string(member(element, "type"));
    if (!type && inner) type = as_string(member(*inner, "type"));
    bool tv = type && (*type == "series" || *type == "show" || *type == "tv");
    const json* ids = inner ? member(*inner, "ids") : nullptr;
    if (!ids) ids = member(element, "ids");
    std::optional<std::string> tmdb;
    if (ids && ids->is_object()) tmdb = id_text(member(*ids, "tmdb"));
    // The element's own "id" is not tried for the TMDB id, since it names the list entry. {"type":
    // "show", "item": {"ids": {"tmdb": 1399}}} gives "tmdb:tv:1399".
    if (!tmdb && inner) tmdb = id_text(member(*inner, "id"));
    if (!tmdb) tmdb = id_text(member(element, "tmdb"));
    if (!tmdb) return std::nullopt;
    return std::string("tmdb:") + (tv ? "tv" : "movie") + ":" + *tmdb;
}

std::optional<std::string> watchlist_item_id(const json& element) { return id_text(member(element, "id")); }

namespace {

// Bounds the requests of one read, so a service that keeps sending new elements without an end
// signal cannot hold the loop for ever.
constexpr int kMaxPages = 40;

// Takes the URL as a Result so that a failed fill is passed on here, before any request. `status`
// is written only on success.
Result<std::string> get_text(const cloud::CloudClient& cloud, const std::string& token, Result<std::string> url,
                             long* status) {
    if (!url) return fail(url.error());
    BRV_TRY(cloud::Headers headers, cloud::cloud_headers(token, false));
    BRV_TRY(net::HttpResponse response, send_cloud(cloud, "GET", *url, std::move(headers)));
    std::string text = cloud::response_text(response);
    if (response.status < 200 || response.status > 299) return cloud::cloud_status_failure(response.status, text);
    *status = response.status;
    return text;
}

// The identity used to drop repeats across pages: the entry id when there is one, else type and
// TMDB id, so {"type": "tv", "ids": {"tmdb": 5}} gives "tv:5".
std::string membership_key(const json& element) {
    if (auto id = id_text(member(element, "id"))) return "id:" + *id;
    const std::string* type = as_string(member(element, "type"));
    std::optional<std::string> tmdb;
    if (const json* ids = member(element, "ids"); ids && ids->is_object()) tmdb = id_text(member(*ids, "tmdb"));
    if (!tmdb) tmdb = id_text(member(element, "tmdb"));
    return (type ? *type : "movie") + ":" + tmdb.value_or("");
}

// The reply is searched before its data. None is not the same as false: false ends the paging,
// while none leaves the decision to the page count and to whether the page brought anything new.
std::optional<bool> more_flag(const json& reply, const json& data) {
    for (const json* holder : {&reply, &data})
        for (const char* key : {"has_more", "hasMore"})
            if (const json* v = member(*holder, key); v && v->is_boolean()) return v->get<bool>();
    return std::nullopt;
}

}  // namespace

// A page count: a non-negative integer, or a text of digits with an optional "+" that fits 32 bits.
std::optional<uint64_t> watchlist_page_count(const json& value) {
    // An unusable value does not end the search: a negative number or a text such as "n/a" passes
    // the turn to the next key.
    for (const char* key : {"total_pages", "totalPages", "last_page", "pages"}) {
        const json* v = member(value, key);
        if (!v) continue;
        if (auto n = as_int64(v); n && *n >= 0) return static_cast<uint64_t>(*n);
        // Catches unsigned values above the signed 64-bit range, which as_int64 cannot return.
        if (v->is_number_unsigned()) return v->get<uint64_t>();
        if (const std::string* s = as_string(v)) {
            std::string_view d = *s;
            if (!d.empty() && d[0] == '+') d.remove_prefix(1);
            // At most ten digits reach std::stoull, so it cannot overflow. Ten digits can still
            // exceed 32 bits, hence the later test: "4294967296" is converted and then refused,
            // while "+12" gives 12.
            if (d.empty() || d.size() > 10 || d.find_first_not_of("0123456789") != std::string_view::npos) continue;
            uint64_t n = std::stoull(std::string(d));
            if (n <= UINT32_MAX) return n;
        }
    }
    return std::nullopt;
}

Result<WatchlistState> get_watchlist_status(const cloud::CloudClient& cloud, const std::string& token,
                                            const std::string& type, const std::string& tmdb,
                                            const std::optional<std::string>& imdb) {
    std::string v2 = cloud::endpoints().cloud_v2;
    auto url = imdb && !imdb->empty()
                   ? net::fill_url("{}/sync/watchlist?tmdb={}&type={}&imdb={}", v2, {tmdb, type, *imdb})
                   : net::fill_url("{}/sync/watchlist?tmdb={}&type={}", v2, {tmdb, type});
    long status = 0;
    BRV_TRY(std::string text, get_text(cloud, token, std::move(url), &status));
    auto envelope = cloud::parse_envelope(text);
    if (!envelope) return fail("Bad envelope: " + envelope.error());
    if (!envelope->success) return fail(cloud::cloud_refusal_text(*envelope, cloud::kCloudRequestFailed));
    WatchlistState state;
    if (envelope->data && envelope->data->is_object()) {
        const json* s = member(*envelope->data, "status");
        // Anything but a boolean true means not listed, the opposite default of add_to_watchlist,
        // where the accepted POST itself speaks for true.
        state.status = s && s->is_boolean() && s->get<bool>();
        state.id = non_empty_string(member(*envelope->data, "id"));
    }
    return state;
}

Result<WatchlistItems> fetch_watchlist_page(const cloud::CloudClient& cloud, const std::string& token) {
    WatchlistItems out;
    std::unordered_set<std::string> seen;
    std::string v2 = cloud::endpoints().cloud_v2;
    for (int page = 1; page <= kMaxPages; ++page) {
        long status = 0;
        auto text = get_text(cloud, token, net::fill_url("{}/sync/watchlists?page={}", v2, {std::to_string(page)}),
                             &status);
        // A failed request and unreadable JSON are merged into one failure, so both follow the
        // same rule below.
        Result<json> reply = text ? parse_remote_json(*text) : Result<json>(fail(text.error()));
        if (text && !reply) reply = fail("Bad envelope: " + reply.error());
        if (!reply) {
            // With no first page there is nothing to give, so the read fails; later, the items
            // gathered so far are still returned.
            if (page == 1) return fail(reply.error());
            out.incomplete = true;
            return out;
        }
        const json* success = member(*reply, "success");
        // Unlike a failed request, a reply without a true "success" fails the whole read on any
        // page.
        if (!success || !success->is_boolean() || !success->get<bool>()) {
            cloud::Envelope e;
            if (const std::string* m = as_string(member(*reply, "message"))) e.message = *m;
            return fail(cloud::cloud_refusal_text(e, cloud::kCloudRequestFailed));
        }
        const json* data_ptr = member(*reply, "data");
        json data = data_ptr ? *data_ptr : json();
        json elements = json::array();
        if (data.is_array()) {
            elements = data;
        } else if (data.is_object()) {
            // When no list is found, `elements` stays empty and the page ends the read through
            // `added == 0`.
            const json* list = first_member(data, {"items", "data", "results", "watchlists"});
            if (list && list->is_array()) elements = *list;
        }
        size_t added = 0;
        for (const auto& e : elements)
            if (seen.insert(membership_key(e)).second) {
                out.items.push_back(e);
                ++added;
            }
        auto count = watchlist_page_count(*reply);
        if (!count) count = watchlist_page_count(data);
        auto more = more_flag(*reply, data);
        // Any one of these signals ends the read. A service that ignored the page number would
        // repeat page 1, add nothing and stop at page 2; with a count of 3, page 3 is the last one
        // asked for.
        if (added == 0 || (more && !*more) || (count && static_cast<uint64_t>(page) >= *count)) return out;
        // Reached only when the last allowed page brought new items and no end signal, so the list
        // may go on.
        if (page == kMaxPages) out.incomplete = true;
    }
    return out;
}

}  // namespace brivanta::library
