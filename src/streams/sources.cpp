#include "streams/sources.h"

#include <algorithm>
#include <future>

#include "cloud/session.h"
#include "catalog/tmdb.h"
#include "store/vault.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "core/uuid.h"
#include "net/http_status.h"
#include "net/url.h"
#include "streams/addon_streams.h"
#include "streams/cache_paths.h"
#include "streams/packages.h"
#include "streams/sources_cache.h"

namespace brivanta::streams {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

void emit_progress(const StreamsEnv& env, const std::string& request_id, const StreamGroup* group, bool done,
                   const std::optional<std::string>& message) {
    env.emit(kSourcesProgressEvent, sources_progress_json(request_id, group, done, message));
}

// One lookup's pushed groups: each goes out as an event before it joins the answer.
struct Pushed {
    const StreamsEnv& env;
    const std::string& request_id;
    std::vector<StreamGroup> groups;

    void push(StreamGroup group) {
        emit_progress(env, request_id, &group, false, std::nullopt);
        groups.push_back(std::move(group));
    }
    void last(const std::optional<std::string>& message = std::nullopt) {
        emit_progress(env, request_id, nullptr, true, message);
    }
};

StreamGroup error_group(const char* kind, std::string label, std::string error) {
    return StreamGroup{kind, std::move(label), {}, std::move(error)};
}

// Completes a missing imdb id from TMDB's external ids; every failure leaves it as it was.
void complete_imdb(const cloud::CloudClient& cloud, SourcesResolveRequest& request) {
    if (request.imdb && !trim_space(*request.imdb).empty()) return;
    if (!request.tmdb || trim_space(*request.tmdb).empty() || !cloud.tmdb_key) return;
    std::string path = normalize_media_type(request.type) + "/" + net::percent_encode(trim_space(*request.tmdb)) +
                       "/external_ids?api_key=" + net::percent_encode(*cloud.tmdb_key);
    auto reply = catalog::tmdb_get_json(cloud, path);
    if (!reply) return;
    if (const std::string* id = as_string(member(*reply, "imdb_id")); id && !trim_space(*id).empty())
        request.imdb = std::string(trim_space(*id));
}

bool worth_caching(const std::vector<StreamGroup>& groups) {
    for (const auto& g : groups)
        for (const auto& i : g.items)
            if (i.playable) return true;
    for (const auto& g : groups)
        for (const auto& i : g.items)
            if (i.info_hash && !i.info_hash->empty()) return true;
    return false;
}

}  // namespace

ordered_json sources_result_json(const SourcesResolveResult& result) {
    ordered_json groups = ordered_json::array();
    for (const auto& g : result.groups) groups.push_back(group_text_json(g));
    ordered_json o = ordered_json::object();
    o["groups"] = std::move(groups);
    o["message"] = nullptr;
    return o;
}

ordered_json sources_progress_json(const std::string& request_id, const StreamGroup* group, bool done,
                                   const std::optional<std::string>& message) {
    ordered_json o = ordered_json::object();
    o["requestId"] = request_id;
    o["group"] = group ? group_text_json(*group) : ordered_json(nullptr);
    o["done"] = done;
    o["message"] = value_or_null(message);
    return o;
}

std::string playlist_kind_word(std::string_view type) {
    return normalize_media_type(type) == "tv" ? "series" : "movie";
}

StreamGroup addon_source_group(const std::string& label, const Result<net::HttpResponse>& answer,
                               const std::optional<std::string>& id_key) {
    if (!answer) {
        if (answer.error_kind() == ErrorKind::Timeout) return error_group(kAddonKind, label, "Package timeout (8s)");
        return error_group(kAddonKind, label, answer.error());
    }
    std::string body = to_valid_utf8(answer->body);
    if (answer->status < 200 || answer->status > 299)
        return error_group(kAddonKind, label,
                           "HTTP " + net::http_status_text(answer->status) + ": " + clip_sources_text(body, 120));
    auto value = parse_remote_json(body);
    if (!value) return error_group(kAddonKind, label, value.error());
    StreamGroup group{kAddonKind, label, {}, std::nullopt};
    if (const json* streams = member(*value, "streams"); streams && streams->is_array())
        group.items = collect_addon_streams(label, *streams, id_key);
    return group;
}

Result<SourcesResolveResult> gather_sources(const StreamsEnv& env, SourcesResolveRequest request) {
    const cloud::CloudClient& cloud = *env.cloud;
    // 1. The id every event of this call carries.
    std::string request_id = (request.request_id && !trim_space(*request.request_id).empty())
                                 ? *request.request_id
                                 : uuid_v4();
    Pushed pushed{env, request_id, {}};

    // 2. Session and profile.
    BRV_TRY(store::StoredSession session, store::load_session());
    if (!session.profile_id) {
        pushed.last(std::string(kSelectProfileForSources));
        return fail(kSelectProfileForSources);
    }
    const std::string profile_id = *session.profile_id;

    // 3. The imdb id through TMDB.
    complete_imdb(cloud, request);

    // Replays a fresh record of this title made for `fingerprints` (for any packages when null).
    auto title_key = title_cache_key(request.imdb, request.tmdb, request.type, request.season, request.episode);
    auto replayed = [&](const std::vector<std::string>* fingerprints) {
        if (!title_key) return false;
        auto cached = fingerprints
                          ? read_fresh_sources(env.cache_root, profile_id, *title_key, *fingerprints, env.unix_now())
                          : read_fresh_sources_for_any_packages(env.cache_root, profile_id, *title_key, env.unix_now());
        if (cached.empty()) return false;
        for (auto& g : cached) pushed.push(std::move(g));
        pushed.last();
        return true;
    };

    // Older add-on rows, then the stream packages: listed before any replay, so the day's
    // record is replayed only for the packages installed now. Without the list no add-on can
    // be asked, and the day's record still shows what they gave.
    env.promote_addons(cloud);
    auto packages = list_packages_with_retry(cloud, "stream");
    if (!packages) {
        if (replayed(nullptr)) return SourcesResolveResult{std::move(pushed.groups)};
        pushed.last(packages.error());
        return fail(packages.error());
    }
    std::stable_sort(packages->begin(), packages->end(), package_recency_less);

    // Each package's address (or why it has none), its fingerprint and the key of its item ids.
    std::string media_word = normalize_media_type(request.type);
    std::vector<std::string> all_labels;
    for (const auto& row : *packages) all_labels.push_back(addon_package_label(row));
    const std::vector<std::string> id_keys = package_id_keys(all_labels);
    std::vector<Result<std::string>> urls;
    std::vector<std::string> fingerprints;
    for (size_t p = 0; p < packages->size(); ++p) {
        urls.push_back(build_addon_resource_url((*packages)[p], request, media_word, "stream"));
        fingerprints.push_back(package_fingerprint(urls.back() ? "url\n" + *urls.back()
                                                               : "unbuilt\n" + all_labels[p] + "\n" + urls.back().error()));
    }

    // Replay of a fresh record made for these packages.
    if (replayed(&fingerprints)) return SourcesResolveResult{std::move(pushed.groups)};

    // One request per package; an address that cannot be built is its group at once.
    std::vector<net::HttpRequest> requests;
    std::vector<std::string> labels, keys;
    for (size_t p = 0; p < packages->size(); ++p) {
        if (!urls[p]) {
            pushed.push(error_group(kAddonKind, all_labels[p], urls[p].error()));
            continue;
        }
        requests.push_back(addon_resource_request(std::move(*urls[p]), env.limits.package_timeout));
        labels.push_back(all_labels[p]);
        keys.push_back(id_keys[p]);
    }

    // 10. The playlist branch runs beside the add-on requests, under its own limits.
    auto playlists = std::async(std::launch::async, [&env, &cloud, request] { return env.playlists(cloud, request); });
    bool playlists_finished = false;
    // A source that failed: an add-on request that failed, timed out or was cut by the
    // deadline, or a playlist whose lookup gave a failure (links not saved yet, a listing
    // that failed, its time limit).
    bool source_failed = false;
    auto take_playlists = [&] {
        for (auto& g : playlists.get()) {
            source_failed = source_failed || g.error.has_value();
            pushed.push(std::move(g));
        }
        playlists_finished = true;
    };

    // 11. The gathering loop: playlist groups, then finished add-on groups, then the deadline.
    share_addon_answer_limit(requests);
    if (!requests.empty()) {
        SteadyTime deadline = env.steady_now() + env.limits.gather_deadline;
        bool complete = cloud.http->send_each(
            requests,
            [&](size_t i, Result<net::HttpResponse> answer) {
                if (!playlists_finished &&
                    playlists.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                    take_playlists();
                StreamGroup group = addon_source_group(labels[i], answer, keys[i]);
                source_failed = source_failed || group.error.has_value();
                pushed.push(std::move(group));
            },
            [&] {
                if (!playlists_finished &&
                    playlists.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                    take_playlists();
                return env.steady_now() < deadline;
            });
        if (!complete) {
            source_failed = true;
            pushed.push(error_group(kAddonKind, "Gather", "Sources gather timed out (12s)"));
        }
    }
    if (!playlists_finished) take_playlists();

    // The record keeps the lookup for the day when something can be played or resolved and
    // every package and playlist answered: a source that failed is asked again on the next
    // lookup rather than replayed as failed until the record ages.
    if (title_key && !source_failed && worth_caching(pushed.groups))
        (void)write_sources_cache(env.cache_root, profile_id, *title_key, pushed.groups, fingerprints,
                                  env.unix_now());

    // 13. The last event and the answer.
    pushed.last();
    return SourcesResolveResult{std::move(pushed.groups)};
}

}  // namespace brivanta::streams
