// The media-sources overview: the counts of the account's debrid resolvers, playlists, add-ons
// and tracker connections (`media_sources_smoke`), and the tracker connections as display rows
// (`metadatas_list`). `list_metadatas` is the one reader of the account's connection rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cloud/client.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::addons {

// One GET of "{account}/metadatas": the envelope's "data" elements, as the service stores them.
Result<std::vector<json>> list_metadatas(const cloud::CloudClient& cloud, const std::string& token);

// One GET of "{account}/playlists": the account's playlist records.
Result<std::vector<json>> list_cloud_playlists(const cloud::CloudClient& cloud, const std::string& token);

struct MetadataConnectionDto {
    int64_t id = 0;
    std::string name;
    bool is_active = false;
    bool has_token = false;
};
ordered_json to_json(const MetadataConnectionDto& row);
MetadataConnectionDto metadata_connection_row(const json& row);

struct MediaSourcePillar {
    std::string id;
    bool ok = false;
    uint32_t count = 0;
    std::optional<std::string> error;  // cut to 160 bytes
};

struct MediaSourcesSmokeResult {
    std::optional<std::string> profile_id;
    std::vector<MediaSourcePillar> pillars;  // resolvers, playlists, addons, metadata
};
ordered_json to_json(const MediaSourcesSmokeResult& result);

// Never fails: every failure lands in its pillar.
MediaSourcesSmokeResult media_sources_smoke(const cloud::CloudClient& cloud);

Result<std::vector<MetadataConnectionDto>> metadatas_list(const cloud::CloudClient& cloud);

}  // namespace brivanta::addons
