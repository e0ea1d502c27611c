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

namespace brivanta::library {

struct WatchlistState {
    bool status = false;
    std::optional<std::string> id;
};

// POST {"ids": {"imdb" (when given and not empty), "tmdb"}, "type"}; the reply's data gives the
// status (true unless a boolean says otherwise) and the entry id (a non-empty text).
Result<WatchlistState> add_to_watchlist(const cloud::CloudClient& cloud, const std::string& access_token,
                                        const std::string& media_type, const std::string& tmdb,
                                        const std::optional<std::string>& imdb);

// DELETE {v2}/sync/watchlist/{id} (the id one percent-encoded segment), no body; the reply's
// data is not used.
Status delete_watchlist_entry(const cloud::CloudClient& cloud, const std::string& token, const std::string& entry_id);

// The reply check of the three one-entry routines: the envelope's data (null when none), or
// "HTTP {}: {}" (body cut to 300 bytes), "Bad envelope: {}", the message or "Cloud request failed".
Result<json> read_watchlist_reply(const net::HttpResponse& response);

// GET {v2}/sync/watchlist?tmdb={}&type={}[&imdb={}] (values percent-encoded). Texts: "HTTP {}:
// {}" (body cut to 300 bytes), "Bad envelope: {}", the message or "Cloud request failed".
Result<WatchlistState> get_watchlist_status(const cloud::CloudClient& cloud, const std::string& token,
                                            const std::string& type, const std::string& tmdb,
                                            const std::optional<std::string>& imdb);

struct WatchlistItems {
    std::vector<json> items;
    bool incomplete = false;
};

// Pages 1 to 40 of {v2}/sync/watchlists?page={}, each element once; a failed later page ends
// the reading with `incomplete` set.
Result<WatchlistItems> fetch_watchlist_page(const cloud::CloudClient& cloud, const std::string& token);

// The match key "tmdb:{tv|movie}:{tmdb}" of a list element: the kind from the element's (else
// the inner item's) "type" text, exactly "series", "show" or "tv" giving "tv"; the TMDB id from
// the ids object, the inner item's "id" or the element's "tmdb". None without a TMDB id.
std::optional<std::string> parse_watchlist_item(const json& element);

// The entry id of a list element: its "id" as a non-empty text or an integer in decimal.
std::optional<std::string> watchlist_item_id(const json& element);

// The first of "total_pages", "totalPages", "last_page", "pages" holding a non-negative integer
// or a text of digits (optional "+") within 32 bits unsigned.
std::optional<uint64_t> watchlist_page_count(const json& value);

}  // namespace brivanta::library
