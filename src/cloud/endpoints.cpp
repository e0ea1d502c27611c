#include "cloud/endpoints.h"

#include <mutex>

namespace brivanta::cloud {

namespace {
std::mutex g_mutex;
std::optional<Endpoints> g_override;
}  // namespace

Endpoints default_endpoints() {
    std::string origin = BRIVANTA_CLOUD_ORIGIN;
    return {origin, origin + "/api/account", origin + "/api/v2", origin + "/api/v1",
            "https://api.tmdb.org/3", "https://api.themoviedb.org/3", "https://image.tmdb.org"};
}

Endpoints endpoints() {
    std::lock_guard<std::mutex> g(g_mutex);
    return g_override ? *g_override : default_endpoints();
}

void set_endpoints_override(std::optional<Endpoints> record) {
    std::lock_guard<std::mutex> g(g_mutex);
    g_override = std::move(record);
}

}  // namespace brivanta::cloud
