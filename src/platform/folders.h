// The program's folders on Linux, created on demand:
//   data  = $XDG_DATA_HOME/com.brivanta.app   (prefs, cache, secure, playlists, secrets)
//   local = $XDG_CACHE_HOME/com.brivanta.app  (external-subs)
//   config= $XDG_CONFIG_HOME/com.brivanta.app (brivanta.local.toml, the protection key file)
//   runtime = $XDG_RUNTIME_DIR, else a 0700 folder under /tmp named after the user id
#pragma once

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

// "<data>/prefs" and "<data>/cache", created with missing parents on every call.
Result<std::filesystem::path> prefs_dir();
Result<std::filesystem::path> cache_dir();

}  // namespace brivanta::platform
