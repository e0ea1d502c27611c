// Whole-file reading and atomic replacement.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace brivanta {

// Reads a whole file; fails with the system's reason.
Result<std::string> read_file(const std::filesystem::path& path);

// Which version of a file a reader saw: the file (device and inode), its size and its
// modification time. A file replaced by rename is a new inode even within one clock tick.
struct FileVersion {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modified_ns = 0;

    bool operator==(const FileVersion&) const = default;
};

// The version of the regular file open as `fd`, or at `path`; none for anything else.
std::optional<FileVersion> file_version(int fd);
std::optional<FileVersion> file_version(const std::filesystem::path& path);

// Reads a whole file as above, and sets `version` to the version the bytes are of, taken on
// the descriptor they were read through; it stays empty when the file changed while it was
// read.
Result<std::string> read_file(const std::filesystem::path& path, std::optional<FileVersion>& version);

// Files and folders are private to the user unless a caller says otherwise: a user's
// preferences and caches can hold stream addresses with playlist credentials.
inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kPrivateDirMode = 0700;

// Writes `bytes` as the whole new content of `path` in place (created or truncated; no
// temporary file, no flush).
Status write_file(const std::filesystem::path& path, std::string_view bytes, unsigned mode = kPrivateFileMode);

// Creates `path` as a new file holding `bytes`: fails when anything (a file, a folder, a
// link) already has that name, and never follows a link. The file gets `mode` only once it is
// written whole, so a partial file never carries it.
Status create_file_exclusive(const std::filesystem::path& path, std::string_view bytes, unsigned mode);

// Replaces `path` atomically: writes a uniquely named temporary file beside it
// ("<name>.<random>.tmp"), flushes it to disk, then renames it over the target, so a crash
// or a concurrent writer never leaves a torn file. `mode` is applied to the new file. With
// `written`, it is set to the version of the file written (taken before the rename, which
// keeps it), so a later writer's file is never mistaken for this one.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                         unsigned mode = kPrivateFileMode, FileVersion* written = nullptr);

// True for a name `write_file_atomic` gives its temporary files: "<name>.<16 hex digits>.tmp".
bool is_atomic_temp_name(std::string_view file_name);

// Moves a damaged file out of the way without deleting it: renamed beside itself to
// "<name>.damaged-<YYYYMMDDTHHMMSSZ>" (UTC, from `now`), with "-2", "-3", ... added when that
// name is taken. Answers the new path; fails with the system's reason.
Result<std::filesystem::path> set_file_aside(const std::filesystem::path& path,
                                             std::chrono::system_clock::time_point now);

// Creates a folder and its missing parents (each made with `mode`), then sets the folder's
// own mode.
Status ensure_dir(const std::filesystem::path& path, unsigned mode = kPrivateDirMode);

// A key made safe as a file name: "/", "\" and ":" become "_"; a name that would still be
// "." or ".." or empty is refused by returning an empty text.
std::string sanitize_file_key(std::string_view key);

// Empties `dir` and leaves it in place; answers the number of files (and links) removed,
// sub-folders emptied and removed but not counted. Links are removed themselves, never
// their targets. Entries of `dir` itself for which `keep` answers true stay. A failure ends
// the walk with its text; what was removed stays removed.
Result<uint32_t> remove_dir_all_counted(
    const std::filesystem::path& dir,
    const std::function<bool(const std::filesystem::directory_entry&)>& keep = {});

}  // namespace brivanta
