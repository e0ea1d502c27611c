// Installing an offered update: refuse a package that is not newer or not for this target,
// download the installer (http or https only), verify its minisign signature in memory, write
// it into a fresh private folder (0700) under the temporary folder with an exclusive create,
// make it executable, start it with the single argument "/S" from an argument vector (no
// shell), and end the program with 0 without the exit clean-up. Nothing unverified is ever
// written or started.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "net/http_client.h"
#include "update/manifest.h"

namespace brivanta::update {

// Ends the process at once with the given code, skipping every exit handler (the default);
// tests put a recorder in its place.
using EndProcess = std::function<void(int code)>;
EndProcess end_process_now();

struct LaunchSettings {
    std::filesystem::path temp_root;  // empty: the system's temporary folder
    EndProcess end_process = end_process_now();
};

struct InstallSettings {
    std::string key_setting;  // the updater public key
    int32_t current_build = 0;
    std::chrono::milliseconds timeout{600000};  // the whole download
    net::StallLimit stall;                       // a download that stalls ends before its limit
    LaunchSettings launch;
};

// "brivanta-setup-{version}-{build}.exe": every "." of the version becomes "-", and every
// byte other than ASCII letters, digits, "-", "_" and "+" becomes "_", so the name stays one
// plain name inside its folder.
std::string installer_file_name(std::string_view version, int32_t build);

// Writes the verified installer into a new private folder and starts it, then ends the
// process. Fails with "Write installer temp: {}" or "Failed to start installer: {}"; returns
// only when it failed or when `end_process` returns (tests).
Status launch_installer(std::string_view file, std::string_view version, int32_t build,
                        const LaunchSettings& settings);

// The whole install; answers only a failure, or returns after `end_process` returned.
Status update_install(const UpdatePackage& package, const InstallSettings& settings);

}  // namespace brivanta::update
