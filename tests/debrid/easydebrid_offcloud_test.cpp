/*
 * Checks two providers against scripted HTTP replies: easydebrid, which sends one request and
 * either gets files or fails, and offcloud, which goes through several steps. Offcloud asks
 * explore for an instant link, then creates a cloud download, polls its status and, when the job
 * is not kept, removes it. Its fixture scripts explore to decline, so an unchanged run goes on to
 * creation and status. Request counts show at which step a run stopped.
 */
#include <gtest/gtest.h>

#include "debrid/dispatch.h"
#include "debrid/easydebrid.h"
#include "debrid_fixture.h"

namespace brivanta::debrid {
namespace {

using testing::FakeReply;

class EasyDebrid : public testing::DebridTest {};

TEST_F(EasyDebrid, CachedFilesOrNone) {
    // A filename of the wrong type gives the name "file", not the value of name. Blanks round the
    // url are cut off, and the larger entry is passed over because it has no url.
    fake.reply("POST", "/api/v1/link/generate",
               ok({{"files", {{{"filename", 5}, {"name", "n.mkv"}, {"url", "  https://ed/1  "}, {"size", "1234"}},
                              {{"name", "no-url.mkv"}, {"size", 99999}}}}}));
    auto r = resolve_with_provider(job("easydebrid"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->play_url, "https://ed/1");
    EXPECT_EQ(r->file_name, "file");
    EXPECT_TRUE(r->cached);
    auto sent = fake.requests("POST", "/api/v1/link/generate")[0];
    EXPECT_EQ(sent.json_body(), json({{"url", job("easydebrid").magnet}}));
    EXPECT_EQ(sent.header("Authorization"), std::string("Bearer ") + testing::kKey);

    for (FakeReply empty : {FakeReply::raw(200, ""), ok({{"files", "x"}}), ok({{"files", {{{"url", "ftp://x"}}}}})}) {
        fake.reply("POST", "/api/v1/link/generate", empty);
        EXPECT_EQ(resolve_with_provider(job("easydebrid")).error(), "EasyDebrid has no cached file for this magnet");
    }
    // httpfoo begins with http, which is enough to count as a cached file, and then fails the
    // stricter check on the chosen link. The ftp url above does not get that far, hence the
    // different error.
    fake.reply("POST", "/api/v1/link/generate", ok({{"files", {{{"url", "httpfoo"}}}}}));
    EXPECT_EQ(resolve_with_provider(job("easydebrid")).error(), "easydebrid returned a non-HTTP link");
    fake.reply("POST", "/api/v1/link/generate", FakeReply::raw(402, R"({"error":"no plan"})"));
    EXPECT_EQ(resolve_with_provider(job("easydebrid")).error(), "EasyDebrid HTTP 402 Payment Required: no plan");
}

class Offcloud : public testing::DebridTest {
protected:
    Offcloud() { defaults(); }
    void defaults() {
        fake.reply("POST", "/api/cloud/explore", ok({{"not_available", "cloud"}}));
        fake.reply("POST", "/api/cloud", ok({{"requestId", "r1"}, {"status", "created"}, {"url", "https://oc/fallback"}}));
        fake.reply("POST", "/api/cloud/status", ok({{"status", "downloaded"}, {"url", "https://oc/done"}}));
        fake.reply("POST", "/api/cloud/remove", ok(json::object()));
    }
    // An empty name and no name are different input: "" comes back as the file name, while nullopt
    // ends as "file".
    Result<DebridResolveResult> run(bool keep = true, std::optional<std::string> name = std::nullopt) {
        auto j = job("offcloud", keep);
        j.request.file_name = std::move(name);
        return resolve_with_provider(j);
    }
};

TEST_F(Offcloud, InstantLinkNeedsNoCloudRequest) {
    fake.reply("POST", "/api/cloud/explore", ok({{"url", "https://oc/instant"}}));
    auto r = run(false, "");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->play_url, "https://oc/instant");
    EXPECT_EQ(r->file_name, "");
    EXPECT_TRUE(r->cached);
    // One request in total: even with keep false there is nothing in the cloud to remove.
    EXPECT_EQ(fake.cloud.requests().size(), 1u);
    auto sent = fake.requests("POST", "/api/cloud/explore")[0];
    EXPECT_EQ(sent.query.at("key"), testing::kKey);
    EXPECT_EQ(sent.json_body(), json({{"url", job("offcloud").magnet}}));
}

TEST_F(Offcloud, CloudDownloadPolledThenRemoved) {
    // The first two replies cost a pause each, since a reply that is no object counts as not
    // ready. The third is downloaded but has no url, so the url from the creation reply is used.
    fake.replies("POST", "/api/cloud/status",
                 {ok("not an object"), ok({{"status", "downloading"}}), ok({{"status", "downloaded"}})});
    auto r = run(false);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->play_url, "https://oc/fallback");  // the status reply had no link
    EXPECT_EQ(r->file_name, "file");
    EXPECT_FALSE(r->cached);
    EXPECT_EQ(pacer.pauses, 2);
    auto removed = fake.requests("POST", "/api/cloud/remove");
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].json_body(), json({{"requestId", "r1"}}));
    EXPECT_EQ(fake.requests("POST", "/api/cloud/status")[0].json_body(), json({{"requestId", "r1"}}));
}

TEST_F(Offcloud, OutcomesOfEachStep) {
    struct Case {
        const char* path;
        FakeReply reply;
        std::string error;  // empty: success
        bool cached;
        size_t status_requests;
    };
    // A not_available key blocks the instant link even when its value is null. A creation reply
    // that is already downloaded counts as cached if it has a url; without one the status is asked
    // once and cached is false. The queued reply repeats until the deadline, which comes after 31
    // status requests.
    std::vector<Case> cases = {
        {"/api/cloud/explore", ok({{"not_available", nullptr}, {"url", "https://oc/x"}}), "", false, 1},
        {"/api/cloud/explore", FakeReply::raw(500, R"({"error":"down"})"), "Offcloud HTTP 500 Internal Server Error: down", false, 0},
        {"/api/cloud", ok({{"requestId", "r1"}, {"status", "downloaded"}, {"url", "https://oc/now"}}), "", true, 0},
        {"/api/cloud", ok({{"requestId", "r1"}, {"status", "downloaded"}}), "", false, 1},
        {"/api/cloud", ok({{"not_available", "premium"}}), "Offcloud cannot download this magnet (premium)", false, 0},
        {"/api/cloud", ok({{"requestId", 4}}), "Offcloud cloud download returned no requestId", false, 0},
        {"/api/cloud/status", ok({{"status", "error"}}), "Offcloud cloud download failed", false, 1},
        {"/api/cloud/status", ok({{"status", "queued"}}), "Offcloud timed out waiting for the cloud download", false, 31},
        {"/api/cloud/status", ok({{"status", "downloaded"}, {"url", "httpx"}}), "offcloud returned a non-HTTP link", false, 1},
    };
    for (auto& c : cases) {
        defaults();
        fake.cloud.clear_requests();
        fake.reply("POST", c.path, c.reply);
        auto r = run(true);
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok()) << c.path << " " << r.error();
            EXPECT_EQ(r->cached, c.cached) << c.path;
        } else {
            EXPECT_EQ(r.ok() ? "" : r.error(), c.error) << c.path;
        }
        EXPECT_EQ(fake.count("POST", "/api/cloud/status"), c.status_requests) << c.path;
        EXPECT_EQ(fake.count("POST", "/api/cloud/remove"), 0u);  // kept in the cloud
    }
    // This creation reply has no url, so there is no fallback when the status link is an ftp
    // address.
    fake.reply("POST", "/api/cloud", ok({{"requestId", "r1"}}));
    fake.reply("POST", "/api/cloud/status", ok({{"status", "downloaded"}, {"url", "ftp://x"}}));
    EXPECT_EQ(run().error(), "Offcloud finished without a download URL");
}

}  // namespace
}  // namespace brivanta::debrid
