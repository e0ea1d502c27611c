#include <gtest/gtest.h>

#include "debrid/debrider.h"
#include "debrid/dispatch.h"
#include "debrid_fixture.h"

namespace brivanta::debrid {
namespace {

using testing::FakeReply;

json ready_files() { return {{{"name", "a.mkv"}, {"download_link", " https://db/a "}, {"size", 10}}}; }

class Debrider : public testing::DebridTest {
protected:
    Debrider() { defaults(); }
    void defaults() {
        fake.reply("POST", "/api/v1/tasks", ok({{"data", {{"id", "k1"}, {"status", "queued"}}}}));
        fake.reply("GET", "/api/v1/tasks/k1", ok({{"data", {{"id", "k1"}, {"status", "Completed"}, {"files", ready_files()}}}}));
        fake.reply("DELETE", "/api/v1/tasks/k1", FakeReply::raw(204, ""));
    }
    Result<DebridResolveResult> run(bool keep = true) { return resolve_with_provider(job("debrider", keep)); }
};

TEST_F(Debrider, ReadyAtCreateAnswersAtOnceAndDeletes) {
    fake.reply("POST", "/api/v1/tasks", ok({{"data", {{"id", 5}, {"status", "weird"}, {"files", ready_files()}}}}));
    fake.reply("DELETE", "/api/v1/tasks/5", FakeReply::raw(500, "x"));
    auto r = run(false);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->play_url, "https://db/a");
    EXPECT_TRUE(r->cached);
    EXPECT_EQ(fake.count("DELETE", "/api/v1/tasks/5"), 1u);
    EXPECT_EQ(fake.count("GET", "/api/v1/tasks/{}"), 0u);
    auto sent = fake.requests("POST", "/api/v1/tasks")[0];
    EXPECT_EQ(sent.body, R"({"data":{"magnetLink":")" + job("debrider").magnet + R"("},"type":"magnet"})");
    EXPECT_EQ(sent.header("Authorization"), std::string("Bearer ") + testing::kKey);
}

TEST_F(Debrider, PolledUntilReadyWord) {
    fake.replies("GET", "/api/v1/tasks/k1",
                 {ok({{"data", {{"status", "downloading"}, {"files", ready_files()}}}}),
                  ok({{"task", {{"status", "Completed"}, {"files", ready_files()}}}})});
    auto r = run(false);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(r->cached);
    EXPECT_EQ(pacer.pauses, 1);
    EXPECT_EQ(fake.count("DELETE", "/api/v1/tasks/k1"), 1u);
}

TEST_F(Debrider, SecondCreateFormAndItsRefusal) {
    fake.replies("POST", "/api/v1/tasks",
                 {FakeReply::raw(400, std::string("first refusal ") + testing::kKey, "text/plain"),
                  FakeReply::raw(422, R"({"error":"second"})")});
    EXPECT_EQ(run().error(), "Debrider create HTTP 400 Bad Request: first refusal ••••");
    auto sent = fake.requests("POST", "/api/v1/tasks");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].body, R"({"data":")" + job("debrider").magnet + R"(","type":"magnet"})");

    fake.replies("POST", "/api/v1/tasks", {FakeReply::raw(400, "no"), ok({{"id", "k1"}})});
    EXPECT_TRUE(run().ok());
    fake.reply("POST", "/api/v1/tasks", FakeReply::raw(201, "<html>", "text/html"));
    EXPECT_EQ(run().error(), "Debrider create: <html>");
}

TEST_F(Debrider, TaskIdsStatusesAndTimeOut) {
    struct Case {
        FakeReply create;
        FakeReply status;
        std::string error;
    };
    std::vector<Case> cases = {
        {ok({{"data", {{"id", 0}}}}), ok(json::object()), "Debrider create returned no task id"},
        {ok({{"data", {{"id", ""}}}}), ok(json::object()), "Debrider create returned no task id"},
        {ok({{"data", "k1"}, {"task", {{"id", "k1"}}}}), ok(json::object()), "Debrider create returned no task id"},
        {ok({{"id", "k1"}}), ok({{"status", "FAILED"}}), "Debrider task failed"},
        {ok({{"id", "k1"}}), ok({{"status", "running"}, {"files", ready_files()}}), "Debrider timed out (status=running)"},
        {ok({{"id", "k1"}}), ok({{"files", {{{"download_link", ""}, {"url", "https://x"}}}}}), "Debrider timed out (status=)"},
        {ok({{"id", "k1"}}), FakeReply::raw(404, ""), "Debrider task HTTP 404 Not Found"},
    };
    for (auto& c : cases) {
        defaults();
        fake.reply("POST", "/api/v1/tasks", c.create);
        fake.reply("GET", "/api/v1/tasks/k1", c.status);
        EXPECT_EQ(run().error(), c.error);
    }
    EXPECT_EQ(fake.count("DELETE", "/api/v1/tasks/{}"), 0u);
}

TEST(DebriderReaders, TaskObjectsAndEntries) {
    EXPECT_EQ(debrider_task_object({{"data", {{"id", 1}}}}), json({{"id", 1}}));
    EXPECT_EQ(debrider_task_object({{"data", 3}, {"task", {{"id", 2}}}}), json({{"data", 3}, {"task", {{"id", 2}}}}));
    EXPECT_EQ(debrider_task_object({{"task", {{"id", 2}}}}), json({{"id", 2}}));
    EXPECT_EQ(debrider_task_object(json::array()), json::array());
    EXPECT_EQ(debrider_task_id({{"id", "7"}}), "7");
    EXPECT_EQ(debrider_task_id({{"id", 8}}), "8");
    EXPECT_FALSE(debrider_task_id({{"id", nullptr}}));
    auto entry = debrider_file_entry({{"filename", 4}, {"url", "https://u"}});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "file");
}

}  // namespace
}  // namespace brivanta::debrid
