// The shared client's bounds: every request's body limit (the default one included), counted
// after decoding for each encoding libcurl decodes, a declared length refused before the
// body, a limit shared by the requests of one fan-out, and the stall rule against a trickle.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fakes/hostile_peer.h"
#include "fakes/loopback_server.h"
#include "net/http_client.h"

namespace brivanta::net {
namespace {

using namespace std::chrono_literals;
using testing::Hostility;
using testing::HostilePeer;

// 1048576 bytes. The error texts write this unit as "MB" and 1024 bytes as "KB".
constexpr size_t kMiB = size_t{1} << 20;

// Builds a fresh client for each call, so no test inherits connections or settings from another.
// The 30 s limit is the backstop for a peer that never finishes; tests that expect an earlier end
// compare the error text to tell the two apart.
HttpClient client(StallLimit stall = {}) {
    HttpClient::Options options{"t", 30s};
    options.stall = stall;
    return HttpClient(options);
}

// The unit follows the size: 32 * 1048576 reads as 32 MB and 512 * 1024 as 512 KB, while 1000
// falls short of 1024 and stays in bytes instead of being rounded.
TEST(HttpLimits, TheSentenceNamesWhatWasTooLargeAndItsLimit) {
    EXPECT_EQ(too_large_text("Playlist", 32 * kMiB), "Playlist is larger than 32 MB");
    EXPECT_EQ(too_large_text("Answer", 512 * 1024), "Answer is larger than 512 KB");
    EXPECT_EQ(too_large_text("Answer", 1000), "Answer is larger than 1000 bytes");
}

TEST(HttpLimits, EveryRequestHasALimitAndABodyPastItFailsAtOnce) {
    HostilePeer peer;
    peer.answer(Hostility::EndlessBody);
    // No `max_body_bytes` is set here, so the 16 MB in the expected text is the default limit. The
    // body never ends by itself, and the text also rules out that the 30 s limit ended the
    // transfer.
    auto endless = client().send({.url = peer.url("/any")});
    ASSERT_FALSE(endless);
    EXPECT_EQ(endless.error(), "Answer is larger than 16 MB");
    EXPECT_EQ(endless.error_kind(), ErrorKind::TooLarge);

    HttpRequest named{.url = peer.url("/any")};
    named.max_body_bytes = 100;
    named.body_name = "Add-on answer";
    EXPECT_EQ(client().send(named).error(), "Add-on answer is larger than 100 bytes");

    // A body of exactly the limit passes; the streaming form is held to the limit too.
    peer.answer_plainly(std::string(100, 'y'));
    // Same request, limit still 100: a body of 100 bytes passes and one of 101 fails, so only a
    // size strictly above the limit is refused.
    auto exact = client().send(named);
    ASSERT_TRUE(exact) << exact.error();
    EXPECT_EQ(exact->body.size(), 100u);
    peer.answer_plainly(std::string(101, 'y'));
    size_t handed = 0;
    // Counts what reaches the callback. The chunk that takes the total past 100 is held back, so
    // with all 101 bytes in one chunk the count stays 0.
    named.on_chunk = [&](std::string_view chunk) {
        handed += chunk.size();
        return true;
    };
    EXPECT_EQ(client().send(named).error(), "Add-on answer is larger than 100 bytes");
    EXPECT_EQ(handed, 0u) << "the chunk that passes the limit is not handed on";
}

TEST(HttpLimits, DecodedBytesCountForEveryEncoding) {
    HostilePeer peer;
    peer.answer(Hostility::InflatingBody);
    for (const char* encoding : {"gzip", "deflate", "br", "zstd"}) {
        peer.set_inflation(encoding, 64 * kMiB);
        HttpRequest request{.url = peer.url("/bomb")};
        request.max_body_bytes = kMiB;
        auto answer = client().send(request);
        EXPECT_EQ(answer.error(), "Answer is larger than 1 MB") << encoding;
        // Shows that the case proves something: the encoded body is itself below the 1 MiB limit,
        // so a count of the bytes on the wire would let it through. Only counting the decoded 64
        // MiB gives the error above.
        EXPECT_LT(testing::inflating_body(encoding, 64 * kMiB).size(), kMiB) << encoding;
    }
    // A small encoded body within the limit decodes whole.
    testing::LoopbackServer small;
    small.server.Get("/z", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Encoding", "zstd");
        res.set_content(testing::inflating_body("zstd", 5000), "application/octet-stream");
    });
    HttpRequest request{.url = small.url("/z")};
    // Equal to the decoded size, so one byte counted too many would fail this request. The
    // expected content is 5000 zero bytes.
    request.max_body_bytes = 5000;
    auto answer = client().send(request);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->body, std::string(5000, '\0'));
}

TEST(HttpLimits, ADeclaredLengthPastTheLimitIsRefusedBeforeTheBody) {
    testing::LoopbackServer peer;
    // Atomic because the provider adds to it on a server thread while the test thread reads it.
    std::atomic<size_t> offered{0};
    peer.server.Get("/big", [&](const httplib::Request&, httplib::Response& res) {
        // Giving the total size makes the server declare a length of 64 MiB up front. It then
        // calls the provider again and again, and each call offers at most one block of 64 KiB.
        res.set_content_provider(64 * kMiB, "application/octet-stream", [&](size_t, size_t length, httplib::DataSink& sink) {
            static const std::string block(size_t{1} << 16, 'x');
            // Added before the write, so bytes count as offered even when the client has already
            // gone and the write fails.
            offered += std::min(length, block.size());
            return sink.write(block.data(), std::min(length, block.size()));
        });
    });
    std::atomic<bool> chunk_seen{false};
    HttpRequest request{.url = peer.url("/big")};
    request.max_body_bytes = 32 * kMiB;
    request.body_name = "Playlist";
    request.on_chunk = [&](std::string_view) {
        chunk_seen = true;
        return true;
    };
    EXPECT_EQ(client().send(request).error(), "Playlist is larger than 32 MB");
    EXPECT_FALSE(chunk_seen);
    // Some bytes may be offered before the server notices the closed connection, so the count need
    // not be 0. A client that ignored the declared length and only counted would have to take in
    // more than 32 MiB before refusing.
    EXPECT_LT(offered.load(), 32 * kMiB);
}

TEST(HttpLimits, TheAnswersOfAFanOutShareTheirLimit) {
    testing::LoopbackServer peer;
    peer.server.Get("/rail", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(300 * 1024, 'r'), "application/octet-stream");
    });
    // All six requests hold the same budget object. Each body is 307200 bytes: three make 921600
    // and fit into 1048576, a fourth would make 1228800 and does not.
    auto budget = std::make_shared<BodyBudget>(kMiB, "The set of rails");
    std::vector<HttpRequest> requests(6);
    for (auto& r : requests) {
        r.url = peer.url("/rail");
        r.shared_budget = budget;
    }
    auto answers = client().send_all(requests);
    size_t whole = 0, refused = 0;
    for (const auto& a : answers) {
        // Only the budget's own text counts as refused. Any other failure lands in neither
        // counter, and the sum check below then fails.
        if (a) ++whole;
        else if (a.error() == "The set of rails is larger than 1 MB") ++refused;
    }
    // An upper bound, not an exact count: transfers that run side by side can spend the budget on
    // bodies that are never completed, so fewer than three may come through whole.
    EXPECT_LE(whole, 3u) << "at most three answers of 300 KB fit into 1 MB";
    EXPECT_EQ(whole + refused, requests.size());
    // The counter may end above the limit. The bound leaves room for all six bodies on top of it:
    // 1048576 + 1843200 = 2891776 bytes.
    EXPECT_LE(budget->used.load(), kMiB + 6 * 300 * 1024);
}

TEST(HttpLimits, ABodyThatStallsEndsTheTransferButASlowStartDoesNot) {
    HostilePeer trickle;
    trickle.answer(Hostility::Trickle);
    // The 1 s stall rule has to act long before the client's 30 s limit. The exact text is
    // compared because the kind, Timeout, does not say which rule ended the transfer.
    auto stalled = client({1024, 1s}).send({.url = trickle.url("/t")});
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error(), kStalledError);
    EXPECT_EQ(stalled.error_kind(), ErrorKind::Timeout);

    // The rule starts with the body: a peer that thinks before it answers is waited for.
    testing::LoopbackServer thinker;
    thinker.server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(2500ms);
        res.set_content("late but whole", "text/plain");
    });
    // The peer is silent for 2.5 s, longer than the 1 s of the stall rule, and the answer must
    // still arrive whole.
    auto late = client({1024, 1s}).send({.url = thinker.url("/slow")});
    ASSERT_TRUE(late) << late.error();
    EXPECT_EQ(late->body, "late but whole");
}

}  // namespace
}  // namespace brivanta::net
