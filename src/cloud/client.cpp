#include "cloud/client.h"

#include <cstdlib>
#include <mutex>

#include "app/config.h"

namespace brivanta::cloud {

std::string user_agent() {
    return "Brivanta/" + std::string(app::kVersion) + " (" + std::string(app::kPlatformWord) + ")";
}

std::optional<std::string> tmdb_api_key() {
    static std::once_flag once;
    static std::optional<std::string> key;
    std::call_once(once, [] {
        const char* v = std::getenv("BRIVANTA_TMDB_API_KEY");
        if (v) {
            std::string s(v);
            auto b = s.find_first_not_of(" \t\r\n");
            auto e = s.find_last_not_of(" \t\r\n");
            if (b != std::string::npos) key = s.substr(b, e - b + 1);
        }
    });
    return key;
}

Result<std::shared_ptr<CloudClient>> make_cloud_client() {
    auto http = net::make_http_client({user_agent(), std::chrono::seconds(30)});
    if (!http) return fail("cloud HTTP client");
    auto client = std::make_shared<CloudClient>();
    client->http = std::move(*http);
    client->tmdb_key = tmdb_api_key();
    return client;
}

}  // namespace brivanta::cloud
