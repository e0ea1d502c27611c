// Stand-in for the endpoints record until the cloud-client branch lands (replaced then).
#pragma once

#include <string>

namespace brivanta::cloud {

struct Endpoints {
    std::string cloud_v1;
    std::string cloud_v2;
    std::string cloud_account;
    std::string tmdb_api_base;
    std::string tmdb_api_alt_base;
    std::string tmdb_image_base;
};

Endpoints endpoints();

}  // namespace brivanta::cloud
