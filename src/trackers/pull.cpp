/*
 * Runs one pull as a fixed chain of steps: sync_tracker_library has the account read into a
 * CloudLibrary and the tracker into a TrackerLibrary, passes both to merge_tracker_library, and
 * hands the result to the two writers and then to record_cursor. Both sides are read in full
 * before the first write, and a failed step ends the chain, so the cursor is reached only when
 * both writers succeeded. The sync file ties the pull to the push: its queued removals are read
 * before the merge, and the cursor goes into it last. Between the long steps the run asks again
 * whether it is still current.
 */
#include "trackers/pull.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "cloud/session.h"
#include "core/result.h"
#include "core/text.h"
#include "library/history.h"
#include "library/watched.h"
#include "library/watched_items.h"
#include "library/watchlist.h"
#include "trackers/credentials.h"
#include "trackers/http.h"
#include "trackers/items.h"
#include "trackers/push.h"
#include "trackers/queue.h"
#include "trackers/readers.h"
#include "trackers/tracker_sync.h"

namespace brivanta::trackers {

namespace {

// The account's side in the same item types as the tracker's, so that the merge can compare them
// directly. It has no watching list; the merge takes that from the tracker alone.
struct CloudLibrary {
    std::vector<TrackerItem> watchlist;
    std::vector<TrackerItem> watched;
    std::vector<ProgressItem> progress;
};

struct TrackerLibrary {
    std::vector<TrackerItem> watchlist;
    std::vector<TrackerItem> watched;
    // Filled by the Simkl reader; the Trakt reader leaves it empty.
    std::vector<TrackerItem> watching;
    std::vector<ProgressItem> progress;
    // The last-activities answer as JSON text, carried along untouched until record_cursor stores
    // it.
    std::string activities;
};

// Three reads one after another, each in its own with_session_retry; the token comes in as the
// lambda's argument, so no request holds on to one of its own. One failed read fails the whole:
// with a list missing, the merge would take the account to lack every title of that list.
Result<CloudLibrary> read_cloud_library(const cloud::CloudClient& cloud) {
    CloudLibrary library;
    BRV_TRY(auto page, cloud::with_session_retry(cloud, [&](const std::string& token) {
                return library::fetch_watchlist_page(cloud, token);
            }));
    // An entry the reader makes no item of is skipped and does not fail the pull. The watched
    // marks and history rows below are treated the same way.
    for (const auto& element : page.items)
        if (auto item = read_cloud_watchlist_entry(element)) library.watchlist.push_back(std::move(*item));

    BRV_TRY(json watched, cloud::with_session_retry(cloud, [&](const std::string& token) {
                return library::fetch_meta_watched(cloud, token);
            }));
    for (const auto& mark : library::parse_watched_items(watched))
        if (auto item = read_cloud_watched_item(mark)) library.watched.push_back(std::move(*item));

    BRV_TRY(auto rows, cloud::with_session_retry(cloud, [&](const std::string& token) {
                return library::fetch_playback_histories(cloud, token);
            }));
    for (const auto& row : rows)
        if (auto entry = read_cloud_history_row(row)) library.progress.push_back(std::move(*entry));
    return library;
}

// The requests all come before the parsing, so a failure in any of them returns before a list is
// built. Movies and shows have separate paths at Trakt and are joined here into one watched list
// and one progress list.
Result<TrackerLibrary> read_trakt_library(const cloud::CloudClient& cloud, const std::string& id,
                                          const std::string& token) {
    TrackerLibrary library;
    BRV_TRY(auto watchlist, trakt_get_paged(cloud, id, token, "sync/watchlist"));
    BRV_TRY(auto movies, trakt_get_paged(cloud, id, token, "sync/watched/movies"));
    BRV_TRY(auto shows, trakt_get_paged(cloud, id, token, "sync/watched/shows"));
    BRV_TRY(auto playback_movies, trakt_get_paged(cloud, id, token, "sync/playback/movies"));
    BRV_TRY(auto playback_episodes, trakt_get_paged(cloud, id, token, "sync/playback/episodes"));
    BRV_TRY(json activities, trakt_get(cloud, id, token, "sync/last_activities"));
    library.watchlist = read_trakt_watchlist(watchlist);
    // The assignment has to stand before the loop that appends the shows; the other way round the
    // movies would overwrite them. The same order holds for the two playback lists.
    library.watched = read_trakt_watched_movies(movies);
    for (auto& item : read_trakt_watched_shows(shows)) library.watched.push_back(std::move(item));
    library.progress = read_trakt_playback(playback_movies);
    for (auto& entry : read_trakt_playback(playback_episodes)) library.progress.push_back(std::move(entry));
    library.activities = activities.dump();
    return library;
}

Result<TrackerLibrary> read_simkl_library(const cloud::CloudClient& cloud, const std::string& id,
                                          const std::string& token) {
    enum class Into { Watchlist, Watched, Watching };
    enum class Reader { List, Completed, Watching };
    struct Source {
        const char* path;
        Reader reader;
        const char* type;
        Into into;
    };
    // One request per row, in this order: what to fetch, which reader parses the answer, and which
    // list receives it. For example, "sync/all-items/shows/completed" goes through
    // read_simkl_completed_shows into the watched list. The type is passed on only for
    // Reader::List, so the other rows leave it empty; anime is read as "tv" there, like the shows.
    static constexpr Source kSources[] = {
        {"sync/all-items/movies/plantowatch", Reader::List, "movie", Into::Watchlist},
        {"sync/all-items/shows/plantowatch", Reader::List, "tv", Into::Watchlist},
        {"sync/all-items/anime/plantowatch", Reader::List, "tv", Into::Watchlist},
        {"sync/all-items/movies/completed", Reader::List, "movie", Into::Watched},
        {"sync/all-items/shows/completed", Reader::Completed, "", Into::Watched},
        {"sync/all-items/anime/completed", Reader::Completed, "", Into::Watched},
        {"sync/all-items/shows/watching", Reader::Watching, "", Into::Watching},
        {"sync/all-items/anime/watching", Reader::Watching, "", Into::Watching},
    };
    TrackerLibrary library;
    for (const auto& source : kSources) {
        BRV_TRY(json answer, simkl_get(cloud, id, token, source.path));
        std::vector<TrackerItem> items = source.reader == Reader::List        ? read_simkl_list(answer, source.type)
                                         : source.reader == Reader::Completed ? read_simkl_completed_shows(answer)
                                                                              : read_simkl_watching(answer);
        // A reference, so that the items land in the library itself. Several rows share a list,
        // which is why the loop appends and does not assign.
        auto& into = source.into == Into::Watchlist ? library.watchlist
                     : source.into == Into::Watched ? library.watched
                                                    : library.watching;
        for (auto& item : items) into.push_back(std::move(item));
    }
    BRV_TRY(json playback, simkl_get(cloud, id, token, "sync/playback"));
    BRV_TRY(json activities, simkl_get(cloud, id, token, "sync/activities"));
    library.progress = read_simkl_playback(playback);
    library.activities = activities.dump();
    return library;
}

// The removals still queued for the profile: the tracker has not taken them yet (it is down, or
// refuses the action ahead of them), so its library still holds those titles.
Result<std::vector<library::PendingAction>> queued_removals(const std::string& profile_id) {
    BRV_TRY(auto path, tracker_sync_file_path());
    // An unreadable file is an error and not an empty list: merging without knowing the removals
    // could bring the removed titles back.
    BRV_TRY(SyncFile file, read_sync_file_locked(path));
    std::vector<library::PendingAction> removals;
    auto it = file.profiles.find(profile_id);
    // A profile without an entry has queued nothing, which is a normal answer here.
    if (it == file.profiles.end()) return removals;
    for (const auto& action : it->second.pending)
        if (action.op == "wl-remove" || action.op == "watched-remove") removals.push_back(action);
    return removals;
}

// Whether the queued removal `action` names `item`: a movie or show by its TMDB id, an episode
// also by season and number; a removal of a whole show names each of its episodes.
bool removal_names(const library::PendingAction& action, const TrackerItem& item) {
    // The action is turned into a TrackerItem first, so that like is compared with like. An action
    // no item can be made of matches nothing.
    auto removed = make_tracker_item(action.tmdb, action.imdb, action.kind, action.season, action.episode);
    if (!removed || removed->tmdb != item.tmdb || removed->kind != item.kind) return false;
    // A removal of show 1399 without an episode ends here and matches both S2E5 and S2E6; a
    // removal of S2E5 goes on to the next line and matches only S2E5.
    if (!is_episode(*removed)) return true;
    return item.season == removed->season && item.episode == removed->episode;
}

// Leaves out of the tracker's lists what a queued removal takes away: the merge only adds, so
// otherwise the title the user removed would come back into the account from the tracker.
void leave_out_queued_removals(TrackerLibrary& theirs, const std::vector<library::PendingAction>& removals) {
    // The op is part of the match, so a queued watchlist removal leaves the same title's watched
    // mark in place, and the other way round.
    auto drop = [&](std::vector<TrackerItem>& list, std::string_view op) {
        std::erase_if(list, [&](const TrackerItem& item) {
            return std::any_of(removals.begin(), removals.end(),
                               [&](const auto& a) { return a.op == op && removal_names(a, item); });
        });
    };
    drop(theirs.watchlist, "wl-remove");
    drop(theirs.watched, "watched-remove");
}

// Both ends count: 1 and 99 are sent, 0 and 100 are not. The two writers share this test, so
// account and tracker get progress by the same rule.
bool sendable(const ProgressItem& p) { return p.progress >= 1 && p.progress <= 99; }

// The queued action a paused scrobble of the pull stands for.
library::PendingAction paused_scrobble(const ProgressItem& p) {
    // The refusal count is kept per equal action, and the progress is part of it: a pause at 40
    // and a later one at 41 for the same title are counted apart.
    return {"scrobble-pause", p.item.tmdb, p.item.imdb, p.item.kind, p.item.season, p.item.episode, p.progress};
}

// Each list goes out as one request and is left out when empty; the pauses go one request per
// title after them. A failed list returns before any pause is sent.
Status write_tracker_library(const cloud::CloudClient& cloud, const std::string& provider, const std::string& id,
                             const std::string& token, const LibraryMergeResult& merge) {
    if (provider == kTrakt) {
        if (!merge.tracker_watchlist_adds.empty())
            BRV_CHECK(trakt_post(cloud, id, token, "sync/watchlist", items_body(merge.tracker_watchlist_adds)));
        if (!merge.tracker_history_adds.empty())
            BRV_CHECK(trakt_post(cloud, id, token, "sync/history", history_body(merge.tracker_history_adds)));
        // A paused scrobble Trakt refuses for good is judged as the push judges a queued one, so
        // one title Trakt does not know cannot hold every later pull back from its cursor. The
        // other entries still go; a refusal not yet given up fails the pull after them.
        Status refused;
        // The status starts as a success and keeps the first refusal that is not given up, so the
        // loop can finish before that refusal is returned.
        for (const auto& p : merge.tracker_progress) {
            if (!sendable(p)) continue;
            auto sent = trakt_post(cloud, id, token, "scrobble/pause", scrobble_body(p.item, p.progress, false));
            if (sent) continue;
            // Any other failure ends the loop at once, and the pauses after it are not tried.
            if (!is_lasting_refusal(sent.error())) return sent;
            // The call must stay in front of the && because it also counts the refusal. If titles
            // A and B are both answered with 404, both are counted and A's error is kept; with the
            // test of refused first, B would not be counted.
            if (!refusal_counts_as_delivered(sent.error(), paused_scrobble(p)) && refused) refused = sent;
        }
        return refused;
    }
    if (!merge.tracker_watchlist_adds.empty())
        BRV_CHECK(simkl_post(cloud, id, token, "sync/add-to-list",
                             list_add_body(merge.tracker_watchlist_adds, "plantowatch")));
    if (!merge.tracker_history_adds.empty())
        BRV_CHECK(simkl_post(cloud, id, token, "sync/history", history_body(merge.tracker_history_adds)));
    for (const auto& p : merge.tracker_progress) {
        if (!sendable(p)) continue;
        auto sent = simkl_post(cloud, id, token, "scrobble/pause", scrobble_body(p.item, p.progress, true));
        // Simkl answers 404 for a title it does not know; the others still go.
        if (!sent && sent.error().find("HTTP 404") == std::string::npos) return sent;
    }
    return {};
}

Status record_cursor(const std::string& provider, const std::string& activities) {
    BRV_TRY(std::string profile, cloud::require_profile_id());
    BRV_TRY(auto path, tracker_sync_file_path());
    // A longer answer is cut to the limit, so a comparison with a fresh answer has to cut that one
    // the same way, or the two would never be equal.
    ProviderCursor cursor{std::string(utf8_prefix(activities, kMaxActivitiesChars)), true};
    return change_sync_file(path, [&](SyncFile& file) {
        // The subscript creates the entry on a profile's first pull. Only this provider's cursor
        // is replaced; the other one stays as it is.
        ProfileSync& entry = file.profiles[profile];
        (provider == kSimkl ? entry.simkl : entry.trakt) = cursor;
        return true;
    });
}

}  // namespace

// What was saved before a failure stays in the account. The next pull reads the account anew and
// merges from what it then holds.
Status write_cloud_library(const cloud::CloudClient& cloud, const std::string& access_token,
                           const LibraryMergeResult& merge) {
    for (const auto& item : merge.cloud_watchlist_adds)
        if (!library::add_to_watchlist(cloud, access_token, item.kind, item.tmdb, item.imdb))
            return fail(std::string(kWatchlistSaveFailed));
    for (const auto& item : merge.cloud_watched_adds) {
        // Season and episode are sent for tv alone; a movie passes none, whatever its item holds
        // in those fields.
        bool tv = item.kind == "tv";
        auto posted = library::post_meta_watched(cloud, access_token, library::kMarkWatchedPath, item.kind, item.tmdb,
                                               item.imdb, tv ? std::optional<int32_t>(item.season) : std::nullopt,
                                               tv ? std::optional<int32_t>(item.episode) : std::nullopt);
        if (!posted) return fail(std::string(kWatchedSaveFailed));
    }
    for (const auto& p : merge.cloud_progress) {
        if (!sendable(p)) continue;
        library::PlaybackInsertRequest request;
        request.media_type = p.item.kind;
        request.tmdb = p.item.tmdb;
        request.imdb = p.item.imdb;
        if (p.item.kind == "tv") {
            request.season = p.item.season;
            request.episode = p.item.episode;
        }
        request.progress = p.progress;
        // A time of 0 or less counts as unknown and is not sent. Otherwise it is divided by 1000,
        // which turns 1700000000000 into 1700000000.
        if (p.updated_at > 0) request.last_update = std::to_string(p.updated_at / 1000);
        if (!library::post_playback_insert(cloud, access_token, request)) return fail(std::string(kProgressSaveFailed));
    }
    return {};
}

Result<bool> sync_tracker_library(const cloud::CloudClient& cloud, const std::string& provider,
                                  const std::string& access_token, const std::string& client_id,
                                  const std::string& profile_id, uint64_t generation) {
    // Asked again after the long network steps, since a sign-out or profile change can happen
    // during any of them.
    auto current = [&] { return trackers::sync_still_current(generation, profile_id); };
    if (!current()) return false;
    BRV_TRY(CloudLibrary mine, read_cloud_library(cloud));
    if (!current()) return false;

    // Starts out as the error, so a provider that neither branch below knows fails with
    // kUnknownTracker.
    Result<TrackerLibrary> theirs = fail(std::string(kUnknownTracker));
    if (provider == kTrakt)
        theirs = read_trakt_library(cloud, client_id, access_token);
    else if (provider == kSimkl)
        theirs = read_simkl_library(cloud, client_id, access_token);
    if (!theirs) return fail(theirs.error());

    // The ids have to be filled in before the removals are applied, because removal_names compares
    // TMDB ids and would miss a title that lacks one.
    theirs->watchlist = map_missing_tmdb_ids(cloud, std::move(theirs->watchlist));
    theirs->watched = map_missing_tmdb_ids(cloud, std::move(theirs->watched));
    theirs->watching = map_missing_tmdb_ids(cloud, std::move(theirs->watching));
    theirs->progress = map_missing_tmdb_ids(cloud, std::move(theirs->progress));
    mine.watchlist = map_missing_tmdb_ids(cloud, std::move(mine.watchlist));
    mine.watched = map_missing_tmdb_ids(cloud, std::move(mine.watched));
    if (!current()) return false;
    // Read after the network steps, so that a removal the user queued while they ran is also
    // respected.
    BRV_TRY(auto removals, queued_removals(profile_id));
    leave_out_queued_removals(*theirs, removals);

    LibraryMergeResult merge = merge_tracker_library(mine.watchlist, theirs->watchlist, mine.watched, theirs->watched,
                                                     mine.progress, theirs->progress, theirs->watching);
    // Taken from the merge before anything is written. Titles that go only to the tracker do not
    // count as a change.
    bool changed =
        !merge.cloud_watchlist_adds.empty() || !merge.cloud_watched_adds.empty() || !merge.cloud_progress.empty();

    // Taken only now, just after a check that the run is current: the token belongs to the session
    // signed in at this moment, and the writes go to that account.
    BRV_TRY(std::string session_token, cloud::require_access_token());
    BRV_CHECK(write_cloud_library(cloud, session_token, merge));
    if (!current()) return changed;
    BRV_CHECK(write_tracker_library(cloud, provider, client_id, access_token, merge));
    if (!current()) return changed;
    // Last on purpose: a cursor stored ahead of a failed write could make a later run take the
    // tracker for unchanged. The answer stored dates from the reading phase, before this run's own
    // writes to the tracker.
    BRV_CHECK(record_cursor(provider, theirs->activities));
    return changed;
}

}  // namespace brivanta::trackers
