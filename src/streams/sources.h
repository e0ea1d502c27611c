// `gather_sources`: every stream of one title from the profile's stream add-ons (all asked at
// once, each under its own limit, all under one gather deadline) and from the media-source
// playlists, pushing a "sources-resolve-progress" event as each group finishes and one last
// event when done; a fresh day-long cache record replaces the whole gathering.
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

inline constexpr const char* kSourcesProgressEvent = "sources-resolve-progress";
inline constexpr const char* kSelectProfileForSources = "Select a profile before resolving sources";

struct SourcesResolveResult {
    std::vector<StreamGroup> groups;
};

// {"groups": [text form], "message": null}
ordered_json sources_result_json(const SourcesResolveResult& result);

// {"requestId", "group" (text form or null), "done", "message"}
ordered_json sources_progress_json(const std::string& request_id, const StreamGroup* group, bool done,
                                   const std::optional<std::string>& message);

// "series" when the trimmed, ASCII-lowercased type is "series", "show" or "tv"; else "movie"
// (the word the playlist lookups use).
std::string playlist_kind_word(std::string_view type);

// The "ADDON" group of one add-on answer (or of its failure) under `label`; its item ids take
// `id_key` (the label's safe form when none is given).
StreamGroup addon_source_group(const std::string& label, const Result<net::HttpResponse>& answer,
                               const std::optional<std::string>& id_key = std::nullopt);

Result<SourcesResolveResult> gather_sources(const StreamsEnv& env, SourcesResolveRequest request);

}  // namespace brivanta::streams
