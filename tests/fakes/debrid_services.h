// A fake of the debrid services on loopback, served by one `FakeCloud` (whose endpoints record
// points every service and the cloud at itself), with the account's resolver rows at
// GET /api/account/resolvers (saving a row at POST /api/account/resolvers answers success).
//
//   FakeDebridServices fake;
//   fake.resolvers({row("Real Debrid", "RDKEY-123456")});
//   fake.replies("GET", "/rest/1.0/torrents/info/{}", {FakeReply::raw(200, R"({"status":"downloading"})"),
//                                                      FakeReply::raw(200, ready)});
//
// A route's replies are given in order and the last one repeats; routes nobody set answer
// 404. Every request is recorded by the cloud fake.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/json.h"
#include "fakes/fake_cloud.h"

namespace brivanta::testing {

class FakeDebridServices {
public:
    FakeDebridServices();

    // The account's resolver rows, answered in a success envelope.
    void resolvers(json rows);
    // A row {name, api_key, is_active true, id, add_to_cloud}.
    static json row(const std::string& name, const std::string& key, int64_t id = 1, bool add_to_cloud = true);

    // Replies of one route, in order; the last repeats.
    void replies(const std::string& method, const std::string& pattern, std::vector<FakeReply> answers);
    void reply(const std::string& method, const std::string& pattern, FakeReply answer);
    // A 200 answer with this JSON body.
    static FakeReply json_reply(const json& body, int status = 200);

    std::vector<CloudRequest> requests(const std::string& method, const std::string& pattern) const;
    size_t count(const std::string& method, const std::string& pattern) const;

    FakeCloud cloud;

private:
    struct Sequence {
        std::mutex mutex;
        std::vector<FakeReply> answers;
        size_t next = 0;
    };
    std::vector<std::shared_ptr<Sequence>> sequences_;
};

}  // namespace brivanta::testing
