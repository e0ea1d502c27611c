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
    fs::path dir = fs::path("/tmp") / ("brivanta-" + std::to_string(getuid()));
    ::mkdir(dir.c_str(), 0700);
    struct stat st {};
    // Refuse a folder someone else planted there.
    if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) {
        ::chmod(dir.c_str(), 0700);
        return dir;
    }
    return app_config_dir();
}

uint32_t tidy_data_folder(fs::file_time_type started) {
    const fs::path root = app_data_dir();
    std::error_code ec;
    if (!fs::is_directory(root, ec) || fs::is_symlink(root, ec)) return 0;
    ::chmod(root.c_str(), kPrivateDirMode);
    uint32_t removed = 0;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code type_ec;
        if (entry.is_symlink(type_ec)) continue;
        if (entry.is_directory(type_ec)) {
            ::chmod(entry.path().c_str(), kPrivateDirMode);
        } else if (entry.is_regular_file(type_ec)) {
            std::error_code time_ec;
            auto changed = entry.last_write_time(time_ec);
            if (is_atomic_temp_name(entry.path().filename().string()) && !time_ec && changed < started) {
                std::error_code rm_ec;
                if (fs::remove(entry.path(), rm_ec)) ++removed;
                continue;
            }
            ::chmod(entry.path().c_str(), kPrivateFileMode);
        }
    }
    return removed;
}

static Result<fs::path> data_subdir(const char* name) {
    fs::path dir = app_data_dir() / name;
    BRV_CHECK(ensure_dir(dir));
    return dir;
}

Result<fs::path> prefs_dir() { return data_subdir("prefs"); }
Result<fs::path> cache_dir() { return data_subdir("cache"); }

}  // namespace brivanta::platform
