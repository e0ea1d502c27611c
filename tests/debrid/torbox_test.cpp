#include <gtest/gtest.h>

#include "debrid/torbox.h"
#include "debrid_fixture.h"

namespace brivanta::debrid {
namespace {

using testing::FakeReply;

json success(json data) { return {{"success", true}, {"data", std::move(data)}}; }
json item(json files, std::string state = "completed") {
    return {{"id", 31}, {"download_state", std::move(state)}, {"files", std::move(files)}};
}
json three_files() {
    return {{{"id", 0}, {"short_name", "a.mkv"}, {"size", 5}}, {{"id", 1}, {"name", "b.mkv"}, {"size", 9}},
            {{"id", 2}, {"short_name", "c.nfo"}, {"size", 100}}};
}

class TorBox : public testing::DebridTest {
protected:
    TorBox() { defaults(); }
    void defaults() {
        fake.reply("POST", "/v1/api/torrents/createtorrent", ok(success({{"torrent_id", 31}})));
        fake.reply("GET", "/v1/api/torrents/mylist", ok(success(item(three_files()))));
        fake.reply("GET", "/v1/api/torrents/requestdl", ok(success("https://tb/dl")));
        fake.reply("POST", "/v1/api/torrents/controltorrent", ok({{"success", true}}));
    }
    Result<DebridResolveResult> run(bool keep = true, std::optional<uint64_t> idx = std::nullopt) {
        auto j = job("torbox", keep);
        j.request.file_idx = idx;
        j.request.title = "T";
        return torbox_resolve(j);
    }
};

TEST_F(TorBox, CachedAddThenLinkAndRemoval) {
    auto r = run(false);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(to_json(*r).dump(),
              R"({"playUrl":"https://tb/dl","resolver":"torbox","fileName":"b.mkv","torrentId":31,"fileId":1,"cached":true})");
    auto add = fake.requests("POST", "/v1/api/torrents/createtorrent");
    ASSERT_EQ(add.size(), 1u);
    EXPECT_EQ(add[0].form_parts.at("magnet"), build_magnet_uri(testing::kHash, std::string("T"), {}));
    EXPECT_EQ(add[0].form_parts.at("add_only_if_cached"), "true");
    EXPECT_EQ(add[0].form_parts.at("seed"), "1");
    EXPECT_EQ(add[0].header("Content-Type").substr(0, 30), "multipart/form-data; boundary=");
    auto list = fake.requests("GET", "/v1/api/torrents/mylist")[0];
    EXPECT_EQ(list.query.at("id"), "31");
    EXPECT_EQ(list.query.at("bypass_cache"), "true");
    auto link = fake.requests("GET", "/v1/api/torrents/requestdl")[0];
    EXPECT_EQ(link.query.at("token"), testing::kKey);
    EXPECT_EQ(link.query.at("file_id"), "1");
    auto removed = fake.requests("POST", "/v1/api/torrents/controltorrent");
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].query.at("operation"), "delete");
    EXPECT_EQ(removed[0].query.at("torrent_id"), "31");
}

TEST_F(TorBox, SecondAddAndPollingUntilReady) {
    fake.replies("POST", "/v1/api/torrents/createtorrent",
                 {ok({{"success", false}, {"detail", "not cached"}}), ok(success({{"torrent_id", 31}}))});
    fake.replies("GET", "/v1/api/torrents/mylist",
                 {ok(success({{{"id", 5}}, item(json::array(), "downloading")})),
                  ok(success({{"id", 31}, {"download_present", true}, {"files", json::array()}})),
                  ok(success(json::array({{{"id", 99}, {"download_finished", true}, {"files", three_files()}, {"cached", true}}})))});
    auto r = run();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->cached);  // the item says so though the add was not cached-only
    EXPECT_EQ(pacer.pauses, 2);
    auto adds = fake.requests("POST", "/v1/api/torrents/createtorrent");
    ASSERT_EQ(adds.size(), 2u);
    EXPECT_EQ(adds[1].form_parts.at("add_only_if_cached"), "false");
}

TEST_F(TorBox, RepliesThatFail) {
    struct Case {
        const char* method;
        const char* path;
        FakeReply reply;
        std::string error;
    };
    std::vector<Case> cases = {
        {"POST", "/v1/api/torrents/createtorrent", ok({{"success", false}, {"error", "full"}}), "Torbox create: full"},
        {"POST", "/v1/api/torrents/createtorrent", ok({{"success", true}}), "Torbox create: no data"},
        {"POST", "/v1/api/torrents/createtorrent", ok(success({{"torrent_id", "31"}})), "Torbox create: missing torrent_id"},
        {"POST", "/v1/api/torrents/createtorrent", FakeReply::raw(502, "bad gateway", "text/plain"), ""},
        {"GET", "/v1/api/torrents/mylist", ok(success(json::array())), "Torbox mylist: empty"},
        {"GET", "/v1/api/torrents/mylist", ok(success(3)), "Torbox mylist: unexpected data shape"},
        {"GET", "/v1/api/torrents/mylist", ok({{"success", true}}), "Torbox mylist: no data"},
        {"GET", "/v1/api/torrents/mylist", ok({{"success", false}, {"detail", 5}, {"error", "hidden"}}), "Torbox mylist: mylist failed"},
        {"GET", "/v1/api/torrents/mylist", ok(success(item(three_files(), "Completed"))),
         "Torbox timed out waiting for files (state=Completed, files=3)"},
        {"GET", "/v1/api/torrents/mylist", ok(success({{"id", 31}})), "Torbox timed out waiting for files (state=, files=0)"},
        {"GET", "/v1/api/torrents/requestdl", FakeReply::raw(500, R"({"success":true})"), "Torbox requestdl: requestdl failed"},
        {"GET", "/v1/api/torrents/requestdl", ok(success("")), "Torbox requestdl: empty link"},
        {"GET", "/v1/api/torrents/requestdl", ok(success("file:///etc/passwd")), "torbox returned a non-HTTP link"},
    };
    for (auto& c : cases) {
        defaults();
        fake.cloud.clear_requests();
        fake.reply(c.method, c.path, c.reply);
        auto r = run(false);
        ASSERT_FALSE(r.ok()) << c.path;
        if (c.error.empty())
            EXPECT_EQ(r.error().rfind("Torbox create bad JSON (502 Bad Gateway): ", 0), 0u) << r.error();
        else
            EXPECT_EQ(r.error(), c.error);
        EXPECT_EQ(fake.count("POST", "/v1/api/torrents/controltorrent"), 0u) << c.path;
    }
}

TEST(TorBoxPick, RulesInOrder) {
    json files = three_files();
    struct Case {
        json files;
        std::optional<uint64_t> idx;
        std::optional<std::string> name;
        std::string out;  // the name, or the error
    };
    json missing_third = files;
    missing_third[2].erase("id");
    std::vector<Case> cases = {
        {missing_third, 2, std::string("a"), "Torbox file missing id"},
        {{{{"id", 5}, {"name", "x"}}, {{"id", 9}, {"name", "nine"}}, {{"id", 7}, {"name", "y"}}}, 9, std::nullopt, "nine"},
        {{{{"id", 1}, {"name", "the.movie.2020.mkv"}}}, 4, std::string("Movie"), "the.movie.2020.mkv"},
        {{{{"id", 1}, {"name", "x.mkv"}, {"size", 5}}, {{"id", 2}, {"name", "the.movie.iso"}}}, std::nullopt,
         std::string(" movie"), "x.mkv"},
        {{{{"id", 1}, {"name", "big.iso"}, {"size", 900000000000}}, {{"id", 2}, {"name", "s.mkv"}, {"size", 10}}},
         std::nullopt, std::nullopt, "s.mkv"},
        {{{{"id", 1}, {"name", "a.mp4"}, {"size", 3}}, {{"id", 2}, {"name", "b.mp4"}, {"size", 3}}}, std::nullopt,
         std::nullopt, "a.mp4"},
        {{{{"id", 1}, {"short_name", nullptr}, {"name", "n.mkv"}}}, std::nullopt, std::nullopt, "file"},
        {{"text", {{"id", 2}, {"name", "neg"}, {"size", -5}}}, std::nullopt, std::nullopt, "Torbox file missing id"},
    };
    for (const auto& c : cases) {
        DebridResolveRequest request;
        request.file_idx = c.idx;
        request.file_name = c.name;
        auto r = torbox_pick_file(c.files, request);
        EXPECT_EQ(r.ok() ? r->second : r.error(), c.out) << c.files.dump();
    }
}

}  // namespace
}  // namespace brivanta::debrid
