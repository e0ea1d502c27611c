// The reader of the account's watched list as the cloud service sends it ("meta/watched"):
// one `WatchedItem` per usable element, in the service's order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace brivanta::library {

struct WatchedItem {
    std::string id;  // "tmdb:{tv|movie}:{tmdb}"
    std::string title;
    std::string poster;  // an https URL, or empty
    std::optional<std::string> backdrop;
    std::string type;  // "series" or "movie"
    std::string overview;
    std::string tmdb;
    std::optional<std::string> imdb;
    std::optional<int32_t> season;
    std::optional<int32_t> episode;
    int64_t marked_at = 0;
};

// The elements of an array, or of the first of "items", "watched", "data", "results" that an
// object holds (when that is an array), each read by `parse_watched_item`.
std::vector<WatchedItem> parse_watched_items(const json& value);
std::optional<WatchedItem> parse_watched_item(const json& element);

// The first of `keys` that gives a number: a decimal text in the signed 32-bit range, or an
// integer (its low 32 bits).
std::optional<int32_t> read_int_field(const json& object, std::initializer_list<const char*> keys);

}  // namespace brivanta::library
