// The watchlist commands' work on the account profile's cloud watchlist: putting a title on or
// off it (`watchlist_toggle`), asking about one (`watchlist_status`), and taking a watched or
// played title off it at most once per profile and title in a run of the program
// (`auto_remove_from_watchlist`). Every change queues a "wl-add" or "wl-remove" tracker action.
// Each cloud call runs under the token retry rule on its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cloud/client.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::library {

struct WatchlistToggleRequest {
    std::string type;
    std::string tmdb;
    std::optional<std::string> imdb;
    std::optional<std::string> watchlist_id;
    bool add = false;
};

// The object form by key or the array form of exactly five values; the JSON reader's texts.
Result<WatchlistToggleRequest> read_watchlist_toggle_request(const json& value);

struct WatchlistAnswer {
    bool in_watchlist = false;
    std::optional<std::string> watchlist_id;
};
// {"inWatchlist", "watchlistId"} in this order, the id null when unknown.
ordered_json to_json(const WatchlistAnswer& answer);

// The ids of every list entry whose match key is the title's; when the list has none, the id
// the status query gives (possibly none).
Result<std::vector<std::string>> find_watchlist_id(const cloud::CloudClient& cloud, const std::string& type,
                                                   const std::string& tmdb, const std::optional<std::string>& imdb);

// Queues "wl-add" (add) or "wl-remove" for the title, in the queue of `profile_id` (the profile
// whose watchlist changed) or, when none, of the signed-in profile.
void queue_watchlist_op(const cloud::CloudClient& cloud, bool add, const std::string& type, const std::string& tmdb,
                        const std::optional<std::string>& imdb,
                        const std::optional<std::string>& profile_id = std::nullopt);

// Takes the title off the signed-in profile's watchlist once per run; a failed run is tried
// again by the next call. Nothing happens without a TMDB id or a signed-in profile.
Status auto_remove_from_watchlist(const cloud::CloudClient& cloud, const std::string& type, const std::string& tmdb,
                                  const std::optional<std::string>& imdb);

Result<WatchlistAnswer> watchlist_toggle(const cloud::CloudClient& cloud, const WatchlistToggleRequest& request);
Result<WatchlistAnswer> watchlist_status(const cloud::CloudClient& cloud, const std::string& media_type,
                                         const std::string& tmdb, const std::optional<std::string>& imdb);

}  // namespace brivanta::library
