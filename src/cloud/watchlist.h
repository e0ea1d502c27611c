// The account watchlist at the cloud service ("sync/watchlist" under the v2 base): adding one
// title. The hand-over of a guest library uses it.
#pragma once

#include <optional>
#include <string>

#include "cloud/client.h"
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

}  // namespace brivanta::cloud
