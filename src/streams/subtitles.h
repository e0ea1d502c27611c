// `gather_subtitles`: the external subtitles of one title from the profile's subtitle add-ons,
// all asked at once (each under its own limit, all under one overall limit), one group per
// package in listing order. No events, no cache. Only http and https subtitle addresses are
// kept, so nothing else reaches the player.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "net/http_client.h"
#include "streams/environment.h"
#include "streams/records.h"

namespace brivanta::streams {

inline constexpr const char* kSelectProfileForSubtitles = "Select a profile before resolving subtitles";
inline constexpr const char* kNoSubtitlesFound = "No external subtitles found for this title.";

struct SubtitleItem {
    std::string id;
    std::string lang;
    std::string label;
    std::string url;
    std::string provider;
};

struct SubtitleGroup {
    std::string label;
    std::vector<SubtitleItem> items;
    std::optional<std::string> error;
};

struct SubtitlesResolveResult {
    std::vector<SubtitleGroup> groups;
    std::optional<std::string> message;
    bool no_packages = false;
};

// {"groups": [{"kind": "SUBTITLES", "label", "items", "error"}], "message", "noPackages"}
ordered_json subtitles_result_json(const SubtitlesResolveResult& result);

// The entries of one "subtitles" array that have an http(s) "url" not on http://127.0.0.1.
// An entry without a text "id", or with an empty one, gets "sub:{id key}:{position}", the id
// key being the package's (`package_id_keys`), or the label's safe form when none is given.
std::vector<SubtitleItem> parse_subtitle_items(const std::string& label, const json& entries,
                                               const std::optional<std::string>& id_key = std::nullopt);

// The group of one package's answer (or of its failure).
SubtitleGroup subtitle_group(const std::string& label, const Result<net::HttpResponse>& answer,
                             const std::optional<std::string>& id_key = std::nullopt);

// Gives every item of the answer its own id: an id an earlier item already holds (the same
// add-on installed twice answers the same ids) becomes "{id}_{n}" with the smallest free n
// from 2; the first holder keeps it.
void make_subtitle_ids_unique(std::vector<SubtitleGroup>& groups);

// The message naming where to add a subtitle add-on, with the web site's host name.
std::string no_subtitle_packages_message(const std::string& web_site);

Result<SubtitlesResolveResult> gather_subtitles(const StreamsEnv& env, const SourcesResolveRequest& request);

}  // namespace brivanta::streams
