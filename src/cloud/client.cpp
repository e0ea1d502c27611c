#include "cloud/client.h"

#include "core/result.h"
#include "core/identity.h"
#include "cloud/endpoints.h"

namespace brivanta::cloud {

std::string user_agent() {
    return "Brivanta/" + std::string(brivanta::kVersion) + " (" + std::string(brivanta::kPlatformWord) + ")";
}

Result<std::shared_ptr<CloudClient>> make_cloud_client() {
    BRV_CHECK(endpoints_status());
    auto http = net::make_http_client({user_agent(), std::chrono::seconds(30), endpoints().trusted_ca_file});
    if (!http) return fail("cloud HTTP client");
    auto client = std::make_shared<CloudClient>();
    client->http = std::move(*http);
    client->tmdb_key = store::tmdb_api_key();
    return client;
}

}  // namespace brivanta::cloud
