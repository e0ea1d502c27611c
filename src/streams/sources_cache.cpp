#include "streams/sources_cache.h"

#include "core/files.h"
#include "core/strict_json.h"
#include "streams/cache_paths.h"

namespace brivanta::streams {

std::string source_file_text(uint64_t fetched_at, const std::vector<StreamGroup>& groups) {
    json stored = json::array();
    for (const auto& g : groups) stored.push_back(group_stored_json(g));
    return "{\"fetched_at\":" + std::to_string(fetched_at) + ",\"groups\":" + stored.dump(-1, ' ', false, json::error_handler_t::replace) + "}";
}

Result<SourceFile> read_source_file(std::string_view text) {
    BRV_TRY(json value, parse_json_unique_keys(text));
    if (!value.is_object()) return fail("invalid type: expected struct SourceFile");
    auto at = value.find("fetched_at");
    if (at == value.end()) return fail("missing field `fetched_at`");
    if (!at->is_number_unsigned() && !(at->is_number_integer() && at->get<int64_t>() >= 0))
        return fail("invalid type for `fetched_at`, expected u64");
    auto groups = value.find("groups");
    if (groups == value.end()) return fail("missing field `groups`");
    if (!groups->is_array()) return fail("invalid type for `groups`, expected a sequence");
    SourceFile file;
    file.fetched_at = at->get<uint64_t>();
    for (auto& g : *groups) file.groups.push_back(std::move(g));
    return file;
}

Status write_sources_cache(const std::filesystem::path& cache_root, const std::string& profile_id,
                           const std::string& title_key, const std::vector<StreamGroup>& groups, uint64_t now) {
    if (groups.empty()) return {};
    BRV_TRY(auto dir, profile_cache_dir(cache_root, profile_id, "sources"));
    return write_file_atomic(dir / title_cache_file_name(title_key), source_file_text(now, groups), 0600);
}

std::vector<StreamGroup> read_fresh_sources(const std::filesystem::path& cache_root, const std::string& profile_id,
                                            const std::string& title_key, uint64_t now) {
    std::vector<StreamGroup> out;
    auto dir = profile_cache_dir(cache_root, profile_id, "sources");
    if (!dir) return out;
    auto text = read_file(*dir / title_cache_file_name(title_key));
    if (!text) return out;
    auto file = read_source_file(*text);
    if (!file) return out;
    uint64_t age = now > file->fetched_at ? now - file->fetched_at : 0;
    if (age >= kSourcesCacheTtl) return out;
    for (const auto& value : file->groups) {
        auto group = read_stored_group(value);
        if (group) out.push_back(std::move(*group));
    }
    return out;
}

}  // namespace brivanta::streams
