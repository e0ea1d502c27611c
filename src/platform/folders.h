// The program's folders on Linux, created on demand:
//   data  = $XDG_DATA_HOME/com.brivanta.app   (prefs, cache, secure, playlists, secrets)
//   local = $XDG_CACHE_HOME/com.brivanta.app  (external-subs)
//   config= $XDG_CONFIG_HOME/com.brivanta.app (brivanta.local.toml, the protection key file)
//   runtime = $XDG_RUNTIME_DIR, else a 0700 folder under /tmp named after the user id
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/result.h"

namespace brivanta::platform {

std::filesystem::path home_dir();
std::filesystem::path app_data_dir();
std::filesystem::path app_local_data_dir();
std::filesystem::path app_config_dir();
std::filesystem::path runtime_dir();
// $XDG_DATA_HOME itself (desktop entries go to its "applications" folder).
std::filesystem::path user_data_home();

// Made at start, once this process is the only instance: the data folder and every folder
// under it become 0700 and every file 0600, and the temporary files of atomic writes
// ("<name>.<16 hex>.tmp") last changed before `started` are removed — no writer of this
// process can own them, and a writer of an earlier one died with it. Links are left alone.
// Answers the number of temporary files removed.
uint32_t tidy_data_folder(std::filesystem::file_time_type started);

// "<data>/prefs" and "<data>/cache", created with missing parents on every call.
Result<std::filesystem::path> prefs_dir();
Result<std::filesystem::path> cache_dir();

}  // namespace brivanta::platform
