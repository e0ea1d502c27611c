/*
 * Checks the premiumize provider against scripted replies, then calls the two functions that read
 * its content lists directly. A run first asks directdl; if that gives no usable file it creates a
 * transfer, polls the transfer list until the transfer is finished with a usable folder id, and
 * reads that folder. Once a file is chosen the transfer is deleted unless the job is kept. The
 * fixture scripts directdl to have no files, so an unchanged run goes the long way.
 */
#include <gtest/gtest.h>

#include "debrid/dispatch.h"
#include "debrid/premiumize.h"
#include "debrid_fixture.h"

namespace brivanta::debrid {
namespace {

using testing::FakeReply;

json content(json entries) { return {{"status", "success"}, {"content", std::move(entries)}}; }

class Premiumize : public testing::DebridTest {
protected:
    Premiumize() { defaults(); }
    void defaults() {
        fake.reply("POST", "/api/transfer/directdl", ok(content(json::array())));
        fake.reply("POST", "/api/transfer/create", ok({{"status", "success"}, {"id", "tr1"}}));
        fake.reply("GET", "/api/transfer/list",
                   ok({{"transfers", {{{"id", "tr1"}, {"status", "finished"}, {"folder_id", 77}}}}}));
        fake.reply("GET", "/api/folder/list", ok(content({{{"name", "a.mkv"}, {"link", "https://pm/a"}, {"size", 9}}})));
        fake.reply("POST", "/api/transfer/delete", ok({{"status", "success"}}));
    }
    Result<DebridResolveResult> run(bool keep = true) { return resolve_with_provider(job("premiumize", keep)); }
};

TEST_F(Premiumize, DirectDownloadAnswersAtOnce) {
    // stream_link serves as the link, and path goes before name as the file name. The second entry
    // has an ftp link and is passed over.
    fake.reply("POST", "/api/transfer/directdl",
               ok(content({{{"path", "dir/b.mkv"}, {"name", "b"}, {"stream_link", "https://pm/b"}},
                           {{"name", "c.mkv"}, {"link", "ftp://pm/c"}}})));
    auto r = run(false);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->play_url, "https://pm/b");
    EXPECT_EQ(r->file_name, "dir/b.mkv");
    EXPECT_TRUE(r->cached);
    EXPECT_EQ(fake.count("POST", "/api/transfer/create"), 0u);
    auto sent = fake.requests("POST", "/api/transfer/directdl")[0];
    // The key is the first field of the form body, so the text up to the first & is compared.
    EXPECT_EQ(sent.body.substr(0, sent.body.find('&')), std::string("apikey=") + testing::kKey);
    EXPECT_EQ(sent.header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(Premiumize, TransferPolledFolderReadThenDeleted) {
    // A failing directdl does not end the run; the transfer is tried next.
    fake.reply("POST", "/api/transfer/directdl", FakeReply::raw(500, "down"));
    fake.reply("POST", "/api/transfer/create", ok({{"status", "success"}, {"id", "42"}}));
    // The id was given as the text "42" and comes back as the number 42; the two must match. The
    // first three polls do not end the wait: running, then Finished with text as folder id, then a
    // null folder id. The fourth has 77, which makes three pauses.
    fake.replies("GET", "/api/transfer/list",
                 {ok({{"transfers", {{{"id", 42}, {"status", "running"}}}}}),
                  ok({{"transfers", {{{"id", 42}, {"status", "Finished"}, {"folder_id", "f1"}}}}}),
                  ok({{"transfers", {{{"id", 42}, {"status", "finished"}, {"folder_id", nullptr}}}}}),
                  ok({{"transfers", {{{"id", 42}, {"status", "finished"}, {"folder_id", 77}}}}})});
    auto r = run(false);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->play_url, "https://pm/a");
    EXPECT_TRUE(r->cached);
    EXPECT_EQ(pacer.pauses, 3);
    EXPECT_EQ(fake.requests("GET", "/api/folder/list")[0].query.at("id"), "77");
    auto deleted = fake.requests("POST", "/api/transfer/delete");
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].query.at("id"), "42");
}

TEST_F(Premiumize, FailuresAndTimeOut) {
    struct Case {
        const char* method;
        const char* path;
        FakeReply reply;
        std::string error;
        size_t deletes;
    };
    std::vector<Case> cases = {
        {"POST", "/api/transfer/create", ok({{"id", 0}}), "Premiumize did not accept the magnet", 0},
        {"POST", "/api/transfer/create", ok({{"id", "0"}, {"message", "quota"}}), "quota", 0},
        {"POST", "/api/transfer/create", ok({{"id", nullptr}}), "Premiumize did not accept the magnet", 0},
        {"POST", "/api/transfer/create", ok({{"status", "error"}}), "Premiumize rejected the request", 0},
        {"GET", "/api/transfer/list", ok({{"transfers", {{{"id", "tr1"}, {"status", "banned"}}}}}), "Premiumize transfer banned", 0},
        {"GET", "/api/transfer/list", ok({{"transfers", json::array()}}), "Premiumize timed out waiting for the transfer", 0},
        {"GET", "/api/folder/list", ok(content({{{"name", "x"}, {"link", "ftp://x"}}})),
         "Premiumize timed out waiting for the transfer", 0},
        {"GET", "/api/folder/list", ok(content({{{"name", "x"}, {"link", "httpx://x"}}})),
         "premiumize returned a non-HTTP link", 1},
        {"GET", "/api/folder/list", FakeReply::raw(403, R"({"message":"no"})"), "Premiumize HTTP 403 Forbidden: no", 0},
    };
    for (auto& c : cases) {
        defaults();
        fake.cloud.clear_requests();
        fake.reply(c.method, c.path, c.reply);
        EXPECT_EQ(run(false).error(), c.error) << c.path;
        EXPECT_EQ(fake.count("POST", "/api/transfer/delete"), c.deletes) << c.path;
    }
}

TEST(PremiumizeContent, EntriesAndChoice) {
    EXPECT_FALSE(premiumize_content_file({{"link", "htt"}}));
    EXPECT_FALSE(premiumize_content_file(json::array()));
    auto f = premiumize_content_file({{"link", "https://a"}, {"name", 3}, {"size", "12"}});
    ASSERT_TRUE(f);
    EXPECT_EQ(f->name, "file");
    EXPECT_EQ(f->size, 12);
    DebridResolveRequest request;
    // The outer optional is empty when there is no content list to choose from; the Result inside
    // tells whether the choice worked.
    EXPECT_FALSE(premiumize_content_result({{"content", "x"}}, request));
    // Positions count from 0, so 1 takes b.
    request.file_idx = 1;
    auto chosen = premiumize_content_result(content({{{"name", "a"}, {"link", "https://a"}}, {{"name", "b"}, {"link", "https://b"}}}), request);
    ASSERT_TRUE(chosen && chosen->ok());
    EXPECT_EQ((*chosen)->play_url, "https://b");
}

}  // namespace
}  // namespace brivanta::debrid
