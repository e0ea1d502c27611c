// The records of a title lookup: the page's request (`SourcesResolveRequest`), one stream
// (`StreamItem`) and the streams of one source (`StreamGroup`), with their two JSON forms:
// the text form the page receives (every field present, in field order, absent values null)
// and the stored form kept in the sources cache (the same values with keys in byte order),
// and the readers of both.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace brivanta::streams {

struct SourcesResolveRequest {
    std::string type;
    std::optional<std::string> tmdb;
    std::optional<std::string> imdb;
    int32_t season = 1;
    int32_t episode = 1;
    std::optional<std::string> title;
    std::optional<int32_t> year;
    std::optional<std::string> trakt;
    std::optional<std::string> request_id;
};

struct StreamItem {
    std::string id;
    std::string name;
    std::string title;
    std::optional<std::string> description;
    std::optional<std::string> play_url;
    std::vector<std::string> candidates;
    std::optional<std::string> info_hash;
    std::optional<int64_t> file_idx;  // never negative
    std::optional<std::string> file_name;
    std::optional<int64_t> size_bytes;
    std::map<std::string, std::string> headers;
    bool playable = false;
    bool needs_debrid = false;
    std::vector<std::string> trackers;
    std::optional<std::string> external_url;
    std::string provider;

    bool operator==(const StreamItem&) const = default;
};

inline constexpr const char* kAddonKind = "ADDON";
inline constexpr const char* kPlaylistKind = "PLAYLIST";

struct StreamGroup {
    std::string kind;
    std::string label;
    std::vector<StreamItem> items;
    std::optional<std::string> error;

    bool operator==(const StreamGroup&) const = default;
};

// A JSON integer from -2^31 to 2^31-1; a number written with a fraction or an exponent
// (even 2.0) is refused like any other kind.
Result<int32_t> read_whole_i32(const json& value);

// Reads the page's request object: keys matched exactly, unknown keys ignored, "missing field
// `type`", texts must be strings (null is none), integers whole 32-bit numbers; season and
// episode default to 1 and refuse null, year takes null.
Result<SourcesResolveRequest> read_sources_request(const json& object);

// The text form (field order).
ordered_json item_text_json(const StreamItem& item);
ordered_json group_text_json(const StreamGroup& group);

// The stored form (keys in byte order).
json group_stored_json(const StreamGroup& group);

// Readers of the stored form: required id, name, title, headers (texts only), playable,
// needsDebrid, provider; candidates and trackers default to empty (null refused); a negative
// fileIdx reads as none.
Result<StreamItem> read_stored_item(const json& value);
Result<StreamGroup> read_stored_group(const json& value);

}  // namespace brivanta::streams
