/*
 * Resolves the per-user folders from XDG variables, with defaults below the home folder. Paths are
 * worked out afresh on each call, and most functions touch no disk; the prefs and cache getters
 * also ensure their folder exists, and the runtime getter may create one under /tmp.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/files.h"
#include "core/identity.h"

namespace brivanta::platform {
namespace fs = std::filesystem;

static fs::path env_dir(const char* name, const fs::path& fallback) {
    const char* v = std::getenv(name);
    // The XDG rules ignore relative paths.
    if (v && *v && v[0] == '/') return fs::path(v);
    return fallback;
}

// An empty HOME counts as unset; the passwd entry comes next and /tmp last.
fs::path home_dir() {
    if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h);
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return fs::path(pw->pw_dir);
    return fs::path("/tmp");
}

fs::path user_data_home() { return env_dir("XDG_DATA_HOME", home_dir() / ".local/share"); }

fs::path app_data_dir() { return user_data_home() / std::string(kIdentifier); }

fs::path app_local_data_dir() {
    return env_dir("XDG_CACHE_HOME", home_dir() / ".cache") / std::string(kIdentifier);
}

fs::path app_config_dir() {
    return env_dir("XDG_CONFIG_HOME", home_dir() / ".config") / std::string(kIdentifier);
}

fs::path runtime_dir() {
    if (const char* v = std::getenv("XDG_RUNTIME_DIR"); v && v[0] == '/') return fs::path(v);
    // The user id keeps users apart: uid 1000 gets /tmp/brivanta-1000. The mkdir result is ignored
    // because the folder may already exist.
    fs::path dir = fs::path("/tmp") / ("brivanta-" + std::to_string(getuid()));
    ::mkdir(dir.c_str(), 0700);
    // lstat does not follow a symlink, so one at that path fails the directory test.
    struct stat st {};
    // Refuse a folder someone else planted there.
    if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) {
        ::chmod(dir.c_str(), 0700);
        return dir;
    }
    return app_config_dir();
}

static Result<fs::path> data_subdir(const char* name) {
    fs::path dir = app_data_dir() / name;
    BRV_CHECK(ensure_dir(dir));
    return dir;
}

Result<fs::path> prefs_dir() { return data_subdir("prefs"); }
// Lies below the data folder, not below XDG_CACHE_HOME.
Result<fs::path> cache_dir() { return data_subdir("cache"); }

}  // namespace brivanta::platform
