// The fixed record the shell is built from: the one window, the page's security policy,
// plugin settings and the permission table of the shell's own operations.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/identity.h"
#include "core/json.h"

namespace brivanta::shell {

// The security policy sent with every HTML page file.
inline constexpr std::string_view kProductionPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' "
    "data: blob: https: http: http://asset.localhost https://asset.localhost; font-src 'self' "
    "data:; connect-src 'self' ipc: http://ipc.localhost https://ipc.localhost; media-src 'self' "
    "blob: data: https: http:; object-src 'none'; base-uri 'self'; frame-src 'none'; "
    "form-action 'self'";

struct WindowConfig {
    std::string label;
    std::string page;
    std::string title;
    int width = 0;
    int height = 0;
};

// Shell operations the page may call, and the windows allowed to call them.
struct PermissionTable {
    std::vector<std::string> window_labels;   // "main", "player"
    std::vector<std::string> operations;      // "plugin:event|listen", ...
    std::vector<std::string> opener_schemes;  // "mailto", "tel", "http", "https"

    bool allows(std::string_view window_label, std::string_view operation) const;
    bool opener_allows(std::string_view url) const;
};

// The shell's permission table: windows "main" and "player", the event, deep-link, window
// and opener operations, and the opener's schemes mailto, tel, http and https.
PermissionTable default_permissions();

struct AppConfig {
    std::string identifier;
    std::string product_name;
    std::string version;
    std::vector<WindowConfig> windows;
    std::string production_policy;
    json plugins;  // {"deep-link": {...}, "updater": {...}}
    PermissionTable permissions;
};

}  // namespace brivanta::shell
