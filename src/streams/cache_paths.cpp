#include "streams/cache_paths.h"

#include <chrono>
#include <algorithm>
#include <cstdio>

#include "core/files.h"
#include "core/text.h"

namespace brivanta::streams {

namespace {

// The length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
size_t sequence_length(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

}  // namespace

std::string ascii_name(std::string_view text, std::string_view extra, size_t max_chars) {
    std::string valid = to_valid_utf8(text);
    std::string out;
    size_t chars = 0;
    for (size_t i = 0; i < valid.size() && chars < max_chars; ++chars) {
        unsigned char c = static_cast<unsigned char>(valid[i]);
        size_t n = std::min(sequence_length(c), valid.size() - i);
        bool keep = n == 1 && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                               extra.find(static_cast<char>(c)) != std::string_view::npos);
        out.push_back(keep ? static_cast<char>(c) : '_');
        i += n;
    }
    return out;
}

std::string profile_folder_name(std::string_view profile_id) {
    std::string out = ascii_name(profile_id, "-", 80);
    return out.empty() ? "profile" : out;
}

Result<std::filesystem::path> profile_cache_dir(const std::filesystem::path& cache_root, std::string_view profile_id,
                                                std::string_view sub) {
    std::filesystem::path playback = cache_root / "playback";
    std::filesystem::path profile = playback / profile_folder_name(profile_id);
    std::filesystem::path dir = profile / std::string(sub);
    for (const auto& level : {playback, profile, dir}) {
        auto made = ensure_dir(level, 0700);
        if (!made) return fail(made.error());
    }
    return dir;
}

std::string normalize_media_type(std::string_view type) {
    std::string word = ascii_lower(trim_space(to_valid_utf8(type)));
    return (word == "tv" || word == "show" || word == "series") ? "tv" : "movie";
}

std::optional<std::string> title_cache_key(const std::optional<std::string>& imdb,
                                           const std::optional<std::string>& tmdb, std::string_view type,
                                           int32_t season, int32_t episode) {
    std::string id;
    if (imdb && !trim_space(*imdb).empty()) {
        id = std::string(trim_space(*imdb));
    } else if (tmdb && !trim_space(*tmdb).empty()) {
        id = std::string(trim_space(*tmdb));
    } else {
        return std::nullopt;
    }
    std::string kind = normalize_media_type(type);
    int64_t s = 0, e = 0;
    if (kind == "tv") {
        s = season < 0 ? 0 : season;
        e = episode < 0 ? 0 : episode;
    }
    return kind + "|" + id + "|" + std::to_string(s) + "|" + std::to_string(e);
}

std::string title_cache_file_name(std::string_view key) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : key) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(digits) + ".json";
}

bool is_http_url(std::string_view text) {
    std::string_view trimmed = trim_space(text);
    return starts_with_ascii_nocase(trimmed, "http://") || starts_with_ascii_nocase(trimmed, "https://");
}

uint64_t unix_now_seconds() {
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return secs.count() < 0 ? 0 : static_cast<uint64_t>(secs.count());
}

}  // namespace brivanta::streams
