// The interface's per-profile cache files in the cache folder, removed on sign-out and by
// `cache_clear` with the scope "profile". Only files directly in the folder are removed,
// never folders: for a profile p (trimmed; "/", "\" and ":" made "_") "home.v4_{p}.json",
// "home.v3_{p}.json" and "ms.profile.{p}.*.json"; without a profile the same families for
// every profile; in both cases the guest home caches ("home.v3_guest*", "home.v4_guest*"),
// the title details ("detail.v1_*", "detail.v3.*") and "search.recent.v1.json".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"

namespace brivanta::store {

// The number of files removed. A missing folder gives 0; a listing or deletion failure
// ends the walk with its text (files already removed stay removed).
Result<uint32_t> remove_profile_cache_files(const std::filesystem::path& cache_dir,
                                            const std::optional<std::string>& profile_id);

}  // namespace brivanta::store
