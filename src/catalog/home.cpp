/*
 * Builds the home feed by joining three groups of rows in a fixed order: personal rows, TMDB
 * rails, add-on rows. The personal and add-on groups run on pool threads while the calling thread
 * fetches the rails and then waits on both futures. Within the watchlist and watched rows,
 * duplicates are dropped by card id. A failed personal read marks the feed partial and leaves the
 * other rows in place; the full fetch gives an error only when the session can't be loaded or no
 * group has a row. The hero fetch bypasses all of this and makes a feed of one rail.
 */
#include "catalog/home.h"

#include <chrono>
#include <future>
#include <set>

#include "dispatch/args.h"
#include "dispatch/runtime.h"
#include "catalog/catalog_home.h"
#include "catalog/content_filter.h"
#include "catalog/continue_watching.h"
#include "cloud/session.h"
#include "catalog/tmdb.h"
#include "store/vault.h"
#include "library/watched.h"
#include "library/watchlist.h"
#include "core/remote_json.h"

namespace brivanta::catalog {

namespace {

// Counts cards that end up with a poster, whether the list or TMDB supplied it.
constexpr size_t kPosteredWatchedCards = 24;

// Token and profile id must both be present and non-empty; if either is missing, the personal rows
// are left out without an error.
bool signed_in_with_profile(const store::StoredSession& s) {
    return s.access_token && !s.access_token->empty() && s.profile_id && !s.profile_id->empty();
}

// Runs `work` on the blocking pool; the caller waits on the future. Work run there never
// waits on pool work itself (its fan-outs use the HTTP client's multi interface).
template <typename F>
auto on_blocking_pool(F work) -> std::future<decltype(work())> {
    // A packaged_task can only be moved, so the shared_ptr is what lets the lambda be copied, and
    // it keeps the task alive until it has run. An exception thrown by the work is stored in the
    // future and comes out of get() in the waiting thread.
    auto task = std::make_shared<std::packaged_task<decltype(work())()>>(std::move(work));
    auto future = task->get_future();
    dispatch::spawn_blocking([task] { (*task)(); });
    return future;
}

// TMDB reports 0 for a title nobody has voted on, so 0 means no rating here; 10 itself is still
// accepted.
std::optional<double> rating_of(const json& value) {
    auto v = as_double(member(value, "vote_average"));
    if (v && *v > 0 && *v <= 10) return v;
    return std::nullopt;
}

bool only_digits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

ordered_json to_json(const HomeFeed& f) {
    ordered_json o;
    o["fetchedAt"] = f.fetched_at;
    o["rows"] = to_json(f.rows);
    o["partial"] = f.partial;
    o["hasContinueWatching"] = f.has_continue_watching;
    o["hasTmdb"] = f.has_tmdb;
    return o;
}

std::string unix_seconds_text() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    // The floor rounds down even below zero: half a second before 1970 gives -1, which the next
    // line turns into "0".
    auto seconds = std::chrono::floor<std::chrono::seconds>(since).count();
    return std::to_string(seconds < 0 ? 0 : seconds);
}

// A card needs a TMDB id and a poster, and an item lacking either is dropped. The other fields
// have a fallback or stay empty. Values come from the nested metadata object, with the surrounding
// item as second source for the ids, the year and the rating; for the type the order is reversed.
std::optional<TitleCard> watchlist_item_to_card(const json& item) {
    if (!item.is_object() || item.empty()) return std::nullopt;
    const json* meta = member(item, "item");
    // A null "item" counts as absent so that the two other keys get their turn. A value of another
    // wrong type, such as a string, does not: it ends at the object check below.
    if (meta && meta->is_null()) meta = nullptr;
    if (!meta) meta = member(item, "metaObject");
    if (!meta) meta = member(item, "meta_object");
    if (!meta || !meta->is_object()) return std::nullopt;

    const std::string* kind = as_string(member(item, "type"));
    if (!kind) kind = as_string(member(*meta, "type"));
    // Any other word, or none, makes the item a movie.
    bool series = kind && (*kind == "series" || *kind == "show" || *kind == "tv");

    const json* ids = member(*meta, "ids");
    if (!ids) ids = member(item, "ids");
    std::optional<std::string> tmdb;
    if (ids && ids->is_object()) tmdb = id_text(member(*ids, "tmdb"));
    if (!tmdb) tmdb = id_text(member(*meta, "id"));
    if (!tmdb) return std::nullopt;
    auto poster = non_empty_string(member(*meta, "poster"));
    if (!poster) return std::nullopt;

    TitleCard card;
    // TMDB numbers films and series separately, so the id must carry the kind to stay unique: a
    // "show" with TMDB id 1399 becomes "tmdb:tv:1399", while its type field says "series".
    card.id = std::string("tmdb:") + (series ? "tv" : "movie") + ":" + *tmdb;
    const json* title = member(*meta, "name");
    if (!title) title = member(*meta, "title");
    card.title = !title ? "Untitled" : title->is_string() ? title->get<std::string>() : "Untitled";
    card.poster = *poster;
    const json* backdrop = member(*meta, "background");
    if (!backdrop) backdrop = member(*meta, "backdrop");
    card.backdrop = non_empty_string(backdrop);
    const json* overview = member(*meta, "description");
    if (!overview) overview = member(*meta, "overview");
    card.overview = non_empty_string(overview).value_or("");
    card.year = title_year(*meta);
    if (!card.year) card.year = title_year(item);
    card.type = series ? "series" : "movie";
    card.tmdb = *tmdb;
    if (ids && ids->is_object()) card.imdb = non_empty_string(member(*ids, "imdb"));
    card.rating_tmdb = rating_of(*meta);
    if (!card.rating_tmdb) card.rating_tmdb = rating_of(item);
    return card;
}

std::optional<CatalogRow> watchlist_row(const std::vector<json>& items) {
    CatalogRow row{"system:watchlist", "Watchlist", {}};
    std::set<std::string> seen;
    // The id enters the set only once the item has become a card, so an entry without a poster
    // doesn't block a later entry for the same title that has one.
    for (const auto& item : items)
        if (auto card = watchlist_item_to_card(item); card && seen.insert(card->id).second)
            row.items.push_back(std::move(*card));
    if (row.items.empty()) return std::nullopt;
    return row;
}

// Takes the item by value and hands it back, so each early return gives the caller its item as it
// was. A poster in the reply replaces the current one, which is why watched_row calls this only
// for an empty poster; a backdrop or real title from the list is kept.
library::WatchedItem complete_watched_item(const cloud::CloudClient& cloud, const std::string& key, const std::string& language,
                                  library::WatchedItem item) {
    auto path = tmdb_path((item.type == "series" ? "tv" : "movie") + std::string("/{}?api_key={}&language={}"),
                          {item.tmdb, key, language});
    if (!path) return item;
    auto reply = tmdb_get_json(cloud, *path);
    if (!reply || !reply->is_object() || reply->empty()) return item;
    if (auto p = non_empty_string(member(*reply, "poster_path"))) item.poster = tmdb_image_url(kPosterSize, *p);
    if (!item.backdrop)
        if (auto b = non_empty_string(member(*reply, "backdrop_path"))) item.backdrop = tmdb_image_url(kBackdropSize, *b);
    if (item.title == "Untitled") {
        // TMDB puts a film's title in "title" and a series' title in "name".
        const json* title = member(*reply, "title");
        if (!title) title = member(*reply, "name");
        if (auto t = non_empty_string(title)) item.title = *t;
    }
    return item;
}

WatchedRow watched_row(const cloud::CloudClient& cloud) {
    WatchedRow out;
    std::string language = profile_language();
    // The token is a parameter of the lambda, so the retry can run the same read with the renewed
    // token.
    auto value = cloud::with_session_retry(cloud, [&](const std::string& t) { return library::fetch_meta_watched(cloud, t); });
    if (!value) {
        out.failed = true;
        return out;
    }
    std::set<std::string> seen;
    CatalogRow row{"system:watched", "Watched", {}};
    // The page takes its whole watched set from this row, so every watched title is in it,
    // with or without a poster. Posters are completed from TMDB only until the first
    // kPosteredWatchedCards cards carry one: that bounds the TMDB requests of one home fetch.
    size_t postered = 0;
    for (auto& item : library::parse_watched_items(*value)) {
        // Repeats drop out before any lookup and cost no request; the first entry of a title
        // supplies its season and episode.
        if (!seen.insert(item.id).second) continue;
        // An empty TMDB id is not "only digits": nothing is asked for it.
        if (postered < kPosteredWatchedCards && item.poster.empty() && cloud.tmdb_key && only_digits(item.tmdb))
            item = complete_watched_item(cloud, *cloud.tmdb_key, language, std::move(item));
        // Posters from the list count as well: if the first 20 cards bring their own, lookups go
        // on only until four more cards have one.
        if (!item.poster.empty()) ++postered;
        TitleCard card;
        card.id = item.id;
        card.title = item.title;
        card.poster = item.poster;
        card.backdrop = item.backdrop;
        card.type = item.type;
        card.tmdb = item.tmdb;
        card.imdb = item.imdb;
        card.season = item.season;
        card.episode = item.episode;
        row.items.push_back(std::move(card));
    }
    if (!row.items.empty()) out.row = std::move(row);
    return out;
}

// The three reads are independent: a failed one sets the partial flag and the next still runs. A
// read that succeeds but yields no row leaves the flag alone.
PersonalRows personal_rows(const cloud::CloudClient& cloud, bool signed_in) {
    PersonalRows out;
    if (!signed_in) return out;
    auto history = cloud::with_session_retry(cloud, [&](const std::string& t) { return library::fetch_playback_histories(cloud, t); });
    if (!history) {
        out.partial = true;
    } else if (auto row = continue_watching_row(json(*history), cloud)) {
        out.rows.push_back(std::move(*row));
        out.continue_watching = true;
    }
    auto watchlist = cloud::with_session_retry(cloud, [&](const std::string& t) { return library::fetch_watchlist_page(cloud, t); });
    if (!watchlist) {
        out.partial = true;
    } else {
        // An incomplete watchlist still shows the items it has.
        if (watchlist->incomplete) out.partial = true;
        if (auto row = watchlist_row(watchlist->items)) out.rows.push_back(std::move(*row));
    }
    WatchedRow watched = watched_row(cloud);
    if (watched.failed) out.partial = true;
    if (watched.row) out.rows.push_back(std::move(*watched.row));
    return out;
}

Result<HomeFeed> home_fetch(const cloud::CloudClient& cloud) {
    BRV_TRY(store::StoredSession session, store::load_session());
    bool signed_in = signed_in_with_profile(session);
    // The client is captured by value, so the tasks don't depend on the caller's object should
    // this function be left by an exception before get().
    auto personal = on_blocking_pool([cloud, signed_in] { return personal_rows(cloud, signed_in); });
    auto addons = on_blocking_pool([cloud, signed_in] { return home_addon_rows(cloud, signed_in); });
    // Runs on the calling thread, after both tasks are queued and before either is waited for;
    // moving a get() above this line would put the fetches one after another.
    HomeRails rails = tmdb_home_rails(cloud);
    PersonalRows mine = personal.get();
    std::vector<CatalogRow> addon_rows = addons.get();

    HomeFeed feed;
    // The order of this list is the order of the rows in the feed.
    for (auto* group : {&mine.rows, &rails.rows, &addon_rows})
        for (auto& row : *group) feed.rows.push_back(std::move(row));
    if (feed.rows.empty())
        return fail("Home has no rows — sign in + select profile for personal rows, or set TMDB key");
    // Add-on rows arrive as a plain vector without a failure flag, so they can't make the feed
    // partial.
    feed.partial = mine.partial || rails.tmdb_missing;
    feed.has_continue_watching = mine.continue_watching;
    feed.has_tmdb = rails.has_tmdb;
    feed.fetched_at = unix_seconds_text();
    return feed;
}

Result<HomeFeed> home_fetch_hero(const cloud::CloudClient& cloud) {
    if (!cloud.tmdb_key) return fail("TMDB key missing");
    std::string language = profile_language();
    ContentFilter filter = load_content_filter();
    // The hero is whichever rail stands first in the list. The media word is fixed to "movie"
    // below, so the first entry has to stay a film rail.
    const ProviderRail& rail = provider_rails()[0];
    // A kids profile asks the discover endpoint, which is given the filter, instead of the rail's
    // own list.
    auto page = filter.kids ? tmdb_discover_page(cloud, "movie", *cloud.tmdb_key, language, "popularity.desc", "", filter)
                            : tmdb_list_page(cloud, rail.list_path, *cloud.tmdb_key, language);
    if (!page) return fail(page.error());
    // Filtering comes before the cut to 20, so a rejected title makes room for a later one.
    json kept = json::array();
    for (const auto& r : *page)
        if (passes_content_filter(r, "movie", filter)) kept.push_back(r);
    auto cards = tmdb_results_to_items(kept, std::string("movie"), 20);
    if (cards.empty()) return fail("TMDB hero rail is empty");
    HomeFeed feed;
    feed.fetched_at = unix_seconds_text();
    feed.rows.push_back({std::string(rail.id), std::string(rail.title), std::move(cards)});
    // Marked partial because the feed holds one rail and none of the other rows.
    feed.partial = true;
    feed.has_tmdb = true;
    return feed;
}

}  // namespace brivanta::catalog
