// The day-long sources cache: one record per profile and title in the profile's "sources"
// folder, {"fetched_at": seconds, "groups": [stored groups]}, written whole (0600) at the end
// of a lookup and read back for replay. Every group is stored, the failed ones and the
// gather deadline's included, so a replay shows what the live lookup showed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "streams/records.h"

namespace brivanta::streams {

inline constexpr uint64_t kSourcesCacheTtl = 86400;

struct SourceFile {
    uint64_t fetched_at = 0;
    std::vector<json> groups;
};

// The file's text: "fetched_at" then "groups", compact.
std::string source_file_text(uint64_t fetched_at, const std::vector<StreamGroup>& groups);

// Reads the text: both keys required, "fetched_at" a whole number from 0 to 2^64-1,
// "groups" an array; a key given twice fails.
Result<SourceFile> read_source_file(std::string_view text);

// Stores every group, in order, under the profile and title key, stamped `now`. An empty
// list touches nothing.
Status write_sources_cache(const std::filesystem::path& cache_root, const std::string& profile_id,
                           const std::string& title_key, const std::vector<StreamGroup>& groups, uint64_t now);

// The groups of a record younger than a day by `now` (a stamp in the future counts as age 0)
// that read as stored groups, in file order; empty when there is none.
std::vector<StreamGroup> read_fresh_sources(const std::filesystem::path& cache_root, const std::string& profile_id,
                                            const std::string& title_key, uint64_t now);

}  // namespace brivanta::streams
