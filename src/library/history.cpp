#include "library/history.h"

#include <algorithm>
#include <chrono>

#include "dispatch/args.h"
#include "cloud/endpoints.h"
#include "cloud/request.h"
#include "cloud/session.h"
#include "core/text.h"
#include "library/request_reading.h"
#include "library/watchlist_ops.h"
#include "net/http_status.h"

namespace brivanta::library {

namespace {

constexpr size_t kErrorBodyBudget = 200;

template <typename T>
Status read_opt(const json& v, std::optional<T>& out, Result<T> (*convert)(const json&)) {
    if (v.is_null()) return {};
    BRV_TRY(out, convert(v));
    return {};
}

int64_t unix_seconds_now() {
    auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return s.count();
}

}  // namespace

Result<PlaybackInsertRequest> read_playback_insert_request(const json& v) {
    BRV_CHECK(check_request_shape(v, "PlaybackInsertRequest", 6, 8));
    PlaybackInsertRequest r;
    if (v.is_array()) {
        BRV_TRY(r.media_type, dispatch::as_text(v[0]));
        BRV_TRY(r.tmdb, dispatch::as_text(v[1]));
        BRV_CHECK(read_opt<std::string>(v[2], r.imdb, dispatch::as_text));
        BRV_CHECK(read_opt<int32_t>(v[3], r.season, dispatch::as_i32));
        BRV_CHECK(read_opt<int32_t>(v[4], r.episode, dispatch::as_i32));
        BRV_TRY(r.progress, dispatch::as_i32(v[5]));
        if (v.size() > 6) BRV_CHECK(read_opt<std::string>(v[6], r.last_update, dispatch::as_text));
        if (v.size() > 7) BRV_CHECK(read_opt<std::string>(v[7], r.action, dispatch::as_text));
        return r;
    }
    dispatch::Fields f(v);
    BRV_TRY(r.media_type, f.text("mediaType"));
    BRV_TRY(r.tmdb, f.text("tmdb"));
    BRV_TRY(r.imdb, f.opt_text("imdb"));
    BRV_TRY(r.season, f.opt_int32("season"));
    BRV_TRY(r.episode, f.opt_int32("episode"));
    auto progress = f.opt_int32("progress");
    if (!progress) return fail(progress.error());
    if (!*progress) return fail("missing field `progress`");
    r.progress = **progress;
    BRV_TRY(r.last_update, f.opt_text("lastUpdate"));
    BRV_TRY(r.action, f.opt_text("action"));
    return r;
}

json playback_history_entry(const PlaybackInsertRequest& r, int64_t now_seconds) {
    json ids = {{"playlist", nullptr}, {"tmdb", r.tmdb}, {"trakt", nullptr}};
    if (r.imdb && !r.imdb->empty()) ids["imdb"] = *r.imdb;
    auto at_least_two = [](const std::optional<int32_t>& n) { return n && *n >= 2 ? *n : 1; };
    std::string last = r.last_update && !r.last_update->empty() ? *r.last_update
                                                               : std::to_string(std::max<int64_t>(now_seconds, 0));
    return json{{"episode", at_least_two(r.episode)},
                {"ids", ids},
                {"last_update", last},
                {"media_type", (r.media_type == "tv" || r.media_type == "series") ? "tv" : "movie"},
                {"progress", std::clamp(r.progress, 0, 100)},
                {"season", at_least_two(r.season)}};
}

Status post_playback_insert(const cloud::CloudClient& cloud, const std::string& access_token,
                            const PlaybackInsertRequest& request) {
    json body = playback_history_entry(request, unix_seconds_now());
    BRV_TRY(cloud::Headers headers, cloud::cloud_headers(access_token, false));
    BRV_TRY(net::HttpResponse response,
            cloud::send_cloud(cloud, "POST", cloud::endpoints().cloud_v2 + "/account/playback/insert",
                              std::move(headers), body.dump(-1, ' ', false, json::error_handler_t::replace)));
    if (response.status >= 200 && response.status <= 299) return {};
    std::string text = "playback insert HTTP " + net::http_status_text(response.status) + ": " +
                       cut_text(cloud::mask_secret_values(cloud::response_text(response)), kErrorBodyBudget);
    cloud::note_cloud_refusal(response.status, text);
    bool refused = cloud::is_token_refusal(response.status, text);
    return fail(refused ? ErrorKind::CloudAuth : ErrorKind::HttpStatus, text, response.status);
}

std::optional<PendingAction> scrobble_action(const PlaybackInsertRequest& r) {
    if (r.progress < 1) return std::nullopt;
    PendingAction a;
    a.op = r.action == "start" ? "scrobble-start" : r.action == "stop" ? "scrobble-stop" : "scrobble-pause";
    a.tmdb = std::string(trim_space(r.tmdb));
    if (r.imdb && !r.imdb->empty()) a.imdb = r.imdb;
    a.kind = tracker_kind(r.media_type);
    if (a.kind == "tv") {
        // A scrobble names one episode; a report of a show without one cannot be delivered
        // and would only push deliverable actions out of the queue. A report without a season
        // names season 0.
        int32_t season = r.season.value_or(0);
        if (season < 0 || !r.episode || *r.episode < 1) return std::nullopt;
        a.season = season;
        a.episode = *r.episode;
    }
    a.progress = std::clamp(r.progress, 0, 100);
    return a;
}

Result<ordered_json> playback_insert(const cloud::CloudClient& cloud, const PlaybackInsertRequest& request) {
    if (trim_space(request.tmdb).empty()) return fail("tmdb id required for history");
    const std::optional<cloud::SessionOwner> owner = cloud::session_owner();
    BRV_CHECK(cloud::with_session_retry(
        cloud, [&](const std::string& token) { return post_playback_insert(cloud, token, request); }));
    // The removal follows the profile the progress was reported for and is not sent for another
    // one chosen meanwhile; the scrobble goes into that profile's own queue whoever is signed in.
    if (request.progress >= 1) {
        if (cloud::require_session_owner(owner).ok())
            (void)auto_remove_from_watchlist(cloud, request.media_type, request.tmdb, request.imdb);
        const std::optional<std::string> reporting_profile =
            owner && !owner->profile_id.empty() ? std::optional<std::string>(owner->profile_id) : std::nullopt;
        if (auto action = scrobble_action(request)) queue_tracker_action(cloud, *action, reporting_profile);
    }
    return ordered_json{{"ok", true}};
}

}  // namespace brivanta::library
