// The day-long sources cache: one record per profile and title in the profile's "sources"
// folder, {"fetched_at": seconds, "groups": [stored groups], "packages": [fingerprints]},
// written whole (0600) at the end of a lookup and read back for replay. The fingerprints name
// the stream packages the lookup asked (a digest of each one's address, never the address,
// which may carry an add-on's configuration); a record is replayed only for the same set of
// packages, so a package installed, removed or configured anew since is reflected (a lookup
// that cannot list its packages takes the record of any). A record without fingerprints
// (written before they were kept) is never replayed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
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
    std::optional<std::vector<std::string>> packages;  // none when absent or not a list of texts
};

// The fingerprint of one package for one title: the SHA-256 of `what` (its resource address),
// in lowercase hexadecimal.
std::string package_fingerprint(std::string_view what);

// The file's text: "fetched_at", "groups", then "packages" when given (sorted), compact.
std::string source_file_text(uint64_t fetched_at, const std::vector<StreamGroup>& groups,
                             const std::optional<std::vector<std::string>>& packages = std::nullopt);

// Reads the text: "fetched_at" and "groups" required, "fetched_at" a whole number from 0 to
// 2^64-1, "groups" an array; a key given twice fails.
Result<SourceFile> read_source_file(std::string_view text);

// Stores every group, in order, with the fingerprints of the packages asked, under the
// profile and title key, stamped `now`. An empty list of groups touches nothing.
Status write_sources_cache(const std::filesystem::path& cache_root, const std::string& profile_id,
                           const std::string& title_key, const std::vector<StreamGroup>& groups,
                           const std::vector<std::string>& packages, uint64_t now);

// The groups of a record younger than a day by `now` (a stamp in the future counts as age 0)
// whose fingerprints are those of `packages` (in any order), that read as stored groups, in
// file order; empty when there is none.
std::vector<StreamGroup> read_fresh_sources(const std::filesystem::path& cache_root, const std::string& profile_id,
                                            const std::string& title_key, const std::vector<std::string>& packages,
                                            uint64_t now);

// The same for a lookup that could not list its packages: a fresh record made for any
// packages (one with fingerprints; an older one without is still never replayed).
std::vector<StreamGroup> read_fresh_sources_for_any_packages(const std::filesystem::path& cache_root,
                                                             const std::string& profile_id,
                                                             const std::string& title_key, uint64_t now);

}  // namespace brivanta::streams
