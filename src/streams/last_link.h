// The last-link cache: per profile and title the web link that last played, with its lane
// ("addon" links live 2 hours, "playlist" links 3 days) and the caller's fingerprint; offered
// again only to the same fingerprint while fresh. One 0600 record file per profile and title
// in the profile's "links" folder; nothing kept in memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace brivanta::streams {

inline constexpr const char* kSelectProfile = "Select a profile";
inline constexpr const char* kLastLinkNotHttp = "Last link must be http or https";
inline constexpr const char* kMissingTitleId = "Missing title id";

struct LastLinkQuery {
    std::string type;
    std::optional<std::string> tmdb;
    std::optional<std::string> imdb;
    int32_t season = 1;
    int32_t episode = 1;
    std::string fingerprint;
};

struct LastLinkPut {
    LastLinkQuery title;
    std::string url;
    std::map<std::string, std::string> headers;
    std::vector<std::string> candidates;
    std::string provider;
    std::string lane;
    std::string title_text;
    std::string id;
};

struct LastLink {
    std::string url;
    std::map<std::string, std::string> headers;
    std::vector<std::string> candidates;
    std::string provider;
    std::string lane;
    std::string title;
    std::string id;
};

// Readers of the two arguments: keys matched exactly, unknown keys ignored, tmdb and imdb may
// be null, every other key must not be null; "type" (and "url" for a put) required.
Result<LastLinkQuery> read_last_link_query(const json& object);
Result<LastLinkPut> read_last_link_put(const json& object);

// {"url", "headers", "candidates", "provider", "lane", "title", "id"}
ordered_json last_link_json(const LastLink& link);

// "playlist" for exactly that word in any ASCII case, else "addon".
std::string lane_word(std::string_view lane);

// Stores the link for the session's profile (`profile_id` as stored; none or empty refused).
Status put_last_link(const std::filesystem::path& cache_root, const std::optional<std::string>& profile_id,
                     const LastLinkPut& put, uint64_t now);

// The stored link when the fingerprint matches, it is younger than its lifetime and it is
// still a web link; none otherwise.
std::optional<LastLink> get_last_link(const std::filesystem::path& cache_root,
                                      const std::optional<std::string>& profile_id, const LastLinkQuery& query,
                                      uint64_t now);

}  // namespace brivanta::streams
