// The page's form of the account's tracker connection rows (`MetadataConnectionDto`), and the
// removal of one row (`metadata_delete`), which also forgets the selected profile's pull
// cursor for that tracker and makes a sync under way stale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cloud/client.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::trackers {

inline constexpr std::string_view kConnectionNotFound = "Connection not found.";

struct MetadataConnectionDto {
    int64_t id = 0;
    std::string name;
    bool is_active = false;
    bool has_token = false;
};

// {"id", "name", "isActive", "hasToken"} in this order; a list as an array.
ordered_json to_json(const MetadataConnectionDto& dto);
ordered_json to_json(const std::vector<MetadataConnectionDto>& list);

// One row as the service lists it: the id as an integer or a decimal text (else 0), the name
// unchanged when it is a text (else "unknown"), the active flag, and whether any token key
// holds a text that is not blank. A row that is no object gives 0, "unknown", false, false.
MetadataConnectionDto metadata_connection_row(const json& row);
std::vector<MetadataConnectionDto> metadata_connection_rows(const std::vector<json>& rows);

// DELETE {account}/metadatas/{id}, then the rows listed again. A 2xx answer counts as removed
// unless it is an envelope with success false (its message, made safe); another status gives
// "HTTP {code reason}: {safe message}".
Result<std::vector<MetadataConnectionDto>> delete_metadata_row(const cloud::CloudClient& cloud,
                                                               const std::string& access_token, int64_t id);

// The command: "Connection not found." for an id below 1; the removal under the cloud retry
// rule; then, when the row was found beforehand, its tracker's cursor of the selected profile
// is dropped and the sync guard reset. Answers the remaining rows.
Result<std::vector<MetadataConnectionDto>> metadata_delete(const cloud::CloudClient& cloud, int64_t id);

}  // namespace brivanta::trackers
