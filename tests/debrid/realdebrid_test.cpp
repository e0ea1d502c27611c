/*
 * Drives the realdebrid provider with scripted replies and checks which torrent file it selects
 * and which link it plays. A run adds the magnet, asks for the torrent's info, selects a file if
 * the status waits for that, asks again until links are there, and has the matching link
 * unrestricted. The hard part is matching a file to its link, because the links cover the selected
 * files and not the whole torrent. The fixture scripts no info reply, so a test has to supply that
 * itself before it runs.
 */
#include <gtest/gtest.h>

#include "debrid/dispatch.h"
#include "debrid_fixture.h"

namespace brivanta::debrid {
namespace {

using testing::FakeReply;

constexpr const char* kInfo = "/rest/1.0/torrents/info/T1";

class RealDebrid : public testing::DebridTest {
protected:
    RealDebrid() { defaults(); }
    void defaults() {
        fake.reply("POST", "/rest/1.0/torrents/addMagnet", ok({{"id", "T1"}}));
        fake.reply("POST", "/rest/1.0/unrestrict/link", ok({{"download", "https://dl/x"}}));
        fake.reply("POST", "/rest/1.0/torrents/selectFiles/T1", FakeReply::raw(204, ""));
        fake.reply("DELETE", "/rest/1.0/torrents/delete/T1", FakeReply::raw(204, ""));
    }
    // Ids run from 1 while positions run from 0, so the two cannot be mixed up unnoticed; sizes
    // rise from 100 to 102. The selected key is left out unless asked for, and then the second
    // file has 1 and the others 0.
    static json files(bool selected_second_only = false) {
        json list = json::array();
        for (int i = 0; i < 3; ++i) {
            json f = {{"id", i + 1}, {"path", "/Show.E0" + std::to_string(i + 1) + ".mkv"}, {"bytes", 100 + i}};
            if (selected_second_only) f["selected"] = i == 1 ? 1 : 0;
            list.push_back(f);
        }
        return list;
    }
    // Takes the job by value, so a test can change its own copy and run it again.
    Result<DebridResolveResult> run(ProviderJob j) { return resolve_with_provider(std::move(j)); }
    // Reads the latest request, since several runs in one test share a log; with no request it
    // gives an empty text.
    std::string unrestricted_link() const {
        auto sent = fake.requests("POST", "/rest/1.0/unrestrict/link");
        return sent.empty() ? "" : sent.back().query.at("link");
    }
};

TEST_F(RealDebrid, SelectsTheFileThenResolvesItsLink) {
    // After the selection the info is asked again without a pause. The second reply has one link
    // for three files: the second file is the first selected one, so rank 0 fits it.
    fake.replies("GET", kInfo,
                 {ok({{"status", "waiting_files_selection"}, {"files", files()}}),
                  ok({{"status", "downloaded"}, {"files", files(true)}, {"links", {"https://rd/l2"}}})});
    auto j = job("realdebrid");
    // e02 finds /Show.E02.mkv in spite of its case, and the file is then selected by its id 2, not
    // by its position 1.
    j.request.file_name = "e02";
    auto r = run(j);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->play_url, "https://dl/x");
    EXPECT_EQ(r->file_name, "/Show.E02.mkv");  // no filename in the unrestrict answer
    EXPECT_TRUE(r->cached);
    EXPECT_EQ(r->resolver, "realdebrid");
    EXPECT_FALSE(r->torrent_id);
    auto selected = fake.requests("POST", "/rest/1.0/torrents/selectFiles/T1");
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].query.at("files"), "2");
    EXPECT_EQ(unrestricted_link(), "https://rd/l2");
    EXPECT_EQ(pacer.pauses, 0);
    auto added = fake.requests("POST", "/rest/1.0/torrents/addMagnet");
    EXPECT_EQ(added[0].header("Authorization"), std::string("Bearer ") + testing::kKey);
    EXPECT_EQ(added[0].query.at("magnet"), j.magnet);
    EXPECT_EQ(fake.count("DELETE", "/rest/1.0/torrents/delete/T1"), 0u);  // kept in the cloud
}

TEST_F(RealDebrid, ChosenFileMapsToItsLinkAmongTheSelectedOnes) {
    // A season pack with every file selected: fileIdx 1 takes the second link.
    json all = files();
    for (auto& f : all) f["selected"] = 1;
    fake.reply("GET", kInfo, ok({{"status", "downloaded"}, {"files", all}, {"links", {"https://l/1", "https://l/2", "https://l/3"}}}));
    auto j = job("realdebrid");
    j.request.file_idx = 1;
    ASSERT_TRUE(run(j).ok());
    EXPECT_EQ(unrestricted_link(), "https://l/2");

    // Only the third file selected: its link is the only one, at rank 0.
    json third = files();
    // The marks are true and false here and 1 and 0 elsewhere; both must be understood. No
    // selected file comes before the third, which gives rank 0.
    for (size_t i = 0; i < third.size(); ++i) third[i]["selected"] = i == 2;
    fake.reply("GET", kInfo, ok({{"status", "downloaded"}, {"files", third}, {"links", {"https://l/only"}}}));
    j.request.file_idx = 2;
    ASSERT_TRUE(run(j).ok());
    EXPECT_EQ(unrestricted_link(), "https://l/only");

    // The chosen file was not selected: its link is not there, and no other file is played.
    j.request.file_idx = 0;
    EXPECT_EQ(run(j).error(), "Real-Debrid link missing");

    // Without selection marks the position is used, the first link past the end.
    fake.reply("GET", kInfo, ok({{"status", "magnet_conversion"}, {"files", files()}, {"links", {"https://l/a"}}}));
    // The status is magnet_conversion, yet the reply has a link and the run resolves. Position 1
    // is past the end of a list of one, so link 0 is taken.
    j.request.file_idx = 1;
    auto r = run(j);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(unrestricted_link(), "https://l/a");
    EXPECT_FALSE(r->cached);  // status not "downloaded" and no selection made
}

// fileIdx 3 is no position among three files but Real-Debrid's id of the third: that file is
// selected, and its link is the one played, with or without selection marks in the answer.
TEST_F(RealDebrid, PlaysTheFileThisRunSelected) {
    json by_size = files();
    // Sizes now fall, 300, 200, 100, so the wanted third file is the smallest and cannot be hit by
    // picking the largest.
    for (size_t i = 0; i < by_size.size(); ++i) by_size[i]["bytes"] = 300 - 100 * static_cast<int>(i);
    json marked = by_size;
    for (size_t i = 0; i < marked.size(); ++i) marked[i]["selected"] = i == 2 ? 1 : 0;
    // In this order the third file stands first and position 2 holds E02, so the file has to be
    // found again by its id.
    json reordered = json::array({by_size[2], by_size[0], by_size[1]});
    struct Case {
        const char* what;
        json files_after;
        json links;
    };
    const Case cases[] = {
        {"marked", marked, {"https://rd/l3"}},
        {"unmarked", by_size, {"https://rd/l1", "https://rd/l2", "https://rd/l3"}},
        {"reordered", reordered, {"https://rd/l3", "https://rd/l1", "https://rd/l2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake.replies("GET", kInfo,
                     {ok({{"status", "waiting_files_selection"}, {"files", by_size}}),
                      ok({{"status", "downloaded"}, {"files", c.files_after}, {"links", c.links}})});
        auto j = job("realdebrid");
        j.request.file_idx = 3;
        auto r = run(j);
        ASSERT_TRUE(r.ok()) << r.error();
        // Requests pile up over the cases, so the last one belongs to this run.
        auto selected = fake.requests("POST", "/rest/1.0/torrents/selectFiles/T1");
        ASSERT_FALSE(selected.empty());
        EXPECT_EQ(selected.back().query.at("files"), "3");
        EXPECT_EQ(unrestricted_link(), "https://rd/l3");
        EXPECT_EQ(r->file_name, "/Show.E03.mkv");
    }

    // The selected file is gone from the answer: no other file is played.
    json without_it = json::array({by_size[0], by_size[1]});
    fake.replies("GET", kInfo,
                 {ok({{"status", "waiting_files_selection"}, {"files", by_size}}),
                  ok({{"status", "downloaded"}, {"files", without_it},
                      {"links", {"https://rd/l1", "https://rd/l2"}}})});
    auto j = job("realdebrid");
    j.request.file_idx = 3;
    EXPECT_EQ(run(j).error(), "Real-Debrid link missing");

    // Files without ids are told apart by position alone: fileIdx 1 plays the second.
    json no_ids = by_size;
    for (auto& f : no_ids) f.erase("id");
    fake.replies("GET", kInfo,
                 {ok({{"status", "waiting_files_selection"}, {"files", no_ids}}),
                  ok({{"status", "downloaded"},
                      {"files", no_ids},
                      {"links", {"https://rd/l1", "https://rd/l2", "https://rd/l3"}}})});
    j.request.file_idx = 1;
    auto r = run(j);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(unrestricted_link(), "https://rd/l2");
}

TEST_F(RealDebrid, PollsThenTimesOutWithTheLastStatus) {
    // The last reply repeats, which is why downloading is the status in the error. There are 30
    // gaps between 31 requests, and 45000 ms over 30 gaps is 1500 ms on average.
    fake.replies("GET", kInfo, {ok({{"status", "queued"}}), ok({{"status", "downloading"}})});
    auto r = run(job("realdebrid", false));
    EXPECT_EQ(r.error(), "Real-Debrid timed out (status=downloading)");
    EXPECT_EQ(pacer.elapsed, std::chrono::milliseconds(45000));
    EXPECT_EQ(fake.count("GET", kInfo), 31u);
    EXPECT_EQ(fake.count("DELETE", "/rest/1.0/torrents/delete/T1"), 0u);  // nothing removed after a failure

    // With no files there is nothing to select, so the run goes on asking until the deadline and
    // sends no selectFiles.
    fake.reply("GET", kInfo, ok({{"status", "waiting_files_selection"}, {"files", json::array()}}));
    EXPECT_EQ(run(job("realdebrid")).error(), "Real-Debrid timed out (status=waiting_files_selection)");
    EXPECT_EQ(fake.count("POST", "/rest/1.0/torrents/selectFiles/T1"), 0u);
    fake.reply("GET", kInfo, ok(json::object()));
    EXPECT_EQ(run(job("realdebrid")).error(), "Real-Debrid timed out (status=)");
}

TEST_F(RealDebrid, FailuresOfEachStep) {
    struct Case {
        const char* method;
        const char* path;
        FakeReply reply;
        std::string error;
    };
    // Ids and links must be text: the number 5 is refused in both places. An unrestricted link
    // that is not http fails the final check.
    std::vector<Case> cases = {
        {"POST", "/rest/1.0/torrents/addMagnet", ok({{"id", 5}}), "Real-Debrid add returned no torrent id"},
        {"POST", "/rest/1.0/torrents/addMagnet", FakeReply::raw(401, R"({"error":"bad_token"})"),
         "Real-Debrid add HTTP 401 Unauthorized: bad_token"},
        {"GET", kInfo, ok({{"status", "magnet_error"}}), "Real-Debrid torrent magnet_error"},
        {"GET", kInfo, ok({{"status", "downloaded"}, {"links", {"https://l"}}}), "Provider returned no files"},
        {"GET", kInfo, ok({{"status", "downloaded"}, {"files", files()}, {"links", {5}}}), "Real-Debrid link missing"},
        {"POST", "/rest/1.0/unrestrict/link", ok({{"link", "x"}}), "Real-Debrid unrestrict returned no download"},
        {"POST", "/rest/1.0/unrestrict/link", ok({{"download", "ftp://x"}}), "realdebrid returned a non-HTTP link"},
    };
    for (auto& c : cases) {
        defaults();
        // Set before the case's own reply, as three cases replace this very route; in the other
        // order this line would overwrite them.
        fake.reply("GET", kInfo, ok({{"status", "downloaded"}, {"files", files()}, {"links", {"https://l"}}}));
        fake.reply(c.method, c.path, c.reply);
        EXPECT_EQ(run(job("realdebrid")).error(), c.error);
    }
}

TEST_F(RealDebrid, RemovesTheTorrentOnlyAfterSuccessWhenNotKept) {
    fake.reply("GET", kInfo, ok({{"status", "downloaded"}, {"files", files()}, {"links", {"https://l"}}}));
    // The removal itself fails here, and the resolved link is still returned: a failed clean-up
    // does not undo a success.
    fake.reply("DELETE", "/rest/1.0/torrents/delete/T1", FakeReply::raw(404, R"({"error":"unknown"})"));
    auto r = run(job("realdebrid", false));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(fake.count("DELETE", "/rest/1.0/torrents/delete/T1"), 1u);
}

TEST_F(RealDebrid, TorrentIdsStayInsideTheirPathSegment) {
    // This id has slashes of its own. They are sent as %2F, so the id stays one segment that {}
    // matches and the request still goes to info. The status dead ends the run at the first reply.
    fake.reply("POST", "/rest/1.0/torrents/addMagnet", ok({{"id", "../../unrestrict/link"}}));
    fake.reply("GET", "/rest/1.0/torrents/info/{}", ok({{"status", "dead"}}));
    EXPECT_EQ(run(job("realdebrid")).error(), "Real-Debrid torrent dead");
    auto info = fake.requests("GET", "/rest/1.0/torrents/info/{}");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].path, "/rest/1.0/torrents/info/..%2F..%2Funrestrict%2Flink");
}

}  // namespace
}  // namespace brivanta::debrid
