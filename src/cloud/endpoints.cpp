#include "cloud/endpoints.h"

#include <cstdlib>

#include "core/files.h"
#include "core/json.h"

namespace brivanta::cloud {

Endpoints endpoints() {
    Endpoints e{BRIVANTA_CLOUD_ORIGIN "/api/v1", BRIVANTA_CLOUD_ORIGIN "/api/v2", BRIVANTA_CLOUD_ORIGIN "/api/account",
                "https://api.tmdb.org/3", "https://api.themoviedb.org/3", "https://image.tmdb.org"};
    if (const char* file = std::getenv("BRIVANTA_ENDPOINTS_FILE")) {
        auto text = read_file(file);
        if (text) {
            json j = json::parse(*text, nullptr, false);
            auto take = [&](const char* key, std::string& out) {
                if (j.is_object() && j.contains(key) && j[key].is_string()) out = j[key].get<std::string>();
            };
            take("cloudV1", e.cloud_v1);
            take("cloudV2", e.cloud_v2);
            take("cloudAccount", e.cloud_account);
            take("tmdbApi", e.tmdb_api_base);
            take("tmdbApiAlt", e.tmdb_api_alt_base);
            take("tmdbImages", e.tmdb_image_base);
        }
    }
    return e;
}

}  // namespace brivanta::cloud
