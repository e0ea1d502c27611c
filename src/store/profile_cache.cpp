/*
 * Sweeps the cache folder once and deletes the files whose names match fixed patterns, for one
 * profile or for all. The id is first put into its file-name form; then the directory entries are
 * tested by name alone and the matches removed.
 */
#include "store/profile_cache.h"

#include <string_view>
#include <vector>

#include "core/text.h"

namespace brivanta::store {
namespace fs = std::filesystem;

namespace {

bool selected(std::string_view name, const std::optional<std::string>& profile) {
    if (name == "search.recent.v1.json") return true;
    for (std::string_view prefix : {"home.v3_guest", "home.v4_guest", "detail.v1_", "detail.v3."})
        if (name.starts_with(prefix)) return true;
    if (!name.ends_with(".json")) return false;
    if (profile) {
        const std::string& p = *profile;
        // The closing dot keeps ids apart: for "ann", the file "ms.profile.anna.x.json" is not
        // taken.
        return name == "home.v4_" + p + ".json" || name == "home.v3_" + p + ".json" ||
               name.starts_with("ms.profile." + p + ".");
    }
    return name.starts_with("home.v4_") || name.starts_with("home.v3_") || name.starts_with("ms.profile.");
}

}  // namespace

Result<uint32_t> remove_profile_cache_files(const fs::path& cache_dir, const std::optional<std::string>& profile_id) {
    std::optional<std::string> profile;
    if (profile_id) {
        std::string p(trim_space(*profile_id));
        for (char& c : p)
            if (c == '/' || c == '\\' || c == ':') c = '_';
        // An id that trims to nothing counts as no id, which widens the sweep to all profiles.
        if (!p.empty()) profile = std::move(p);
    }
    std::error_code ec;
    if (!fs::exists(cache_dir, ec)) return uint32_t{0};
    fs::directory_iterator it(cache_dir, ec);
    if (ec) return fail("cannot list " + cache_dir.string() + ": " + ec.message());
    uint32_t removed = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return fail("cannot list " + cache_dir.string() + ": " + ec.message());
        std::error_code type_ec;
        // is_directory follows links, so a link to a folder needs the second test; remove then
        // deletes the link, not its target.
        if (it->is_directory(type_ec) && !it->is_symlink(type_ec)) continue;
        if (!selected(it->path().filename().string(), profile)) continue;
        if (!fs::remove(it->path(), ec) && ec)
            return fail("cannot delete " + it->path().string() + ": " + ec.message());
        ++removed;
    }
    // A failed increment makes the iterator equal to end, so the loop stops before its own check
    // and the error surfaces here.
    if (ec) return fail("cannot list " + cache_dir.string() + ": " + ec.message());
    return removed;
}

}  // namespace brivanta::store
