// Stand-in for the endpoints record until the cloud-client branch lands (replaced then).
#pragma once

#include <optional>
#include <string>

namespace brivanta::cloud {

struct Endpoints {
    std::string cloud_origin;
    std::string cloud_account;
    std::string cloud_v2;
    std::string cloud_v1;
    std::string tmdb_api_base;
    std::string tmdb_api_alt_base;
    std::string tmdb_image_base;
};

Endpoints default_endpoints();
Endpoints endpoints();
void set_endpoints_override(std::optional<Endpoints> record);

}  // namespace brivanta::cloud
