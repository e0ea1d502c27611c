/*
 * Carries out watchlist changes as cloud calls followed by tracker actions. Kind and TMDB id are
 * normalized first, so that the match key, the removal memory and the queued action agree on the
 * title. A removal looks up the entry ids, deletes them and only then queues its action, so a
 * failed cloud call queues nothing. The set of removal keys is shared by the whole process:
 * automatic removal adds to it and a manual add takes the title's key out. Its lock is held only
 * around access to the set, not during cloud calls.
 */
#include "library/watchlist_ops.h"

#include <mutex>
#include <set>

#include "dispatch/args.h"
#include "cloud/session.h"
#include "library/watchlist.h"
#include "core/text.h"
#include "library/media_type.h"
#include "library/request_reading.h"
#include "library/tracker_action.h"

namespace brivanta::library {

namespace {

// The once-per-run memory of the automatic removal: "{profile}|{kind}|{tmdb}".
struct AutoRemoved {
    std::mutex mutex;
    std::set<std::string> keys;
};

// A function-local static is built once, at first use, even when threads race for it, so callers
// share one mutex and one set.
AutoRemoved& auto_removed() {
    static AutoRemoved a;
    return a;
}

// Callers must pass the normalized kind and the trimmed id, or a key stored earlier is not found
// again.
std::string removal_key(const std::string& profile, const std::string& kind, const std::string& tmdb) {
    return profile + "|" + kind + "|" + tmdb;
}

// Stops at the first failure, with the entries before it already deleted. Each id has its own
// token retry, so a token refused midway does not repeat finished deletes.
Status delete_all(const cloud::CloudClient& cloud, const std::vector<std::string>& ids) {
    for (const auto& id : ids)
        BRV_CHECK(cloud::with_session_retry(
            cloud, [&](const std::string& token) { return library::delete_watchlist_entry(cloud, token, id); }));
    return {};
}

}  // namespace

Result<WatchlistToggleRequest> read_watchlist_toggle_request(const json& v) {
    // Must come first: the array branch indexes v[0] to v[4] without checking the size.
    BRV_CHECK(check_request_shape(v, "WatchlistToggleRequest", 5, 5));
    WatchlistToggleRequest r;
    if (v.is_array()) {
        BRV_TRY(r.type, dispatch::as_text(v[0]));
        BRV_TRY(r.tmdb, dispatch::as_text(v[1]));
        // In the array form null stands for a left-out option: ["tv", "1399", null, null, true] is
        // an add without IMDb id or entry id.
        if (!v[2].is_null()) { BRV_TRY(r.imdb, dispatch::as_text(v[2])); }
        if (!v[3].is_null()) { BRV_TRY(r.watchlist_id, dispatch::as_text(v[3])); }
        BRV_TRY(r.add, dispatch::as_bool(v[4]));
        return r;
    }
    dispatch::Fields f(v);
    BRV_TRY(r.type, f.text("type"));
    BRV_TRY(r.tmdb, f.text("tmdb"));
    BRV_TRY(r.imdb, f.opt_text("imdb"));
    BRV_TRY(r.watchlist_id, f.opt_text("watchlistId"));
    BRV_TRY(r.add, f.boolean("add"));
    return r;
}

ordered_json to_json(const WatchlistAnswer& a) {
    ordered_json o;
    o["inWatchlist"] = a.in_watchlist;
    o["watchlistId"] = value_or_null(a.watchlist_id);
    return o;
}

Result<std::vector<std::string>> find_watchlist_id(const cloud::CloudClient& cloud, const std::string& type,
                                                   const std::string& tmdb, const std::optional<std::string>& imdb) {
    const std::string kind = normalize_media_type(type);
    const std::string id(trim_space(tmdb));
    // Must have the same form as the result of parse_watchlist_item: type "tv" with " 1399 " gives
    // "tmdb:tv:1399".
    const std::string wanted = "tmdb:" + kind + ":" + id;
    BRV_TRY(library::WatchlistItems list, cloud::with_session_retry(cloud, [&](const std::string& token) {
                return library::fetch_watchlist_page(cloud, token);
            }));
    std::vector<std::string> ids;
    // Collects every match and does not stop at the first, because a title left under a second
    // entry id would still be on the list after the delete.
    for (const auto& element : list.items)
        if (library::parse_watchlist_item(element) == wanted)
            if (auto entry = library::watchlist_item_id(element)) ids.push_back(std::move(*entry));
    if (!ids.empty()) return ids;
    // Asked only when no list entry gave an id. `list.incomplete` is not looked at, so a title
    // beyond the pages that were read is left to this query.
    BRV_TRY(library::WatchlistState state, cloud::with_session_retry(cloud, [&](const std::string& token) {
                return library::get_watchlist_status(cloud, token, kind, id, imdb);
            }));
    if (state.id) ids.push_back(*state.id);
    return ids;
}

void queue_watchlist_op(const cloud::CloudClient& cloud, bool add, const std::string& type, const std::string& tmdb,
                        const std::optional<std::string>& imdb, const std::optional<std::string>& profile_id) {
    PendingAction a;
    a.op = add ? "wl-add" : "wl-remove";
    a.tmdb = std::string(trim_space(tmdb));
    a.imdb = imdb;
    a.kind = tracker_kind(type);
    queue_tracker_action(cloud, a, profile_id);
}

Status auto_remove_from_watchlist(const cloud::CloudClient& cloud, const std::string& type, const std::string& tmdb,
                                  const std::optional<std::string>& imdb) {
    const std::string id(trim_space(tmdb));
    if (id.empty()) return {};
    const std::string kind = normalize_media_type(type);
    auto profile = cloud::signed_in_profile_id();
    if (!profile) return {};
    const std::string key = removal_key(*profile, kind, id);
    {
        std::scoped_lock lock(auto_removed().mutex);
        if (auto_removed().keys.count(key)) return {};
    }
    BRV_TRY(std::vector<std::string> ids, find_watchlist_id(cloud, kind, id, imdb));
    if (!ids.empty()) {
        BRV_CHECK(delete_all(cloud, ids));
        // Uses the profile read at the start, so a switch of profile during the cloud calls does
        // not redirect the action.
        queue_watchlist_op(cloud, false, kind, id, imdb, *profile);
    }
    // The key is stored even when the title was not listed, which spares later calls the
    // page-by-page lookup. The failure paths above return before this point, so they leave no key.
    std::scoped_lock lock(auto_removed().mutex);
    auto_removed().keys.insert(key);
    return {};
}

Result<WatchlistAnswer> watchlist_toggle(const cloud::CloudClient& cloud, const WatchlistToggleRequest& r) {
    const std::string kind = normalize_media_type(r.type);
    const std::string tmdb(trim_space(r.tmdb));
    if (tmdb.empty()) return fail("tmdb id required");
    // The change is queued for the profile whose watchlist it changed, also when another profile
    // is chosen while the request is out; that one's tracker must not get it.
    const std::optional<std::string> changed_profile = cloud::signed_in_profile_id();
    if (r.add) {
        BRV_TRY(library::WatchlistState added, cloud::with_session_retry(cloud, [&](const std::string& token) {
                    return library::add_to_watchlist(cloud, token, kind, tmdb, r.imdb);
                }));
        queue_watchlist_op(cloud, true, kind, tmdb, r.imdb, changed_profile);
        // Forgets the earlier automatic removal, so a title the user puts back can be taken off
        // again when it is next watched.
        if (auto profile = cloud::signed_in_profile_id()) {
            std::scoped_lock lock(auto_removed().mutex);
            auto_removed().keys.erase(removal_key(*profile, kind, tmdb));
        }
        return WatchlistAnswer{true, added.id};
    }
    BRV_TRY(std::vector<std::string> ids, find_watchlist_id(cloud, kind, tmdb, r.imdb));
    // The caller's entry id is the last resort, since it may be older than what the lookup finds.
    // Without one, the toggle fails before anything is deleted or queued.
    if (ids.empty()) {
        if (!r.watchlist_id || r.watchlist_id->empty()) return fail("Not on watchlist (no id)");
        ids.push_back(*r.watchlist_id);
    }
    BRV_CHECK(delete_all(cloud, ids));
    queue_watchlist_op(cloud, false, kind, tmdb, r.imdb, changed_profile);
    return WatchlistAnswer{false, std::nullopt};
}

Result<WatchlistAnswer> watchlist_status(const cloud::CloudClient& cloud, const std::string& media_type,
                                         const std::string& tmdb, const std::optional<std::string>& imdb) {
    const std::string kind = normalize_media_type(media_type);
    // One status query is enough here; the list pages are not read and nothing is queued.
    BRV_TRY(library::WatchlistState state, cloud::with_session_retry(cloud, [&](const std::string& token) {
                return library::get_watchlist_status(cloud, token, kind, tmdb, imdb);
            }));
    return WatchlistAnswer{state.status, state.id};
}

}  // namespace brivanta::library
