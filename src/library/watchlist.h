// The account profile's watchlist at the cloud service ("sync/watchlist" and
// "sync/watchlists" under the v2 base): adding one title (the hand-over of a guest library
// uses it), the state of one title (title detail) and the whole list read page by page (the
// home feed). None reads the session or renews it; callers pass the token.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cloud/client.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::cloud {

struct WatchlistState {
    bool status = false;
    std::optional<std::string> id;
};

// POST {"ids": {"imdb" (when given and not empty), "tmdb"}, "type"}; the reply's data gives the
// status (true unless a boolean says otherwise) and the entry id (a non-empty text).
Result<WatchlistState> add_to_watchlist(const CloudClient& cloud, const std::string& access_token,
                                        const std::string& media_type, const std::string& tmdb,
                                        const std::optional<std::string>& imdb);

// GET {v2}/sync/watchlist?tmdb={}&type={}[&imdb={}] (values percent-encoded). Texts: "HTTP {}:
// {}" (body cut to 300 bytes), "Bad envelope: {}", the message or "Cloud request failed".
Result<WatchlistState> get_watchlist_status(const CloudClient& cloud, const std::string& token,
                                            const std::string& type, const std::string& tmdb,
                                            const std::optional<std::string>& imdb);

struct WatchlistItems {
    std::vector<json> items;
    bool incomplete = false;
};

// Pages 1 to 40 of {v2}/sync/watchlists?page={}, each element once; a failed later page ends
// the reading with `incomplete` set.
Result<WatchlistItems> fetch_watchlist_page(const CloudClient& cloud, const std::string& token);

}  // namespace brivanta::cloud
