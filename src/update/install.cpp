#include "update/install.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/files.h"
#include "core/text.h"
#include "net/http_client.h"
#include "net/http_status.h"
#include "platform/process.h"
#include "update/minisign.h"

namespace brivanta::update {

namespace fs = std::filesystem;

namespace {

// A fresh folder only this user can enter, so nobody else can place or swap the installer.
Result<fs::path> make_private_folder(const fs::path& root) {
    std::string pattern = (root / "brivanta-update-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return fail(std::strerror(errno));
    return fs::path(pattern);
}

fs::path temp_folder(const LaunchSettings& settings) {
    if (!settings.temp_root.empty()) return settings.temp_root;
    std::error_code ec;
    fs::path p = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : p;
}

bool is_http_url(std::string_view url) {
    return starts_with_ascii_nocase(url, "http://") || starts_with_ascii_nocase(url, "https://");
}

}  // namespace

EndProcess end_process_now() {
    return [](int code) { ::_exit(code); };
}

std::string installer_file_name(std::string_view version, int32_t build) {
    std::string safe;
    safe.reserve(version.size());
    for (char c : version) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '+';
        safe.push_back(c == '.' ? '-' : plain ? c : '_');
    }
    return "brivanta-setup-" + safe + "-" + std::to_string(build) + ".exe";
}

Status launch_installer(std::string_view file, std::string_view version, int32_t build,
                        const LaunchSettings& settings) {
    auto folder = make_private_folder(temp_folder(settings));
    if (!folder) return fail("Write installer temp: " + folder.error());
    fs::path path = *folder / installer_file_name(version, build);
    // Written owner-only; it becomes executable only once complete.
    if (auto written = create_file_exclusive(path, file, 0700); !written)
        return fail("Write installer temp: " + written.error());

    platform::SpawnRequest spawn;
    spawn.program = path;
    spawn.args = {"/S"};
    auto child = platform::ChildProcess::spawn(spawn, nullptr);
    if (!child) return fail("Failed to start installer: " + child.error());
    // The installer runs on by itself; nothing waits for it.
    settings.end_process(0);
    return {};
}

Status update_install(const UpdatePackage& package, const InstallSettings& settings) {
    if (package.build <= settings.current_build) return fail("Manifest build is not newer than installed build");
    if (!updater_key_configured(settings.key_setting)) return fail(std::string(kKeyNotConfigured));
    if (package.target != kTargetKey)
        return fail("Update package is for " + package.target + ", this app is " + std::string(kTargetKey));

    // Only web downloads: no file, data or other scheme is ever read as an installer.
    std::string url(trim_space(package.url));
    if (!is_http_url(url)) return fail("Download failed: the update URL must be http or https");

    auto client = net::make_http_client({"", settings.timeout, "", settings.stall});
    if (!client) return fail(client.error());
    bool head_arrived = false;
    net::HttpRequest request;
    request.url = url;
    // The installer is held in memory to be verified; real ones are a few tens of megabytes.
    request.max_body_bytes = size_t{256} << 20;
    request.body_name = "Update download";
    request.on_head = [&head_arrived](const net::HttpResponse& head) {
        head_arrived = true;
        return head.status >= 200 && head.status <= 299;
    };
    auto response = (*client)->send(request);
    if (!response) {
        if (!head_arrived) return fail("Download failed: " + response.error());
        return fail("Download body: " + response.error());
    }
    if (response->status < 200 || response->status > 299)
        return fail("Download HTTP " + net::http_status_text(response->status));
    if (response->body.empty()) return fail("Empty update download");

    if (auto verified = verify_update_signature(response->body, package.signature, settings.key_setting); !verified)
        return verified;
    return launch_installer(response->body, package.version, package.build, settings.launch);
}

}  // namespace brivanta::update
