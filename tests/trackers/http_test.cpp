// Requests to Trakt and Simkl: URLs, headers, bodies, paging and the failure texts.
#include "trackers/http.h"

#include <gtest/gtest.h>

#include "fakes/fake_cloud.h"

namespace brivanta::trackers {
namespace {

using testing::CloudRequest;
using testing::FakeCloud;
using testing::FakeReply;

// Sends real requests through the shared client to a fake server and checks both what arrived and
// what the caller gets back. Each test installs replies, calls a Trakt or Simkl helper, then reads
// the recorded requests. Results carry either a value or an error text, and those texts are
// compared exactly.
class TrackerHttp : public ::testing::Test {
protected:
    FakeCloud fake;  // Trakt and Simkl point at it too
    std::shared_ptr<cloud::CloudClient> client = cloud::make_cloud_client().value();
};

TEST_F(TrackerHttp, TraktPostSendsHeadersAndBody) {
    // The body is not JSON, yet the post succeeds: a success status is enough.
    fake.on("POST", "/sync/watchlist", [](const CloudRequest&) { return FakeReply::raw(201, "not read"); });
    ASSERT_TRUE(trakt_post(*client, "cid", "tok", "sync/watchlist", json{{"movies", json::array()}}).ok());
    auto sent = fake.requests("POST", "/sync/watchlist");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, "/sync/watchlist");
    EXPECT_EQ(sent[0].header("trakt-api-version"), "2");
    EXPECT_EQ(sent[0].header("trakt-api-key"), "cid");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    EXPECT_EQ(sent[0].body, R"({"movies":[]})");

    fake.script("POST", "/sync/history", FakeReply::raw(409, "{}"));
    EXPECT_EQ(trakt_post(*client, "cid", "tok", "sync/history", json::object()).error(),
              "Trakt request failed (HTTP 409 Conflict)");
    fake.script("POST", "/sync/history", FakeReply::raw(401, "{}"));
    EXPECT_EQ(trakt_post(*client, "cid", "tok", "sync/history", json::object()).error(),
              "Trakt request failed (HTTP 401 Unauthorized)");

    // A header value the client refuses is a failure to reach Trakt, and nothing is sent.
    fake.clear_requests();
    // The line break in the token would start a second header, so the call fails before anything
    // goes out.
    EXPECT_EQ(trakt_post(*client, "cid", "tok\r\nX-Evil: 1", "sync/history", json::object()).error(),
              kCouldNotReachTrakt);
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(TrackerHttp, SimklUrlsCarryTheEncodedClientId) {
    fake.on("POST", "/sync/history", [](const CloudRequest&) { return FakeReply::raw(200, ""); });
    fake.on("POST", "/sync/add-to-list", [](const CloudRequest&) { return FakeReply::raw(200, ""); });
    ASSERT_TRUE(simkl_post(*client, "a b&c", "tok", "sync/history", json::object()).ok());
    ASSERT_TRUE(simkl_post(*client, "id", "tok", "sync/add-to-list?x=1", json::object()).ok());
    auto history = fake.requests("POST", "/sync/history");
    ASSERT_EQ(history.size(), 1u);
    // In the URL "a b&c" becomes "a%20b%26c", since a bare & would end the parameter; the header
    // below carries the id unencoded.
    EXPECT_EQ(history[0].target, "/sync/history?client_id=a%20b%26c&app-name=brivanta&app-version=128");
    EXPECT_EQ(history[0].header("simkl-api-key"), "a b&c");
    EXPECT_EQ(history[0].header("Authorization"), "Bearer tok");
    EXPECT_EQ(history[0].header("Content-Type"), "application/json");
    EXPECT_FALSE(history[0].has_header("trakt-api-key"));
    auto listed = fake.requests("POST", "/sync/add-to-list");
    ASSERT_EQ(listed.size(), 1u);
    // The path already has a query, so the common parameters are joined with & and not a second
    // question mark.
    EXPECT_EQ(listed[0].target, "/sync/add-to-list?x=1&client_id=id&app-name=brivanta&app-version=128");

    // The error names the path as the caller gave it, without the client id added to the URL.
    fake.script("POST", "/sync/history", FakeReply::raw(404, "gone"));
    EXPECT_EQ(simkl_post(*client, "id", "tok", "sync/history", json::object()).error(),
              "Simkl request failed (HTTP 404 Not Found) path=sync/history");

    fake.clear_requests();
    // A blank id is refused for posts and reads alike, before any request is made.
    EXPECT_EQ(simkl_post(*client, "  ", "tok", "sync/history", json::object()).error(), kSimklIdMissing);
    EXPECT_EQ(simkl_get(*client, "", "tok", "sync/activities").error(), kSimklIdMissing);
    EXPECT_TRUE(fake.requests().empty());
}

// Reading goes on until a page has fewer than 100 elements, the announced page count is reached,
// or ten pages have been read.
TEST_F(TrackerHttp, PagedReadingStopsOnShortPagesCountsAndTheLimit) {
    struct Case {
        const char* what;
        std::vector<size_t> sizes;  // elements per page, page 1 first (repeats the last)
        std::optional<std::string> count_header;
        size_t requests;
        size_t elements;
    };
    // With sizes 100 and 99 the second page is short: two requests, 199 elements. "+2" counts as
    // 2, so two full pages give 200. "2x" is ignored, so reading runs on to the short third page:
    // 100 + 100 + 5 = 205. 4294967296 is 2 to the power 32, one more than 32 bits can hold, and is
    // ignored as well.
    const Case cases[] = {
        {"full first page, page count 1", {100}, "1", 1, 100},
        {"every page full, no header", {100}, std::nullopt, 10, 1000},
        {"a short page ends it", {100, 99}, std::nullopt, 2, 199},
        {"a page count with a plus", {100}, "+2", 2, 200},
        {"a page count that is no number is ignored", {100, 100, 5}, "2x", 3, 205},
        {"a page count beyond 32 bits is ignored", {100, 3}, "4294967296", 2, 103},
        {"an empty first page", {0}, std::nullopt, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The request count is checked per case, so it has to start from zero.
        fake.clear_requests();
        fake.on("GET", "/sync/watched/movies", [&](const CloudRequest& r) {
            size_t page = std::stoul(r.query.at("page"));
            // Pages count from 1 and the list from 0. Past the end the last size repeats: with
            // {100}, page 7 gives min(7, 1) - 1 = 0, again 100 elements.
            size_t n = c.sizes[std::min(page, c.sizes.size()) - 1];
            json body = json::array();
            // Each element records its page and place, so the check on the front shows that page 1
            // comes first.
            for (size_t i = 0; i < n; ++i) body.push_back({{"page", page}, {"i", i}});
            auto reply = FakeReply::raw(200, body.dump());
            if (c.count_header) reply.headers.emplace_back("X-Pagination-Page-Count", *c.count_header);
            return reply;
        });
        auto got = trakt_get_paged(*client, "cid", "tok", "sync/watched/movies");
        // Stops here on an error, because the lines below reach into the value.
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_EQ(fake.count("GET", "/sync/watched/movies"), c.requests);
        ASSERT_EQ(got->size(), c.elements);
        if (!got->empty()) {
            EXPECT_EQ(got->front(), (json{{"page", 1}, {"i", 0}}));
        }
    }
    auto first = fake.requests("GET", "/sync/watched/movies").front();
    EXPECT_EQ(first.target, "/sync/watched/movies?page=1&limit=100");
    EXPECT_EQ(first.header("trakt-api-key"), "cid");
    EXPECT_FALSE(first.has_header("Content-Type"));

    // A refused page fails all.
    fake.on("GET", "/sync/watchlist", [](const CloudRequest& r) {
        // Page 1 is full, so page 2 is asked for; its 401 discards the 100 elements already read.
        if (r.query.at("page") == "2") return FakeReply::raw(401, "");
        json full = json::array();
        for (int i = 0; i < 100; ++i) full.push_back(i);
        return FakeReply::raw(200, full.dump());
    });
    EXPECT_EQ(trakt_get_paged(*client, "cid", "tok", "sync/watchlist").error(),
              "Trakt request failed (HTTP 401 Unauthorized)");
}

TEST_F(TrackerHttp, APageThatIsNoListFailsTheWholeRead) {
    // 200 arrays inside one another: well-formed JSON, so only the depth can be the reason for
    // refusing it.
    std::string deep = std::string(200, '[') + std::string(200, ']');
    json full = json::array();
    for (int i = 0; i < 100; ++i) full.push_back(i);
    struct Case {
        const char* what;
        std::string body;
        bool on_second_page;  // the first page is a full list
    };
    // All these replies have status 200, so only the body can give them away. The object is valid
    // JSON but still no list.
    const Case cases[] = {
        {"a proxy's HTML page", "<html><body>Bad gateway</body></html>", false},
        {"a cut body", R"([{"movie":{"ids":{"tmdb":1}}},{"mov)", false},
        {"a body nested too deep", deep, false},
        {"an object", R"({"a":1})", false},
        {"an empty body", "", false},
        {"a second page that is no list", "<html>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.on("GET", "/sync/watched/shows", [&](const CloudRequest& r) {
            // In the last case page 1 must be the full list, or the bad second page would never be
            // requested.
            bool bad = r.query.at("page") == (c.on_second_page ? "2" : "1");
            return FakeReply::raw(200, bad ? c.body : full.dump(), bad ? "text/html" : "application/json");
        });
        auto got = trakt_get_paged(*client, "cid", "tok", "sync/watched/shows");
        // One text covers every kind of bad body; "ok" would appear if the read had wrongly
        // succeeded.
        EXPECT_EQ(got ? "ok" : got.error(), kTraktAnswerUnreadable);
    }
}

// A 200 whose body does not parse gets the invalid-reply text, while a 500 is reported by its
// status even though its body is valid JSON. A bare null is a proper value, not an error.
TEST_F(TrackerHttp, SingleReadsTellBadBodiesFromBadStatuses) {
    struct Case {
        FakeReply reply;
        std::string trakt;  // value dump or error
        std::string simkl;
    };
    const Case cases[] = {
        {FakeReply::raw(200, R"({"all":"2024"})"), R"({"all":"2024"})", R"({"all":"2024"})"},
        {FakeReply::raw(200, "null"), "null", "null"},
        {FakeReply::raw(200, "<html>"), std::string(kTraktReplyInvalid), std::string(kSimklReplyInvalid)},
        {FakeReply::raw(500, "{}"), "Trakt request failed (HTTP 500 Internal Server Error)",
         "Simkl request failed (HTTP 500 Internal Server Error) path=sync/activities"},
    };
    // Both trackers get the same reply, so any difference lies in their error texts; only Simkl's
    // status error names the path.
    for (const auto& c : cases) {
        fake.script("GET", "/sync/last_activities", c.reply);
        fake.script("GET", "/sync/activities", c.reply);
        auto t = trakt_get(*client, "cid", "tok", "sync/last_activities");
        auto s = simkl_get(*client, "sid", "tok", "sync/activities");
        EXPECT_EQ(t ? t->dump() : t.error(), c.trakt);
        EXPECT_EQ(s ? s->dump() : s.error(), c.simkl);
    }
    auto simkl = fake.requests("GET", "/sync/activities").back();
    EXPECT_EQ(simkl.target, "/sync/activities?client_id=sid&app-name=brivanta&app-version=128");
    EXPECT_FALSE(simkl.has_header("Content-Type"));

    // Nobody listening: the tracker cannot be reached.
    auto record = cloud::endpoints();
    {
        // Lives just long enough to lend its origin. When the block ends the server is gone, and
        // the address kept in record has no listener.
        testing::LoopbackServer closed;
        record.trakt_api_base = closed.origin() + "/";
        record.simkl_api_base = closed.origin() + "/";
    }
    // The override outlasts this call, so the previous endpoints are kept and put back after the
    // three checks.
    auto previous = cloud::set_endpoints_override(record);
    EXPECT_EQ(trakt_get(*client, "cid", "tok", "x").error(), kCouldNotReachTrakt);
    EXPECT_EQ(simkl_get(*client, "sid", "tok", "x").error(), kCouldNotReachSimkl);
    EXPECT_EQ(trakt_get_paged(*client, "cid", "tok", "x").error(), kCouldNotReachTrakt);
    cloud::set_endpoints_override(previous);
}

}  // namespace
}  // namespace brivanta::trackers
