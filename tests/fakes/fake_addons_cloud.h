// The add-on and resolver screens' routes on the fake cloud service, beside those of
// FakeCatalogCloud (add-on lists, saving the synchronised list, creating and deleting account
// add-on rows): replacing an account add-on row (PUT "/api/account/thirdparties", 404 for an
// unknown id), the resolver records ("/api/account/resolvers": list, save — a record without
// "id" is added with the next id, one with an id replaces it — and delete) and the tracker
// connection rows ("/api/account/metadatas").
//
//   FakeCloud cloud;
//   FakeCatalogCloud catalog(cloud);
//   FakeAddonsCloud addons(cloud);
//   addons.set_resolvers("a@b.c", json::array({{{"id", 1}, {"name", "realdebrid"}, …}}));
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "core/json.h"
#include "fakes/fake_cloud.h"

namespace brivanta::testing {

class FakeAddonsCloud {
public:
    explicit FakeAddonsCloud(FakeCloud& cloud);

    void set_resolvers(const std::string& email, json rows);
    json resolvers(const std::string& email) const;
    void set_metadatas(const std::string& email, json rows);

private:
    FakeCloud& cloud_;
    mutable std::mutex mutex_;
    std::map<std::string, json> resolvers_;
    std::map<std::string, json> metadatas_;
    int64_t next_id_ = 500;
};

}  // namespace brivanta::testing
