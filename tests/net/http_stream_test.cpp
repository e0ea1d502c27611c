// The shared client's streaming forms: the head before the body, the body in chunks, an early
// stop, the limit on the wait for the answer to begin, and the redirect rules.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "fakes/iptv_server.h"
#include "net/http_client.h"
#include "net/http_status.h"

namespace brivanta::net {
namespace {

using testing::FakeIptvServer;
using namespace std::chrono_literals;

// Each call makes a new client. Used as a temporary, it lives until the end of the full
// expression, so it outlasts the `send` called on it.
HttpClient client() { return HttpClient({"Brivanta-test", 30000ms}); }

TEST(HttpStream, HeadComesFirstThenTheBodyInChunks) {
    std::string big(300000, 'x');
    FakeIptvServer peer;
    peer.server().Get("/big", [&](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Kind", "big");
        res.set_content(big, "text/plain");
    });
    std::string got;
    // 0 is no valid status, so it serves as the mark for "no head seen yet" that the chunk
    // callback checks.
    long head_status = 0;
    bool body_before_head = false;
    HttpRequest request;
    request.url = peer.url("/big");
    request.on_head = [&](const HttpResponse& head) {
        head_status = head.status;
        EXPECT_EQ(head.header("x-kind"), "big");
        return true;
    };
    request.on_chunk = [&](std::string_view chunk) {
        // Only records the wrong order; the check follows once the transfer is over.
        if (head_status == 0) body_before_head = true;
        got.append(chunk);
        return true;
    };
    auto r = client().send(request);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(head_status, 200);
    EXPECT_FALSE(body_before_head);
    // With `on_chunk` set, the body goes to the callback alone and the returned response carries
    // none of it.
    EXPECT_TRUE(r->body.empty());
    EXPECT_EQ(got, big);
    EXPECT_FALSE(r->stopped);
}

TEST(HttpStream, StoppingEndsTheTransferAsAnAnswer) {
    FakeIptvServer peer;
    peer.server().Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(2000000, 'y'), "text/plain");
    });
    // The first case stops at the head, before any body. In the second, the first chunk brings
    // `seen` to at least 1, `seen < 1` is false, and the callback stops the transfer there.
    struct Case {
        bool stop_at_head;
        size_t max_chunk_bytes;
    } cases[] = {{true, 0}, {false, 1}};
    for (const auto& c : cases) {
        size_t seen = 0;
        HttpRequest request;
        request.url = peer.url("/big");
        // A callback that returns false asks for the stop; true lets the transfer go on.
        request.on_head = [&](const HttpResponse&) { return !c.stop_at_head; };
        request.on_chunk = [&](std::string_view chunk) {
            seen += chunk.size();
            return seen < c.max_chunk_bytes;
        };
        auto r = client().send(request);
        ASSERT_TRUE(r) << r.error();
        // A stop asked for by the caller is not an error: the result is good, keeps its status 200
        // and differs from a complete answer only by the `stopped` flag.
        EXPECT_TRUE(r->stopped);
        EXPECT_EQ(r->status, 200);
        if (c.stop_at_head) {
            EXPECT_EQ(seen, 0u);
        }
        // Less than the full 2000000 bytes shows that the transfer really ended early and was not
        // merely marked as stopped.
        EXPECT_LT(seen, 2000000u);
    }
}

TEST(HttpStream, AnAnswerThatDoesNotBeginInTimeFailsWithItsOwnText) {
    FakeIptvServer peer;
    peer.server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(2500ms);
        res.set_content("late", "text/plain");
    });
    peer.server().Get("/fast", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("soon", "text/plain");
    });
    HttpRequest request;
    request.url = peer.url("/slow");
    // The handler waits 2500 ms, well within the client's 30 s, so only this 300 ms limit can fail
    // the request. Its own error text lets callers tell it from the limit on the whole transfer.
    request.first_byte_timeout = 300ms;
    auto r = client().send(request);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), kFirstByteTimeoutError);

    // The request is reused with the 300 ms limit still set: an answer that begins in time is not
    // affected by it.
    request.url = peer.url("/fast");
    auto ok = client().send(request);
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->body, "soon");
}

TEST(HttpStream, RedirectsReachTheFinalAnswerAndOnlyHttpIsFollowed) {
    FakeIptvServer peer;
    peer.server().Get("/hop", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(peer.url("/end"));
    });
    peer.server().Get("/end", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("end", "text/plain");
    });
    peer.server().Get("/ftp", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("ftp://127.0.0.1/file");
    });
    int heads = 0;
    long status = 0;
    HttpRequest request;
    request.url = peer.url("/hop");
    // Two responses arrive, the redirect from "/hop" and the answer from "/end", but the callback
    // may see only the last. A count of 2 would mean that the head of the redirect was handed on
    // as well.
    request.on_head = [&](const HttpResponse& head) {
        ++heads;
        status = head.status;
        return true;
    };
    auto r = client().send(request);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->body, "end");
    EXPECT_EQ(heads, 1);
    EXPECT_EQ(status, 200);

    request.url = peer.url("/ftp");
    // An empty callback is allowed and means that nobody asks for the head.
    request.on_head = nullptr;
    // The refused redirect is an error; the caller does not get the redirect response as if it
    // were the answer.
    EXPECT_FALSE(client().send(request));
}

TEST(HttpStatus, NumberAndReasonPhrase) {
    EXPECT_EQ(http_status_text(404), "404 Not Found");
    EXPECT_EQ(http_status_text(503), "503 Service Unavailable");
    // A code without a reason phrase keeps its number and gets a fixed placeholder text.
    EXPECT_EQ(http_status_text(299), "299 <unknown status code>");
}

}  // namespace
}  // namespace brivanta::net
