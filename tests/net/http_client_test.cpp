/*
 * Drives the HTTP client against a loopback server that runs in the test process, checking
 * headers, statuses, time limits, redirects, body caps and batches over real connections. Handlers
 * are registered on the server before a request goes out, and what they capture by reference is
 * read after `send` has returned. Failures come back inside the result as an error text, so `ok()`
 * is tested before the answer is used.
 */
#include "net/http_client.h"

#include <gtest/gtest.h>
#include <thread>

#include "cloud/client.h"
#include "fakes/loopback_server.h"

namespace brivanta::net {
namespace {

using testing::LoopbackServer;

TEST(HttpClient, SendsDefaultHeadersAndReturnsAnyStatus) {
    LoopbackServer peer;
    std::string agent, accept;
    peer.server.Get("/h", [&](const httplib::Request& req, httplib::Response& res) {
        agent = req.get_header_value("User-Agent");
        accept = req.get_header_value("Accept");
        res.status = 418;
        res.set_header("X-Thing", "yes");
        res.set_content("teapot", "text/plain");
    });
    auto client = cloud::make_cloud_client();
    ASSERT_TRUE(client.ok());
    // `ok()` means that an answer arrived, not that its status is a success: 418 comes back as an
    // ordinary response with its body and headers.
    auto r = (*client)->http->send({.url = peer.url("/h")});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->status, 418);
    EXPECT_EQ(r->body, "teapot");
    // Set as "X-Thing" and read as "x-thing": the header lookup must ignore case.
    EXPECT_EQ(r->header("x-thing").value_or(""), "yes");
    EXPECT_EQ(agent, "Brivanta/1.0.0 (Linux)");
    EXPECT_EQ(accept, "*/*");
}

TEST(HttpClient, PerRequestLimitReplacesTheClientLimit) {
    LoopbackServer peer;
    peer.server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        res.set_content("late", "text/plain");
    });
    // The client's 200 ms is far below the handler's 1500 ms, so a request without a limit of its
    // own has to fail.
    HttpClient client({"t", std::chrono::milliseconds(200)});
    auto limited = client.send({.url = peer.url("/slow")});
    ASSERT_FALSE(limited.ok());
    EXPECT_EQ(limited.error().find("127.0.0.1"), std::string::npos) << "no URL in transport errors";
    HttpRequest generous{.url = peer.url("/slow")};
    // 20 s replaces the 200 ms for this request alone. If the shorter of the two limits won, the
    // 1.5 s answer would still be cut off.
    generous.timeout = std::chrono::seconds(20);
    EXPECT_TRUE(client.send(generous).ok());
}

TEST(HttpClient, FollowsRedirectsOnlyToWebSchemesAndCapsBodies) {
    LoopbackServer peer;
    peer.server.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("file:///etc/passwd");
    });
    peer.server.Get("/to-ok", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok"); });
    peer.server.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(10000, 'x'), "text/plain");
    });
    HttpClient client({"t", std::chrono::seconds(10)});
    // A redirect to a refused scheme fails the whole call; the redirect answer itself is not
    // handed back as a result.
    EXPECT_FALSE(client.send({.url = peer.url("/to-file")}).ok());
    auto ok = client.send({.url = peer.url("/to-ok")});
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok->body.size(), 10000u);
    HttpRequest capped{.url = peer.url("/ok")};
    capped.max_body_bytes = 100;
    auto cut = client.send(capped);
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error(), "Answer is larger than 100 bytes");
}

}  // namespace
}  // namespace brivanta::net

namespace brivanta::net {
namespace {

TEST(HttpClient, SendAllAnswersEveryRequestInOrder) {
    testing::LoopbackServer peer;
    peer.server.Get(R"(/n/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        // Status and body both depend on the number in the path, so a swapped answer shows: 3
        // gives 201 and "3", 4 gives 200 and "4".
        res.status = 200 + std::stoi(req.matches[1]) % 2;
        res.set_content(req.matches[1], "text/plain");
    });
    HttpClient client({"t", std::chrono::seconds(10)});
    std::vector<HttpRequest> requests;
    for (int i = 0; i < 5; ++i) requests.push_back({.url = peer.url("/n/" + std::to_string(i))});
    // A failing request in the middle of the batch must fill its own slot, index 5, and leave the
    // answers around it in place.
    requests.push_back({.url = "http://127.0.0.1:1/refused"});
    HttpRequest capped{.url = peer.url("/n/3")};
    // The body "3" is exactly one byte long, so it meets the cap without passing it.
    capped.max_body_bytes = 1;
    requests.push_back(capped);
    auto answers = client.send_all(requests);
    ASSERT_EQ(answers.size(), requests.size());
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(answers[i].ok()) << answers[i].error();
        EXPECT_EQ(answers[i]->status, 200 + i % 2);
        EXPECT_EQ(answers[i]->body, std::to_string(i));
    }
    EXPECT_FALSE(answers[5].ok());
    EXPECT_TRUE(answers[6].ok());
    EXPECT_TRUE(client.send_all({}).empty());
}

}  // namespace
}  // namespace brivanta::net
