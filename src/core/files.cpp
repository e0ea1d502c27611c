/*
 * Reads, writes, replaces, sets aside and deletes files through POSIX calls and std::filesystem.
 * Reading can hand back a version of the file, and an atomic write the version it left, so that a
 * later change shows when two versions are compared. The writers share one loop for the bytes and
 * differ in how they treat the target: one empties it in place, one takes only a new name, one
 * swaps in a finished copy.
 */
#include "core/files.h"

#include "core/arena.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>

namespace brivanta {
namespace fs = std::filesystem;

// Device and inode tell a replaced file from the old one under the same name; size and
// modification time tell a change in place. Only regular files have a version.
static std::optional<FileVersion> version_of(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    return FileVersion{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                       static_cast<uint64_t>(st.st_size),
                       int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::optional<FileVersion> file_version(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return version_of(st);
}

std::optional<FileVersion> file_version(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return version_of(st);
}

// With `version`, the file's version is taken on the descriptor before and after the read,
// and kept only when both agree with what was read.
static Result<std::string> read_whole(const fs::path& path, std::optional<FileVersion>* version) {
    // Cleared first, so that a failure below leaves none rather than the caller's earlier version.
    if (version) version->reset();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("cannot open " + path.string() + ": " + std::strerror(errno));
    // Reads straight into a text of the file's size; a file that grows meanwhile is read on
    // to its end, one that shrinks is cut where its end was found.
    std::string out;
    struct stat st {};
    bool stated = ::fstat(fd, &st) == 0;
    std::optional<FileVersion> before = stated ? version_of(st) : std::nullopt;
    if (stated && S_ISREG(st.st_mode) && st.st_size > 0) {
        // Room for the size and one more block, so finding the end copies nothing.
        out.reserve(static_cast<size_t>(st.st_size) + 16384);
        // Has to come between reserve and resize: resize fills the buffer with zeros and so
        // touches its pages first.
        prefer_huge_pages(out.data(), out.capacity());
        out.resize(static_cast<size_t>(st.st_size));
    }
    size_t filled = 0;
    for (;;) {
        // A file of 100 bytes has room for 16484: once 100 are read, this opens the next 16384
        // without moving anything, and the next read finds the end. A file that reports size 0, as
        // many under /proc do, grows from empty here.
        if (filled == out.size()) out.resize(out.size() + 16384);
        ssize_t n = ::read(fd, out.data() + filled, out.size() - filled);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            // A folder opens but does not read (EISDIR): that is a failure, not an empty file.
            std::string reason = std::strerror(errno);
            ::close(fd);
            return fail("cannot read " + path.string() + ": " + reason);
        }
        filled += static_cast<size_t>(n);
    }
    // A file that grew during the read gave more bytes than `before` says. The text is returned
    // even when the versions differ; just the version stays empty.
    if (version && before && before->size == filled && file_version(fd) == before) *version = before;
    ::close(fd);
    out.resize(filled);
    return out;
}

Result<std::string> read_file(const fs::path& path) { return read_whole(path, nullptr); }

Result<std::string> read_file(const fs::path& path, std::optional<FileVersion>& version) {
    return read_whole(path, &version);
}

// Writes every byte to `fd`, retrying interrupted writes; the reason when a write fails.
static std::optional<std::string> write_all(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::string(std::strerror(errno));
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return std::nullopt;
}

Status write_file(const fs::path& path, std::string_view bytes, unsigned mode) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return fail("cannot create " + path.string() + ": " + std::strerror(errno));
    if (auto reason = write_all(fd, bytes)) {
        ::close(fd);
        return fail("cannot write " + path.string() + ": " + *reason);
    }
    // Some file systems report a failed write only when the file is closed.
    if (::close(fd) != 0) return fail("cannot write " + path.string() + ": " + std::strerror(errno));
    return {};
}

Status create_file_exclusive(const fs::path& path, std::string_view bytes, unsigned mode) {
    // O_EXCL refuses a name that exists, a link included. The file starts private to its owner and
    // gets `mode` only after its bytes are flushed, so wider access never covers a half-written
    // file.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail("cannot create " + path.string() + ": " + std::strerror(errno));
    if (auto reason = write_all(fd, bytes)) {
        ::close(fd);
        return fail("cannot write " + path.string() + ": " + *reason);
    }
    if (::fsync(fd) != 0 || ::fchmod(fd, mode) != 0) {
        std::string reason = std::strerror(errno);
        ::close(fd);
        return fail("cannot write " + path.string() + ": " + reason);
    }
    if (::close(fd) != 0) return fail("cannot write " + path.string() + ": " + std::strerror(errno));
    return {};
}

static std::string random_suffix() {
    // One generator per thread needs no lock. The text is always 16 lower-case hex digits with
    // leading zeros, the form `is_atomic_temp_name` looks for.
    static thread_local std::mt19937_64 gen{std::random_device{}()};
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(gen()));
    return buf;
}

Status write_file_atomic(const fs::path& path, std::string_view bytes, unsigned mode, FileVersion* written) {
    // The temporary file lies in the target's folder because rename cannot cross file systems. It
    // is flushed before the rename; otherwise a crash could leave the name on a file whose bytes
    // never reached the disk.
    fs::path tmp = path;
    tmp += "." + random_suffix() + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return fail("cannot create " + tmp.string() + ": " + std::strerror(errno));
    if (auto reason = write_all(fd, bytes)) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail("cannot write " + tmp.string() + ": " + *reason);
    }
    ::fchmod(fd, mode);
    bool flushed = ::fsync(fd) == 0;
    // Taken once the bytes are down: the rename below keeps it.
    std::optional<FileVersion> version = written && flushed ? file_version(fd) : std::nullopt;
    // close runs first in this condition, so the descriptor is given back whichever part fails.
    if (::close(fd) != 0 || !flushed || (written && !version)) {
        ::unlink(tmp.c_str());
        return fail("cannot flush " + tmp.string());
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        std::string reason = std::strerror(errno);
        ::unlink(tmp.c_str());
        return fail("cannot replace " + path.string() + ": " + reason);
    }
    if (written) *written = *version;
    return {};
}

bool is_atomic_temp_name(std::string_view name) {
    constexpr std::string_view suffix = ".tmp";
    constexpr size_t digits = 16;
    // One character of the real name, the dot, 16 digits and the suffix make 22, as in
    // "a.0123456789abcdef.tmp". The subtractions below rely on this minimum.
    if (name.size() < 1 + 1 + digits + suffix.size() || !name.ends_with(suffix)) return false;
    std::string_view hex = name.substr(name.size() - suffix.size() - digits, digits);
    if (name[name.size() - suffix.size() - digits - 1] != '.') return false;
    return std::all_of(hex.begin(), hex.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

Result<fs::path> set_file_aside(const fs::path& path, std::chrono::system_clock::time_point now) {
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    if (!::gmtime_r(&t, &utc)) return fail("the clock cannot be read");
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = path.filename().string() + ".damaged-" + stamp;
    // The stamp counts whole seconds, so a second file set aside within the same second gets "-2",
    // and so on up to "-999".
    for (int n = 1; n < 1000; ++n) {
        fs::path aside = path.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
        // link + unlink never replaces a file that already has the new name.
        if (::link(path.c_str(), aside.c_str()) == 0) {
            // When the old name cannot be removed, the new one is taken back, so that the file
            // does not stay under both.
            if (::unlink(path.c_str()) != 0) {
                int error = errno;
                ::unlink(aside.c_str());
                return fail(std::strerror(error));
            }
            return aside;
        }
        if (errno != EEXIST) return fail(std::strerror(errno));
    }
    return fail("no free name beside " + path.string());
}

Status ensure_dir(const fs::path& path, unsigned mode) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
        // Missing parents are made one by one with the same mode, so no folder of ours is
        // ever created open to other users.
        fs::path partial;
        for (const auto& part : path) {
            partial /= part;
            // For "/a/b" this tries "/", "/a" and "/a/b". A name that exists is passed over even
            // when it is a file, hence the check after the loop.
            if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST)
                return fail("cannot create " + partial.string() + ": " + std::strerror(errno));
        }
        if (!fs::is_directory(path, ec)) return fail("cannot create " + path.string() + ": not a folder");
    }
    ::chmod(path.c_str(), mode);
    return {};
}

std::string sanitize_file_key(std::string_view key) {
    std::string out(key);
    for (char& c : out)
        if (c == '/' || c == '\\' || c == ':') c = '_';
    // Empty means that the key gives no usable name, and callers must test for it: joined to a
    // folder, these would lead to the folder itself or its parent. A key such as "a/b:c" becomes
    // "a_b_c".
    if (out.empty() || out == "." || out == "..") return {};
    return out;
}

// Empties `dir` but leaves the folder itself. The count covers files and links, not folders: two
// files beside a folder of three give 5. `keep` is asked only about direct entries of `dir`, since
// the recursive call passes none; a kept folder stays with all its contents.
Result<uint32_t> remove_dir_all_counted(const std::filesystem::path& dir,
                                        const std::function<bool(const std::filesystem::directory_entry&)>& keep) {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return fail("cannot list " + dir.string() + ": " + ec.message());
    uint32_t count = 0;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::filesystem::directory_entry& entry = *it;
        if (keep && keep(entry)) continue;
        std::error_code type_ec;
        // A real folder is emptied and removed; a link of any kind is removed itself,
        // never what it points to.
        if (entry.is_symlink(type_ec) || !entry.is_directory(type_ec)) {
            if (!std::filesystem::remove(entry.path(), ec) && ec)
                return fail("cannot delete " + entry.path().string() + ": " + ec.message());
            ++count;
            continue;
        }
        BRV_TRY(uint32_t inner, remove_dir_all_counted(entry.path()));
        count += inner;
        std::error_code rm_ec;
        std::filesystem::remove(entry.path(), rm_ec);
    }
    // A listing error leaves the loop just as the normal end does, so the two are told apart here.
    if (ec) return fail("cannot list " + dir.string() + ": " + ec.message());
    return count;
}

}  // namespace brivanta
