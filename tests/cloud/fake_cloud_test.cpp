// The fake cloud service itself: what later suites rely on.
#include "fakes/fake_cloud.h"

#include <gtest/gtest.h>

#include "cloud/client.h"

namespace brivanta::testing {
namespace {

// Later suites judge the client by this fake's log and scripts, so both are checked here through
// real HTTP requests.
TEST(FakeCloudService, RecordsRequestsChecksTokensAndMisbehavesOnRequest) {
    FakeCloud fake;
    auto client = cloud::make_cloud_client().value();
    auto tokens = fake.add_account("ann@example.com", "pw", "Ann");
    // An empty token sends no `Authorization` header at all, which differs from sending a wrong
    // one.
    auto send = [&](std::string method, std::string path, std::string token, std::string body = {}) {
        net::HttpRequest r;
        r.method = std::move(method);
        r.url = fake.origin() + path;
        r.body = std::move(body);
        r.timeout = std::chrono::milliseconds(2000);
        if (!token.empty()) r.headers = {{"Authorization", "Bearer " + token}};
        return client->http->send(r);
    };

    auto ok = send("GET", "/api/v2/account/information", tokens.access_token);
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(json::parse(ok->body)["data"]["email"], "ann@example.com");
    EXPECT_EQ(send("GET", "/api/v2/account/information", "forged")->status, 401);
    EXPECT_EQ(send("GET", "/api/v2/nowhere", tokens.access_token)->status, 404);

    ASSERT_TRUE(send("POST", "/api/v1/meta/watched?x=a%20b", tokens.access_token, R"({"ids":{"tmdb":"1"}})").ok());
    auto posted = fake.requests("POST", "/api/v1/meta/watched");
    ASSERT_EQ(posted.size(), 1u);
    // The log keeps the target as it was sent, while `query` holds the decoded values. Lookups by
    // path ignore the query.
    EXPECT_EQ(posted[0].target, "/api/v1/meta/watched?x=a%20b");
    EXPECT_EQ(posted[0].query.at("x"), "a b");
    // Header names are found whatever their case.
    EXPECT_EQ(posted[0].header("authorization"), "Bearer " + tokens.access_token);
    EXPECT_EQ(posted[0].json_body()["ids"]["tmdb"], "1");
    EXPECT_EQ(fake.edit([](FakeCloudState& s) { return s.account("ann@example.com")->watched.size(); }), 1u);

    // The reply takes 600 ms and the request below waits 100 ms, so the client has to give up
    // first.
    FakeReply slow = FakeReply::ok(1);
    slow.delay = std::chrono::milliseconds(600);
    fake.script("GET", "/api/v2/account/profiles", slow);
    net::HttpRequest impatient;
    impatient.url = fake.origin() + "/api/v2/account/profiles";
    impatient.timeout = std::chrono::milliseconds(100);
    EXPECT_FALSE(client->http->send(impatient).ok());
    // The timed-out request used the one scripted reply, so this one meets the normal handler.
    EXPECT_EQ(send("GET", "/api/v2/account/profiles", tokens.access_token)->status, 200);  // script used up
    // `{}` stands for one path segment. Two account lookups, one of them refused, and two profile
    // requests, one of them timed out, make four.
    EXPECT_EQ(fake.count("GET", "/api/v2/account/{}"), 4u);
}

}  // namespace
}  // namespace brivanta::testing
