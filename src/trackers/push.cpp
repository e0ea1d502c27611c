/*
 * Delivers the profile's queued actions to the connected tracker, one at a time from the front of
 * the queue. push_tracker_actions takes a process-wide flag and runs push_loop, which reads the
 * queue from the sync file, looks up the connection, sends the first action and removes it, until
 * the queue is empty or a step fails. An action is removed after it was sent or given up, not
 * before, so an interrupted run repeats it and does not lose it. The refusal counts live in memory
 * and are shared with the pull, which judges its paused scrobbles by the same functions.
 */
#include "trackers/push.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "dispatch/args.h"
#include "dispatch/runtime.h"
#include "cloud/endpoints.h"
#include "cloud/session.h"
#include "trackers/tracker_sync.h"
#include "core/remote_json.h"
#include "net/url.h"
#include "trackers/connections.h"
#include "trackers/credentials.h"
#include "trackers/http.h"
#include "trackers/items.h"
#include "trackers/queue.h"

namespace brivanta::trackers {

using library::PendingAction;

namespace {

// A static inside a function is built on the first call, with that construction guarded by the
// language, so callers need no set-up order. The two slots below work the same way.
std::atomic<bool>& push_running() {
    static std::atomic<bool> flag{false};
    return flag;
}

// An empty spawner means that the work goes to dispatch::spawn_job.
struct SpawnerSlot {
    std::mutex mutex;
    TaskSpawner spawner;
};
SpawnerSlot& spawner_slot() {
    static SpawnerSlot s;
    return s;
}

// How often each action was refused as unknown to the tracker, in this run of the program.
struct Refusals {
    std::mutex mutex;
    // Kept in the order of the first refusal, which lets the oldest entry be dropped when the list
    // is full.
    std::vector<std::pair<PendingAction, int>> counts;
};
Refusals& refusals() {
    static Refusals r;
    return r;
}

// Notes one more refusal of `action`; true once it has been refused `kMaxRefusals` times.
bool refused_too_often(const PendingAction& action) {
    auto& r = refusals();
    std::scoped_lock lock(r.mutex);
    for (auto it = r.counts.begin(); it != r.counts.end(); ++it)
        if (it->first == action) {
            // With a limit of 3, the first refusal adds the entry with 1, the second makes it 2
            // and answers false, the third makes it 3, drops the entry and answers true. An equal
            // action queued later starts from nothing.
            if (++it->second < kMaxRefusals) return false;
            r.counts.erase(it);
            return true;
        }
    // Keeps the list at 256 entries at most. The action dropped here is counted from the start if
    // it is refused again.
    if (r.counts.size() >= 256) r.counts.erase(r.counts.begin());
    r.counts.emplace_back(action, 1);
    return kMaxRefusals <= 1;
}

void forget_refusals(const PendingAction& action) {
    auto& r = refusals();
    std::scoped_lock lock(r.mutex);
    std::erase_if(r.counts, [&](const auto& entry) { return entry.first == action; });
}

// Status carries an error as text, so the decisions here rest on the tracker helpers writing "HTTP
// " and the code into it. A change of that wording would change which failures are retried or
// given up.
bool mentions(const std::string& text, const char* status) { return text.find(status) != std::string::npos; }

bool is_trakt_auth_failure(const std::string& text) { return mentions(text, "HTTP 401") || mentions(text, "HTTP 403"); }

int32_t integer_of(const json* v) {
    if (!v || !v->is_number_integer()) return 0;
    // A value above INT64_MAX would not survive the signed read below, so it gives 0 like a
    // missing or non-integer one.
    if (v->is_number_unsigned() && v->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return 0;
    return static_cast<int32_t>(v->get<int64_t>());
}

// Removes the playback entries of a title that was just marked watched on Trakt.
void clean_up_trakt_playback(const cloud::CloudClient& cloud, const std::string& client_id,
                             const std::string& token, const TrackerItem& item) {
    // Reports nothing to the caller: the watched mark is already delivered by now, and an error
    // from here would have the whole action sent again.
    auto movies = trakt_get_paged(cloud, client_id, token, "sync/playback/movies");
    if (!movies) return;
    auto episodes = trakt_get_paged(cloud, client_id, token, "sync/playback/episodes");
    if (!episodes) return;
    // Pointers into the two lists, valid because neither list changes until the function ends.
    std::vector<const json*> entries;
    for (const auto& e : *movies) entries.push_back(&e);
    for (const auto& e : *episodes) entries.push_back(&e);
    for (const json* entry : entries) {
        if (!entry->is_object()) continue;
        bool match = false;
        if (item.kind == "movie") {
            const json* movie = member(*entry, "movie");
            match = movie && tracker_item_ids(*movie).first == item.tmdb;
        } else {
            // An episode must agree in show, season and number, so the playback entries of the
            // show's other episodes stay.
            const json* show = member(*entry, "show");
            const json* episode = member(*entry, "episode");
            match = show && tracker_item_ids(*show).first == item.tmdb && episode && episode->is_object() &&
                    integer_of(member(*episode, "season")) == item.season &&
                    integer_of(member(*episode, "number")) == item.episode;
        }
        if (!match) continue;
        auto id = id_text(member(*entry, "id"));
        if (!id) continue;
        auto url = net::fill_url("{}sync/playback/{}", cloud::endpoints().trakt_api_base, {*id});
        if (!url) return;
        auto response = send_tracker_request(cloud, "DELETE", *url, trakt_headers(client_id, token), "",
                                             kCouldNotReachTrakt);
        // The first failed removal ends the clean-up; entries already deleted stay deleted and the
        // rest remain at Trakt.
        if (!response || response->status < 200 || response->status > 299) return;
    }
}

// An op not listed here ends as a success, so the loop removes it from the queue and the actions
// behind it can go on.
Status push_to_trakt(const cloud::CloudClient& cloud, const std::string& id, const std::string& token,
                     const PendingAction& a, const TrackerItem& item) {
    const std::string& op = a.op;
    if (op == "wl-add") return trakt_post(cloud, id, token, "sync/watchlist", items_body({item}));
    if (op == "wl-remove") return trakt_post(cloud, id, token, "sync/watchlist/remove", items_body({item}));
    if (op == "watched-add") {
        // The history entry comes first, and its failure returns before any playback entry is
        // touched.
        BRV_CHECK(trakt_post(cloud, id, token, "sync/history", history_body({item})));
        clean_up_trakt_playback(cloud, id, token, item);
        return {};
    }
    if (op == "watched-remove") return trakt_post(cloud, id, token, "sync/history/remove", history_body({item}));
    // The first 9 characters are "scrobble-", so "scrobble-pause" goes to "scrobble/pause".
    if (op == "scrobble-start" || op == "scrobble-pause" || op == "scrobble-stop")
        return trakt_post(cloud, id, token, "scrobble/" + op.substr(9), scrobble_body(item, a.progress, false));
    return {};
}

Status push_to_simkl(const cloud::CloudClient& cloud, const std::string& id, const std::string& token,
                     const PendingAction& a, const TrackerItem& item) {
    const std::string& op = a.op;
    if (op == "wl-add") return simkl_post(cloud, id, token, "sync/add-to-list", list_add_body({item}, "plantowatch"));
    if (op == "wl-remove") return simkl_post(cloud, id, token, "sync/remove-from-list", single_item_body(item));
    if (op == "watched-add") return simkl_post(cloud, id, token, "sync/history", history_body({item}));
    if (op == "watched-remove") return simkl_post(cloud, id, token, "sync/history/remove", history_body({item}));
    if (op == "scrobble-start" || op == "scrobble-pause" || op == "scrobble-stop") {
        auto sent = simkl_post(cloud, id, token, "scrobble/" + op.substr(9), scrobble_body(item, a.progress, true));
        // A scrobble Simkl does not know counts as delivered at once, without going through the
        // refusal count. A 404 for the other ops is returned and counted.
        if (!sent) return mentions(sent.error(), "HTTP 404") ? Status() : sent;
        // A started or paused show is also put on the watching list. The result is dropped,
        // because a failure here would have the scrobble itself repeated.
        if (op != "scrobble-stop" && item.kind == "tv")
            (void)simkl_post(cloud, id, token, "sync/add-to-list", list_add_body({item}, "watching"));
        return {};
    }
    return {};
}

// The signed-in profile's queue, or none when it cannot be read.
std::optional<std::vector<PendingAction>> queued_actions() {
    auto profile = cloud::require_profile_id();
    auto path = tracker_sync_file_path();
    // None and an empty queue mean different things to the callers: none stops the run as failed,
    // while empty lets push_loop report the queue as drained.
    if (!profile || !path) return std::nullopt;
    auto file = read_sync_file_locked(*path);
    if (!file) return std::nullopt;
    auto it = file->profiles.find(*profile);
    if (it == file->profiles.end()) return std::vector<PendingAction>();
    return it->second.pending;
}

// Removes the first queued action equal to the delivered one in every field, so a newer
// action with the same key that came in meanwhile stays. False when the queue could not be
// changed: the run must stop then, or it would send the same action again and again.
bool remove_delivered(const PendingAction& delivered) {
    forget_refusals(delivered);
    auto profile = cloud::require_profile_id();
    auto path = tracker_sync_file_path();
    if (!profile || !path) return false;
    auto saved = change_sync_file(*path, [&](SyncFile& file) {
        auto it = file.profiles.find(*profile);
        if (it == file.profiles.end()) return false;
        auto& pending = it->second.pending;
        auto found = std::find(pending.begin(), pending.end(), delivered);
        // Answering false here means there is nothing to save, not that the change failed. When
        // the delivered action is already gone, the run goes on with what is now in front.
        if (found == pending.end()) return false;
        pending.erase(found);
        return true;
    });
    return saved.ok();
}

// One run through the queue; true when it ended because the queue was empty.
bool push_loop(const cloud::CloudClient& cloud, uint64_t generation) {
    for (;;) {
        // Checked on each turn, so a run that was overtaken stops before it takes another action.
        if (trackers::tracker_sync_generation() != generation) return false;
        auto queue = queued_actions();
        if (!queue) return false;
        if (queue->empty()) return true;
        const PendingAction action = queue->front();

        auto connection = tracker_connections(cloud);
        if (!connection) return false;
        // A failed lookup above keeps the queue for a later run. Here the lookup worked and found
        // no connected tracker, so there is nobody to deliver to and the queue is cleared.
        if (!*connection) {
            clear_pending_tracker_actions();
            return false;
        }
        TrackerConnection c = **connection;
        if (trackers::tracker_sync_generation() != generation) return false;

        Status sent = push_tracker_action(cloud, c.provider, c.client_id, c.access_token, action);
        // One refresh and one more try, for Trakt alone. A second failure is judged below like any
        // other, so a bad token cannot keep the loop turning.
        if (!sent && c.provider == kTrakt && is_trakt_auth_failure(sent.error())) {
            auto fresh = refresh_tracker_token(cloud, c);
            if (!fresh) return false;
            if (trackers::tracker_sync_generation() != generation) return false;
            sent = push_tracker_action(cloud, c.provider, c.client_id, *fresh, action);
        }
        // Any other failure leaves the action in front and ends the run, so later actions never
        // overtake it.
        if (!sent && !refusal_counts_as_delivered(sent.error(), action)) return false;
        if (!remove_delivered(action)) return false;
    }
}

}  // namespace

// Unlike refusal_counts_as_delivered this counts nothing, so a caller may ask it first without
// using up a try.
bool is_lasting_refusal(const std::string& text) {
    return mentions(text, "HTTP 404") || mentions(text, "HTTP 409") || mentions(text, "HTTP 422");
}

// A conflict is an action the tracker already has; an unknown title is given up after a
// bounded number of tries.
bool refusal_counts_as_delivered(const std::string& text, const PendingAction& action) {
    if (mentions(text, "HTTP 409")) return true;
    // The count goes up only for a 404 or 422, because && reaches refused_too_often only then. A
    // dropped connection therefore never brings an action nearer to being given up.
    return (mentions(text, "HTTP 404") || mentions(text, "HTTP 422")) && refused_too_often(action);
}

// Gives back the previous spawner, so the caller can put it in place again.
TaskSpawner set_push_spawner(TaskSpawner spawner) {
    std::scoped_lock lock(spawner_slot().mutex);
    std::swap(spawner_slot().spawner, spawner);
    return spawner;
}

void start_push_task(const cloud::CloudClient& cloud) {
    TaskSpawner spawner;
    {
        // Copied under the lock and called after it is released: a spawner that runs the work at
        // once can come back into this function, which would then lock the same mutex twice.
        std::scoped_lock lock(spawner_slot().mutex);
        spawner = spawner_slot().spawner;
    }
    // Holds its own copy of the client, since the task may run after the caller's reference is
    // gone.
    auto work = [cloud] { push_tracker_actions(cloud); };
    if (spawner) spawner(work);
    else (void)dispatch::spawn_job(work);
}

Status push_tracker_action(const cloud::CloudClient& cloud, const std::string& provider, const std::string& client_id,
                           const std::string& access_token, const PendingAction& action) {
    auto item = make_tracker_item(action.tmdb, action.imdb, action.kind, action.season, action.episode);
    // No item can be made of it on a later try either, so it counts as delivered and does not
    // block the queue.
    if (!item) return {};
    // A scrobble names one episode; one of a show without an episode cannot be delivered.
    if (action.op.rfind("scrobble-", 0) == 0 && item->kind == "tv" && !is_episode(*item)) return {};
    if (provider == kTrakt) return push_to_trakt(cloud, client_id, access_token, action, *item);
    if (provider == kSimkl) return push_to_simkl(cloud, client_id, access_token, action, *item);
    return {};
}

void push_tracker_actions(const cloud::CloudClient& cloud) {
    // The exchange tests and sets in one step, so of two callers arriving together one runs and
    // the other returns.
    if (push_running().exchange(true)) return;
    const uint64_t generation = trackers::tracker_sync_generation();
    bool drained = push_loop(cloud, generation);
    push_running().exchange(false);
    // Actions queued while this run held the flag found it set and started nothing.
    if (!drained || trackers::tracker_sync_generation() != generation) return;
    // Looked at after the flag is cleared: an action queued before that is found here, and one
    // queued later can start its own run. A failed run does not get this far, or it would restart
    // itself without a pause.
    auto queue = queued_actions();
    if (queue && !queue->empty()) start_push_task(cloud);
}

}  // namespace brivanta::trackers
