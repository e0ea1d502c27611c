// The local library of a guest profile ("guest_main", "guest_kid"): a watchlist and a list of
// watched marks, newest first, kept in "guestlib.v1_<id>.json" in the cache folder. Offers the
// file's records, its strict reader and compact writer, the file operations the account code
// uses (path, load, save, delete through the path), and the three guest library commands.
// The file is replaced atomically (temporary file, flush, rename), so a crash or a reader in
// another task never sees a torn library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/commands.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::library {

inline constexpr std::string_view kGuestMainId = "guest_main";
inline constexpr std::string_view kGuestKidId = "guest_kid";

// True for exactly "guest_main" or "guest_kid" (no trimming, case counts).
bool is_guest_profile_id(std::string_view id);

// The fields every guest library title carries, in their stored order; also the page's
// `item` argument.
struct GuestTitleFields {
    std::string id;
    std::string title;
    std::string poster;
    std::optional<std::string> backdrop;
    std::optional<int32_t> year;
    std::string type;  // "movie" or "series"
    std::string overview;
    std::string tmdb;
    std::optional<std::string> imdb;

    bool operator==(const GuestTitleFields&) const = default;
};
using GuestTitleInput = GuestTitleFields;

struct GuestTitleRecord : GuestTitleFields {
    int64_t added_at = 0;  // Unix ms

    bool operator==(const GuestTitleRecord&) const = default;
};

struct GuestWatchedRecord : GuestTitleFields {
    std::optional<int32_t> season;
    std::optional<int32_t> episode;
    int64_t marked_at = 0;  // Unix ms

    bool operator==(const GuestWatchedRecord&) const = default;
};

struct GuestLibraryFile {
    std::vector<GuestTitleRecord> watchlist;
    std::vector<GuestWatchedRecord> watched;

    bool operator==(const GuestLibraryFile&) const = default;
};

// Reads `item` as an object or as an array of its nine values; fails with the reader's reason.
Result<GuestTitleInput> read_guest_title_input(const json& value);

// "movie" -> "movie"; "series", "show", "tv" -> "series"; anything else "Unknown media type".
Result<std::string> guest_media_type(std::string_view word);

// The record made from the page's item at `now_ms`; "Missing title id" or "Unknown media type".
Result<GuestTitleRecord> make_guest_title_record(const GuestTitleInput& input, int64_t now_ms);

// The file's text: compact JSON, keys in field order, absent optional fields left out.
std::string write_guest_library(const GuestLibraryFile& library);
ordered_json guest_library_json(const GuestLibraryFile& library);
// The strict reader of the file's text (object or array form); fails with the reader's text,
// "{} at line {} column {}" when a position is known.
Result<GuestLibraryFile> read_guest_library(std::string_view text);

// "<cache>/guestlib.v1_<id>.json"; "Not a guest profile" for another id. Creates the cache folder.
Result<std::filesystem::path> guest_library_path(std::string_view profile_id);
// Both lists empty when the file does not exist.
Result<GuestLibraryFile> load_guest_library(std::string_view profile_id);
// Replaces the file atomically.
Status save_guest_library(std::string_view profile_id, const GuestLibraryFile& library);

// The current guest profile id, or "Guest profile required" outside a guest session.
Result<std::string> require_guest_profile();

// guest_library_get, guest_library_toggle_watchlist, guest_library_toggle_watched.
void add_guest_library_commands(dispatch::CommandTable& table);

}  // namespace brivanta::library
