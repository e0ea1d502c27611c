// A fake of the debrid services' account endpoints on loopback. Each provider lives under its
// own path prefix ("/realdebrid", "/alldebrid", …), which `endpoints_for` puts into the
// endpoints record as that provider's API base, so Premiumize's and Offcloud's equal paths
// stay apart. A provider answers what the test set for it to every GET and POST (404 until
// then); every request is recorded with its target and its Authorization header.
//
//   FakeDebrid debrid;
//   cloud::set_endpoints_override(debrid.endpoints_for(cloud.endpoints()));
//   debrid.set("torbox", 200, R"({"success":true,"data":{"email":"a@b.c"}})");
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cloud/endpoints.h"
#include "fakes/loopback_server.h"

namespace brivanta::testing {

struct DebridRequest {
    std::string provider;
    std::string target;  // path (with the provider prefix) and query as sent
    std::string authorization;
};

class FakeDebrid {
public:
    FakeDebrid();

    std::string base(const std::string& provider) const { return server_.origin() + "/" + provider; }
    // `record` with every debrid API base pointed at this fake.
    cloud::Endpoints endpoints_for(cloud::Endpoints record) const;

    void set(const std::string& provider, int status, std::string body);
    std::vector<DebridRequest> requests() const;

private:
    struct Reply {
        int status = 404;
        std::string body;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::vector<DebridRequest> log_;
    LoopbackServer server_;
};

}  // namespace brivanta::testing
