#include <gtest/gtest.h>

#include "debrid/alldebrid.h"
#include "debrid/dispatch.h"
#include "debrid_fixture.h"

namespace brivanta::debrid {
namespace {

using testing::FakeReply;

json magnets(json magnet) { return {{"status", "success"}, {"data", {{"magnets", std::move(magnet)}}}}; }
json file_node(const std::string& name, const std::string& link, int64_t size) {
    return {{"n", name}, {"l", link}, {"s", size}};
}

class AllDebrid : public testing::DebridTest {
protected:
    AllDebrid() { defaults(); }
    void defaults() {
        fake.reply("GET", "/v4/magnet/upload", ok(magnets(json::array({{{"id", 11}, {"ready", true}}}))));
        fake.reply("GET", "/v4/magnet/status",
                   ok(magnets(json::array({{{"status", "Ready"}, {"files", {file_node("a.mkv", "https://ad/a", 5)}}}}))));
        fake.reply("GET", "/v4/link/unlock", ok({{"status", "success"}, {"data", {{"link", "https://dl/a"}}}}));
        fake.reply("GET", "/v4/magnet/delete", ok({{"status", "success"}}));
    }
    Result<DebridResolveResult> run(bool keep = true) { return resolve_with_provider(job("alldebrid", keep)); }
};

TEST_F(AllDebrid, ReadyMagnetIsUnlockedAndKeptOrDeleted) {
    auto r = run(false);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->play_url, "https://dl/a");
    EXPECT_EQ(r->file_name, "a.mkv");
    EXPECT_EQ(r->torrent_id, 11);
    EXPECT_TRUE(r->cached);
    auto upload = fake.requests("GET", "/v4/magnet/upload");
    ASSERT_EQ(upload.size(), 1u);
    EXPECT_EQ(upload[0].target.substr(0, upload[0].target.find("&magnets")),
              std::string("/v4/magnet/upload?agent=Brivanta&apikey=") + testing::kKey);
    EXPECT_EQ(upload[0].query.at("magnets[]"), job("alldebrid").magnet);
    EXPECT_EQ(fake.requests("GET", "/v4/link/unlock")[0].query.at("link"), "https://ad/a");
    auto deleted = fake.requests("GET", "/v4/magnet/delete");
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].query.at("id"), "11");

    fake.reply("GET", "/v4/magnet/delete", FakeReply::raw(500, "down"));
    EXPECT_TRUE(run(false).ok());  // a failed delete leaves the result
    fake.cloud.clear_requests();
    EXPECT_TRUE(run(true).ok());
    EXPECT_EQ(fake.count("GET", "/v4/magnet/delete"), 0u);
}

TEST_F(AllDebrid, NotYetReadyIsPolledAndNoLongerCached) {
    fake.replies("GET", "/v4/magnet/status",
                 {ok(magnets({{"status", "Downloading"}, {"statusCode", 4}})),
                  ok(magnets(json::array({{{"status", "queued"}, {"ready", true},
                                           {"files", {{{"n", "Season"}, {"e", {file_node("e1.mkv", "https://ad/1", 100)}}}}}}})))});
    auto r = run();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(r->cached);
    EXPECT_EQ(r->file_name, "e1.mkv");
    EXPECT_EQ(pacer.pauses, 1);
}

TEST_F(AllDebrid, FailuresAndTimeOut) {
    struct Case {
        const char* path;
        FakeReply reply;
        std::string error;
    };
    std::vector<Case> cases = {
        {"/v4/magnet/upload", ok({{"status", "success"}, {"data", json::object()}}), "AllDebrid upload returned no magnet"},
        {"/v4/magnet/upload", ok(magnets(json::array({{{"id", 3}, {"error", {{"message", "too many"}}}}}))),
         "AllDebrid upload: too many"},
        {"/v4/magnet/upload", ok(magnets(json::array({{{"id", "12"}}}))), ""},
        {"/v4/magnet/upload", ok(magnets(json::array({{{"id", 0}}}))), "AllDebrid upload missing id"},
        {"/v4/magnet/upload", ok(magnets(json::array({{{"id", -4}}}))), "AllDebrid upload missing id"},
        {"/v4/magnet/upload", ok(magnets(json::array({{{"id", "x"}}}))), "AllDebrid upload missing id"},
        {"/v4/magnet/upload", ok({{"status", "error"}, {"error", {{"message", std::string("bad key ") + testing::kKey}}}}),
         "bad key ••••"},
        {"/v4/magnet/upload", ok({{"status", "error"}}), "AllDebrid rejected the request"},
        {"/v4/magnet/status", ok(magnets({{"status", "Error"}, {"statusCode", 7}})), "AllDebrid magnet failed (statusCode=7)"},
        {"/v4/magnet/status", ok(magnets({{"status", "Downloading"}, {"statusCode", 9}})),
         "AllDebrid timed out waiting for the magnet"},
        {"/v4/magnet/status", ok(magnets(json::array())), "AllDebrid timed out waiting for the magnet"},
        {"/v4/magnet/status", ok(magnets({{"status", "ready"}, {"files", {{{"n", "a.mkv"}, {"l", ""}}}}})),
         "AllDebrid timed out waiting for the magnet"},
        {"/v4/link/unlock", ok({{"status", "success"}, {"data", json::object()}}), "AllDebrid unlock returned no link"},
        {"/v4/link/unlock", ok({{"status", "success"}, {"data", {{"link", "magnet:?x"}}}}), "alldebrid returned a non-HTTP link"},
    };
    for (auto& c : cases) {
        defaults();
        fake.reply("GET", c.path, c.reply);
        auto r = run();
        if (c.error.empty())
            EXPECT_TRUE(r.ok()) << c.path;
        else
            EXPECT_EQ(r.ok() ? "" : r.error(), c.error) << c.path;
    }
}

TEST(AllDebridFiles, TreeWalkedDepthFirst) {
    json tree = {{{"n", "Folder"}, {"e", {{{"link", "https://x/1"}, {"size", "100"}}, {{"n", "b.srt"}, {"l", "https://x/2"}}}}},
                 {{"name", "c.mkv"}, {"l", 5}, {"link", "https://ignored"}},
                 {{"name", "d.mkv"}, {"link", "https://x/4"}, {"files", {{{"n", "inner"}, {"l", "https://x/5"}}}}},
                 "not an object"};
    std::vector<ProviderFile> out;
    collect_alldebrid_files(tree, out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].name, "file");
    EXPECT_EQ(out[0].size, 100);
    EXPECT_EQ(out[1].id, "https://x/2");
    EXPECT_EQ(out[2].name, "d.mkv");
    EXPECT_EQ(out[3].name, "inner");
}

}  // namespace
}  // namespace brivanta::debrid
