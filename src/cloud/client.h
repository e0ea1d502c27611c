// CloudClient: the shared handle for all cloud work — one HTTP client and the TMDB key when
// one is configured. Built once at start, read-only afterwards.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "store/service_keys.h"  // tmdb_api_key
#include "core/result.h"
#include "net/http_client.h"

namespace brivanta::cloud {

struct CloudClient {
    std::shared_ptr<net::HttpClient> http;
    std::optional<std::string> tmdb_key;
};

// The User-Agent text: "Brivanta/1.0.0 (Linux)".
std::string user_agent();

// Builds the client with the process's TMDB key: fails with "cloud HTTP client" when the HTTP
// client cannot be built, or with the fault of the endpoints override file.
Result<std::shared_ptr<CloudClient>> make_cloud_client();

}  // namespace brivanta::cloud
