#include "streams/sources_cache.h"

#include <algorithm>

#include <openssl/evp.h>

#include "core/files.h"
#include "core/strict_json.h"
#include "streams/cache_paths.h"

namespace brivanta::streams {

namespace {

std::vector<std::string> sorted(std::vector<std::string> list) {
    std::sort(list.begin(), list.end());
    return list;
}

}  // namespace

std::string package_fingerprint(std::string_view what) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(what.data(), what.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0xf]);
    }
    return out;
}

std::string source_file_text(uint64_t fetched_at, const std::vector<StreamGroup>& groups,
                             const std::optional<std::vector<std::string>>& packages) {
    json stored = json::array();
    for (const auto& g : groups) stored.push_back(group_stored_json(g));
    std::string text = "{\"fetched_at\":" + std::to_string(fetched_at) +
                       ",\"groups\":" + stored.dump(-1, ' ', false, json::error_handler_t::replace);
    if (packages) text += ",\"packages\":" + json(sorted(*packages)).dump();
    return text + "}";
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
    if (auto packages = value.find("packages"); packages != value.end() && packages->is_array()) {
        std::vector<std::string> list;
        for (const auto& p : *packages)
            if (p.is_string()) list.push_back(p.get<std::string>());
        if (list.size() == packages->size()) file.packages = std::move(list);
    }
    return file;
}

Status write_sources_cache(const std::filesystem::path& cache_root, const std::string& profile_id,
                           const std::string& title_key, const std::vector<StreamGroup>& groups,
                           const std::vector<std::string>& packages, uint64_t now) {
    if (groups.empty()) return {};
    BRV_TRY(auto dir, profile_cache_dir(cache_root, profile_id, "sources"));
    return write_file_atomic(dir / title_cache_file_name(title_key), source_file_text(now, groups, packages), 0600);
}

namespace {

// A fresh record's groups; a null `packages` accepts a record made for any packages.
std::vector<StreamGroup> fresh_groups(const std::filesystem::path& cache_root, const std::string& profile_id,
                                      const std::string& title_key, const std::vector<std::string>* packages,
                                      uint64_t now) {
    std::vector<StreamGroup> out;
    auto dir = profile_cache_dir(cache_root, profile_id, "sources");
    if (!dir) return out;
    auto text = read_file(*dir / title_cache_file_name(title_key));
    if (!text) return out;
    auto file = read_source_file(*text);
    if (!file) return out;
    uint64_t age = now > file->fetched_at ? now - file->fetched_at : 0;
    if (age >= kSourcesCacheTtl) return out;
    if (!file->packages || (packages && sorted(*file->packages) != sorted(*packages))) return out;
    for (const auto& value : file->groups) {
        auto group = read_stored_group(value);
        if (group) out.push_back(std::move(*group));
    }
    return out;
}

}  // namespace

std::vector<StreamGroup> read_fresh_sources(const std::filesystem::path& cache_root, const std::string& profile_id,
                                            const std::string& title_key, const std::vector<std::string>& packages,
                                            uint64_t now) {
    return fresh_groups(cache_root, profile_id, title_key, &packages, now);
}

std::vector<StreamGroup> read_fresh_sources_for_any_packages(const std::filesystem::path& cache_root,
                                                             const std::string& profile_id,
                                                             const std::string& title_key, uint64_t now) {
    return fresh_groups(cache_root, profile_id, title_key, nullptr, now);
}

}  // namespace brivanta::streams
