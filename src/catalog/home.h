// The home screen: `home_fetch` joins the profile's personal rows (continue watching,
// watchlist, watched), the six built-in TMDB rails and the rows of the profile's catalogue
// add-ons, built by three builders that run at the same time; `home_fetch_hero` answers the
// "Trending Movies" rail alone from one TMDB request.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cloud/client.h"
#include "catalog/title_card.h"
#include "library/watched_items.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::catalog {

struct HomeFeed {
    std::string fetched_at;  // Unix seconds as decimal text
    std::vector<CatalogRow> rows;
    bool partial = false;
    bool has_continue_watching = false;
    bool has_tmdb = false;
};
ordered_json to_json(const HomeFeed& feed);

// Whole seconds since 1970 of the system clock as text ("0" before 1970).
std::string unix_seconds_text();

struct PersonalRows {
    std::vector<CatalogRow> rows;
    bool partial = false;
    bool continue_watching = false;
};
// The three personal rows, read one after another, each under the one-retry rule; nothing
// without a signed-in profile.
PersonalRows personal_rows(const cloud::CloudClient& cloud, bool signed_in_with_profile);

// One watchlist item as a card, or none; the row {"system:watchlist", "Watchlist"} keeps the
// first card of each title.
std::optional<TitleCard> watchlist_item_to_card(const json& item);
std::optional<CatalogRow> watchlist_row(const std::vector<json>& items);

// The watched row {"system:watched", "Watched"}: every watched title once, in the list's
// order; missing posters completed from TMDB until 24 cards carry one (later cards keep what
// the list gives, an empty poster included). `failed` tells that the watched list could not
// be read.
struct WatchedRow {
    std::optional<CatalogRow> row;
    bool failed = false;
};
WatchedRow watched_row(const cloud::CloudClient& cloud);
// Poster, backdrop and (for "Untitled") the title from TMDB; unchanged on any failure.
library::WatchedItem complete_watched_item(const cloud::CloudClient& cloud, const std::string& key, const std::string& language,
                                  library::WatchedItem item);

Result<HomeFeed> home_fetch(const cloud::CloudClient& cloud);
Result<HomeFeed> home_fetch_hero(const cloud::CloudClient& cloud);

}  // namespace brivanta::catalog
