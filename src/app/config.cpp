#include "app/config.h"

namespace brivanta::app {

shell::AppConfig build_context() {
    shell::AppConfig config;
    config.identifier = std::string(kIdentifier);
    config.product_name = std::string(kProductName);
    config.version = std::string(kVersion);
    config.windows.push_back(shell::WindowConfig{"main", "index.html", "Brivanta", 1280, 800});
    config.production_policy = std::string(shell::kProductionPolicy);
    config.plugins = json{
        {"deep-link", {{"desktop", {{"schemes", json::array({std::string(kUrlScheme)})}}}}},
        {"updater", {{"endpoints", json::array()}, {"pubkey", BRIVANTA_UPDATER_PUBKEY}}},
    };
    config.permissions = shell::default_permissions();
    return config;
}

}  // namespace brivanta::app
