#include "library/watched_marks.h"

#include "dispatch/args.h"
#include "cloud/session.h"
#include "library/watched.h"
#include "core/text.h"
#include "library/history.h"
#include "library/media_type.h"
#include "library/request_reading.h"
#include "library/tracker_action.h"
#include "library/watchlist_ops.h"

namespace brivanta::library {

Result<WatchedToggleRequest> read_watched_toggle_request(const json& v) {
    BRV_CHECK(check_request_shape(v, "WatchedToggleRequest", 6, 6));
    WatchedToggleRequest r;
    if (v.is_array()) {
        BRV_TRY(r.type, dispatch::as_text(v[0]));
        BRV_TRY(r.tmdb, dispatch::as_text(v[1]));
        if (!v[2].is_null()) { BRV_TRY(r.imdb, dispatch::as_text(v[2])); }
        if (!v[3].is_null()) { BRV_TRY(r.season, dispatch::as_i32(v[3])); }
        if (!v[4].is_null()) { BRV_TRY(r.episode, dispatch::as_i32(v[4])); }
        BRV_TRY(r.add, dispatch::as_bool(v[5]));
        return r;
    }
    dispatch::Fields f(v);
    BRV_TRY(r.type, f.text("type"));
    BRV_TRY(r.tmdb, f.text("tmdb"));
    BRV_TRY(r.imdb, f.opt_text("imdb"));
    BRV_TRY(r.season, f.opt_int32("season"));
    BRV_TRY(r.episode, f.opt_int32("episode"));
    BRV_TRY(r.add, f.boolean("add"));
    return r;
}

Result<std::vector<library::WatchedItem>> list_meta_watched(const cloud::CloudClient& cloud, const std::string& token) {
    BRV_TRY(json value, library::fetch_meta_watched(cloud, token));
    return library::parse_watched_items(value);
}

Result<std::vector<library::WatchedItem>> toggle_meta_watched(const cloud::CloudClient& cloud, const std::string& token,
                                                            const WatchedMark& m, bool add) {
    BRV_CHECK(library::post_meta_watched(cloud, token, add ? library::kMarkWatchedPath : library::kUnmarkWatchedPath,
                                       m.media, m.tmdb, m.imdb, m.season, m.episode));
    return list_meta_watched(cloud, token);
}

ordered_json write_watched_items(const std::vector<library::WatchedItem>& items) {
    ordered_json list = ordered_json::array();
    for (const auto& i : items) {
        ordered_json o;
        o["id"] = i.id;
        o["title"] = i.title;
        o["poster"] = i.poster;
        if (i.backdrop) o["backdrop"] = *i.backdrop;
        o["type"] = i.type;
        o["overview"] = i.overview;
        o["tmdb"] = i.tmdb;
        if (i.imdb) o["imdb"] = *i.imdb;
        if (i.season) o["season"] = *i.season;
        if (i.episode) o["episode"] = *i.episode;
        o["markedAt"] = i.marked_at;
        list.push_back(std::move(o));
    }
    return list;
}

Result<ordered_json> watched_toggle(const cloud::CloudClient& cloud, const WatchedToggleRequest& r) {
    WatchedMark mark;
    mark.tmdb = std::string(trim_space(r.tmdb));
    if (mark.tmdb.empty()) return fail("tmdb id required");
    mark.media = normalize_media_type(r.type);
    mark.imdb = r.imdb;
    if (mark.media == "tv") {
        mark.season = r.season;
        mark.episode = r.episode;
    }
    const std::optional<cloud::SessionOwner> owner = cloud::session_owner();
    BRV_TRY(std::vector<library::WatchedItem> items, cloud::with_session_retry(cloud, [&](const std::string& token) {
                return toggle_meta_watched(cloud, token, mark, r.add);
            }));
    // The side effects belong to the profile the mark was made for. Once the user signed out or
    // chose another profile while the mark was sent, the watchlist removal and the history entry
    // (which need that profile's session) are not sent for the new one; the tracker action still
    // goes into the marking profile's own queue, or its tracker would keep the old state and the
    // next library pull would bring it back over the user's change.
    auto still_owner = [&] { return cloud::require_session_owner(owner).ok(); };
    const std::optional<std::string> marking_profile =
        owner && !owner->profile_id.empty() ? std::optional<std::string>(owner->profile_id) : std::nullopt;

    if (r.add && still_owner()) (void)auto_remove_from_watchlist(cloud, mark.media, mark.tmdb, mark.imdb);

    PendingAction action;
    action.op = r.add ? "watched-add" : "watched-remove";
    action.tmdb = mark.tmdb;
    action.imdb = r.imdb;
    action.kind = tracker_kind(mark.media);
    if (action.kind == "tv") {
        action.season = mark.season.value_or(0);
        action.episode = mark.episode.value_or(0);
    }
    queue_tracker_action(cloud, action, marking_profile);

    if (r.add && still_owner()) {
        bool movie = mark.media == "movie";
        bool episode = mark.season.value_or(0) >= 1 && mark.episode.value_or(0) >= 1;
        if (movie || episode) {
            PlaybackInsertRequest entry;
            entry.media_type = mark.media;
            entry.tmdb = mark.tmdb;
            entry.imdb = r.imdb;
            entry.season = movie ? 1 : *mark.season;
            entry.episode = movie ? 1 : *mark.episode;
            entry.progress = 0;
            (void)cloud::with_session_retry(
                cloud, [&](const std::string& token) { return post_playback_insert(cloud, token, entry); });
        }
    }
    return write_watched_items(items);
}

Result<ordered_json> watched_list(const cloud::CloudClient& cloud) {
    BRV_TRY(std::vector<library::WatchedItem> items, cloud::with_session_retry(cloud, [&](const std::string& token) {
                return list_meta_watched(cloud, token);
            }));
    return write_watched_items(items);
}

}  // namespace brivanta::library
