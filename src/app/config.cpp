#include "app/config.h"

#include <algorithm>

#include "core/text.h"

namespace brivanta::app {

bool PermissionTable::allows(std::string_view window_label, std::string_view operation) const {
    auto has = [](const std::vector<std::string>& list, std::string_view v) {
        return std::find(list.begin(), list.end(), v) != list.end();
    };
    return has(window_labels, window_label) && has(operations, operation);
}

bool PermissionTable::opener_allows(std::string_view url) const {
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string scheme = ascii_lower(url.substr(0, colon));
    if (std::find(opener_schemes.begin(), opener_schemes.end(), scheme) == opener_schemes.end())
        return false;
    // "http://*" and "https://*" need the two slashes; "mailto:*" and "tel:*" do not.
    if (scheme == "http" || scheme == "https") return url.substr(colon + 1).rfind("//", 0) == 0;
    return true;
}

AppConfig build_context() {
    AppConfig config;
    config.identifier = std::string(kIdentifier);
    config.product_name = std::string(kProductName);
    config.version = std::string(kVersion);
    config.windows.push_back(WindowConfig{"main", "index.html", "Brivanta", 1280, 800});
    config.production_policy = std::string(kProductionPolicy);
    config.plugins = json{
        {"deep-link", {{"desktop", {{"schemes", json::array({std::string(kUrlScheme)})}}}}},
        {"updater", {{"endpoints", json::array()}, {"pubkey", BRIVANTA_UPDATER_PUBKEY}}},
    };
    config.permissions.window_labels = {"main", "player"};
    config.permissions.operations = {
        "plugin:event|listen",         "plugin:event|unlisten",     "plugin:event|emit",
        "plugin:event|emit_to",        "plugin:deep-link|get_current",
        "plugin:window|is_fullscreen", "plugin:window|set_fullscreen",
        "plugin:opener|open_url",
    };
    config.permissions.opener_schemes = {"mailto", "tel", "http", "https"};
    return config;
}

}  // namespace brivanta::app
