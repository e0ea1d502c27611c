/*
 * Runs the debridlink provider through resolve_with_provider against scripted HTTP replies and
 * compares both the result and the requests that were sent. The fixture scripts a good run: the
 * add reply names torrent t9 without files, the list reply gives its link, and remove succeeds. A
 * test replaces one of those replies to steer the run. A replaced reply stays in force until it is
 * set again, so a loop over cases goes back to defaults first.
 */
#include <gtest/gtest.h>

#include "debrid/dispatch.h"
#include "debrid_fixture.h"

namespace brivanta::debrid {
namespace {

using testing::FakeReply;

json torrent(const std::string& id, json files) { return {{"id", id}, {"files", std::move(files)}}; }

class DebridLink : public testing::DebridTest {
protected:
    DebridLink() { defaults(); }
    void defaults() {
        fake.reply("POST", "/api/v2/seedbox/add", ok({{"success", true}, {"value", torrent("t9", json::array())}}));
        fake.reply("GET", "/api/v2/seedbox/list",
                   ok({{"value", {torrent("t9", {{{"name", "a.mkv"}, {"downloadUrl", "https://dl/a"}, {"size", 3}}})}}}));
        fake.reply("POST", "/api/v2/seedbox/remove", ok({{"success", true}}));
    }
    Result<DebridResolveResult> run(bool keep = true) { return resolve_with_provider(job("debridlink", keep)); }
};

TEST_F(DebridLink, AddedTorrentPolledUntilItsFilesHaveLinks) {
    // The first reply does not end the wait although its url is a link: downloadUrl is there but
    // null, and url does not take its place. In the second reply the item with id other is passed
    // over.
    fake.replies("GET", "/api/v2/seedbox/list",
                 {ok({{"value", {torrent("t9", {{{"name", "a.mkv"}, {"downloadUrl", nullptr}, {"url", "https://x"}}})}}}),
                  ok({{"value", {torrent("other", json::array()),
                                 torrent("t9", {{{"downloadUrl", "https://dl/b"}}, {{"name", ""}, {"url", "https://dl/c"}}})}}})});
    auto r = run(false);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(r->cached);
    EXPECT_EQ(r->play_url, "https://dl/c");  // equal sizes: the later file, whose empty name stays empty
    EXPECT_EQ(r->file_name, "");
    auto add = fake.requests("POST", "/api/v2/seedbox/add")[0];
    EXPECT_EQ(add.json_body(), json({{"url", job("debridlink").magnet}}));
    EXPECT_EQ(add.header("Authorization"), std::string("Bearer ") + testing::kKey);
    EXPECT_EQ(fake.requests("GET", "/api/v2/seedbox/list")[0].query.at("ids"), "t9");
    auto removed = fake.requests("POST", "/api/v2/seedbox/remove");
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].json_body(), json({{"ids", {"t9"}}}));
}

TEST_F(DebridLink, AddReplyShapes) {
    struct Case {
        json add;
        std::string error;  // empty: resolved from the added item itself, still cached
    };
    // The added item may be the reply itself or the first element of an array under value. An id
    // that is the number 5 counts as no id.
    std::vector<Case> cases = {
        {{{"id", "t9"}, {"files", {{{"name", "a.mkv"}, {"url", "https://dl/own"}}}}}, ""},
        {{{"value", json::array({torrent("t9", {{{"name", "a.mkv"}, {"url", "https://dl/own"}}})})}}, ""},
        {{{"value", json::array()}}, "Debrid-Link add returned no id"},
        {{{"value", {{"id", 5}}}}, "Debrid-Link add returned no id"},
    };
    for (auto& c : cases) {
        defaults();
        fake.reply("POST", "/api/v2/seedbox/add", ok(c.add));
        // An empty list leaves the add reply as the one possible source of a link.
        fake.reply("GET", "/api/v2/seedbox/list", ok({{"value", json::array()}}));
        auto r = run();
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_EQ(r->play_url, "https://dl/own");
            EXPECT_TRUE(r->cached);
        } else {
            EXPECT_EQ(r.error(), c.error);
        }
    }
}

TEST_F(DebridLink, TimesOutRefusedKeyAndControlBytesInTheKey) {
    // An ftp address does not count as a link, so the torrent stays unready until the deadline.
    // The failed run removes nothing, even with keep false.
    fake.reply("GET", "/api/v2/seedbox/list", ok({{"value", {torrent("t9", {{{"name", "a"}, {"url", "ftp://x"}}})}}}));
    EXPECT_EQ(run(false).error(), "Debrid-Link timed out waiting for a download link");
    EXPECT_EQ(fake.count("POST", "/api/v2/seedbox/remove"), 0u);
    fake.reply("POST", "/api/v2/seedbox/add", FakeReply::raw(401, R"({"error":"badToken"})"));
    EXPECT_EQ(run().error(), "Debrid-Link add HTTP 401 Unauthorized: badToken");
    // Forgets the earlier requests, so that the empty log below shows the key was refused before
    // anything was sent.
    fake.cloud.clear_requests();
    EXPECT_EQ(resolve_with_provider(job("debridlink", true, "key\x01value")).error(), "failed to parse header value");
    EXPECT_TRUE(fake.cloud.requests().empty());
}

}  // namespace
}  // namespace brivanta::debrid
