// The account profile's watched marks at the cloud service: `watched_toggle` marks or unmarks
// one title or episode and answers the fresh list, `watched_list` answers the list. A change
// also takes a marked title off the watchlist once per run, queues a "watched-add" or
// "watched-remove" tracker action, and gives a marked movie or episode a history entry with
// progress 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cloud/client.h"
#include "library/watched_items.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::library {

struct WatchedToggleRequest {
    std::string type;
    std::string tmdb;
    std::optional<std::string> imdb;
    std::optional<int32_t> season;
    std::optional<int32_t> episode;
    bool add = false;
};

// The object form by key or the array form of exactly six values; the JSON reader's texts.
Result<WatchedToggleRequest> read_watched_toggle_request(const json& value);

// One mark as it goes to the service: season and episode only for "tv".
struct WatchedMark {
    std::string tmdb;   // trimmed, not empty
    std::string media;  // "tv" or "movie"
    std::optional<std::string> imdb;
    std::optional<int32_t> season;
    std::optional<int32_t> episode;
};

// Posts the mark ("meta/watched", or "meta/watched/remove" when `add` is false), then reads
// the list.
Result<std::vector<library::WatchedItem>> toggle_meta_watched(const cloud::CloudClient& cloud, const std::string& token,
                                                            const WatchedMark& mark, bool add);
Result<std::vector<library::WatchedItem>> list_meta_watched(const cloud::CloudClient& cloud, const std::string& token);

// The list as the page gets it: an array of {id, title, poster, backdrop?, type, overview,
// tmdb, imdb?, season?, episode?, markedAt}.
ordered_json write_watched_items(const std::vector<library::WatchedItem>& items);

Result<ordered_json> watched_toggle(const cloud::CloudClient& cloud, const WatchedToggleRequest& request);
Result<ordered_json> watched_list(const cloud::CloudClient& cloud);

}  // namespace brivanta::library
