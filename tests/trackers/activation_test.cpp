// Connection rows as the page sees them, removing a row, and switching a connection on or off.
#include "trackers/activation.h"

#include <gtest/gtest.h>

#include "fakes/fake_trakt_simkl.h"
#include "trackers/connection_rows.h"
#include "trackers/fixture.h"
#include "trackers/queue.h"
#include "trackers/tracker_sync.h"

namespace brivanta::trackers {
namespace {

using testing::FakeReply;
using testing::run_command;

// Ids may be whole numbers or digit text with a sign, so "+7" gives 7, while 4.0, " 7" and a
// number too large for 64 bits give 0. A name that is not text becomes "unknown", but an empty one
// stays empty. Blank or numeric tokens do not count as tokens. A null is_active still decides, so
// the true isActive beside it is ignored.
TEST(ConnectionRows, ReadLooselyTypedRows) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"id":"42","name":"Trakt","is_active":"Yes ","access_token":"   "})",
         R"({"id":42,"name":"Trakt","isActive":true,"hasToken":false})"},
        {R"({"id":"42","name":"Trakt","is_active":"Yes ","access_token":"   ","refreshToken":"r"})",
         R"({"id":42,"name":"Trakt","isActive":true,"hasToken":true})"},
        {R"({"id":4.0,"active":2,"api_key":5})", R"({"id":0,"name":"unknown","isActive":true,"hasToken":false})"},
        {R"({"id":"+7","name":"","is_active":null,"isActive":true})",
         R"({"id":7,"name":"","isActive":false,"hasToken":false})"},
        {R"({"id":" 7","name":5,"token":"t"})", R"({"id":0,"name":"unknown","isActive":false,"hasToken":true})"},
        {R"({"id":99999999999999999999,"name":" simkl "})", R"({"id":0,"name":" simkl ","isActive":false,"hasToken":false})"},
        {R"([1])", R"({"id":0,"name":"unknown","isActive":false,"hasToken":false})"},
    };
    for (const auto& [row, expected] : cases)
        EXPECT_EQ(to_json(metadata_connection_row(json::parse(row))).dump(), expected) << row;
}

class ConnectionCommands : public testing::TrackerFlow {
protected:
    // This member has the same name as the namespace. Before a double colon the lookup considers
    // only namespaces, types and templates, so trackers::take_tracker_sync below still reaches the
    // namespace.
    testing::FakeTraktSimkl trackers{fake};

    // Stores a cursor for both trackers and one queued change, so a test can tell which of the
    // three a command cleared. A failed ASSERT in here leaves this helper, not the test that
    // called it.
    void put_cursors() {
        ASSERT_TRUE(change_sync_file(*tracker_sync_file_path(), [](SyncFile& f) {
                        f.profiles["p-main"].trakt = ProviderCursor{"t", true};
                        f.profiles["p-main"].simkl = ProviderCursor{"s", true};
                        f.profiles["p-main"].pending.push_back({"wl-add", "603", std::nullopt, "movie", 0, 0, 0});
                        return true;
                    }).ok());
    }
    // Reads the file again on every call, so a check sees what the command wrote. The profile must
    // already have an entry, because the lookup does not create one.
    ProfileSync entry() { return load_sync_file(*tracker_sync_file_path())->profiles.at("p-main"); }
    // Gives the row as the account holds it, tokens included, whereas the command replies show
    // only whether there is a token.
    json row(int64_t id) {
        for (const auto& r : trackers.rows())
            if (r["id"] == id) return r;
        return nullptr;
    }
};

TEST_F(ConnectionCommands, RemovingARowForgetsItsCursorAndStopsTheSync) {
    // The spaces and capitals must not hide the tracker: the removal still has to find its cursor
    // under "trakt".
    int64_t trakt = trackers.add_connection(" TRAKT ", "a", "r");
    int64_t other = trackers.add_connection("plex", "p", "");
    put_cursors();

    // Ids of zero or below are turned down before any delete request is sent, which the count
    // below confirms.
    for (int64_t bad : {0, -5}) EXPECT_EQ(run_command("metadata_delete", {{"id", bad}}).error(), kConnectionNotFound);
    EXPECT_EQ(fake.count("DELETE", "/api/account/metadatas/{}"), 0u);

    // Marks a sync as running for the profile, so that the check for no running profile below
    // proves the removal ended it.
    trackers::take_tracker_sync("p-main");
    uint64_t before = trackers::tracker_sync_generation();
    auto left = run_command("metadata_delete", {{"id", trakt}});
    ASSERT_TRUE(left.ok()) << left.error();
    EXPECT_EQ(left->dump(), R"([{"id":)" + std::to_string(other) + R"(,"name":"plex","isActive":true,"hasToken":true}])");
    EXPECT_FALSE(entry().trakt);
    EXPECT_TRUE(entry().simkl);
    // Removing a connection keeps the queued changes, unlike switching one off, which drops them.
    EXPECT_EQ(entry().pending.size(), 1u);
    // Each removal here raises the generation by one, which is how work begun under the older
    // number can be told apart.
    EXPECT_EQ(trackers::tracker_sync_generation(), before + 1);
    EXPECT_FALSE(trackers::tracker_sync_running_profile());

    // Another tracker's name clears no cursor but still stops the sync.
    ASSERT_TRUE(run_command("metadata_delete", {{"id", other}}).ok());
    EXPECT_TRUE(entry().simkl);
    EXPECT_EQ(trackers::tracker_sync_generation(), before + 2);
}

TEST_F(ConnectionCommands, RemovalOutcomes) {
    int64_t simkl = trackers.add_connection("simkl", "a", "");
    put_cursors();

    // When the first listing fails the row is still removed, but cursor and guard stay.
    fake.script("GET", "/api/account/metadatas", FakeReply::refused(500, "down"));
    uint64_t before = trackers::tracker_sync_generation();
    auto left = run_command("metadata_delete", {{"id", simkl}});
    ASSERT_TRUE(left.ok()) << left.error();
    // The scripted failure covers the first listing; the reply is built from another one after the
    // removal, which finds no rows left.
    EXPECT_EQ(left->dump(), "[]");
    // The command is given just an id, so without the first listing it cannot tell whose cursor to
    // clear.
    EXPECT_TRUE(entry().simkl);
    EXPECT_EQ(trackers::tracker_sync_generation(), before);

    struct Case {
        FakeReply reply;
        std::string error;
    };
    // A refusal that mentions a credential field is replaced by a general sentence, even with
    // status 200. Another message is kept behind the HTTP status, and a body that is not JSON
    // gives "Request failed".
    const Case cases[] = {
        {FakeReply::refused(200, "bad refresh_token"), "The metadata service rejected the request."},
        {FakeReply::raw(500, R"({"message":"Database down"})"), "HTTP 500 Internal Server Error: Database down"},
        {FakeReply::raw(400, "not json"), "HTTP 400 Bad Request: Request failed"},
    };
    for (const auto& c : cases) {
        fake.script("DELETE", "/api/account/metadatas/{}", c.reply);
        EXPECT_EQ(run_command("metadata_delete", {{"id", 9}}).error(), c.error);
    }
}

TEST_F(ConnectionCommands, SwitchingOnSavesTokensAndPullsOnce) {
    int64_t trakt = trackers.add_connection("trakt", "trakt-at", "trakt-rt", true);
    int64_t simkl = trackers.add_connection("simkl", "simkl-at", "", false);

    // Switching one tracker on switches the other off, so this single command has to change two
    // rows.
    auto rows = run_command("metadata_set_active", {{"id", simkl}, {"active", true}});
    ASSERT_TRUE(rows.ok()) << rows.error();
    EXPECT_EQ((*rows)[0]["isActive"], false);
    EXPECT_EQ((*rows)[1]["isActive"], true);
    EXPECT_EQ(row(trakt)["api_key"], "trakt-at");  // switched off with its tokens
    EXPECT_EQ(row(simkl)["api_key"], "simkl-at");
    // The first pull ran at Simkl and stored its cursor.
    EXPECT_EQ(trackers.peer.count("GET", "/simkl/sync/activities"), 1u);
    // This test never calls put_cursors, so the cursor can only come from the pull.
    EXPECT_TRUE(entry().simkl);
    // The first pull must also give up the running mark, or the profile would still look busy.
    EXPECT_FALSE(trackers::tracker_sync_running_profile());
}

TEST_F(ConnectionCommands, SwitchingOnRenewsATraktRowWithOnlyARefreshToken) {
    // This row has no token of its own, but it comes first and its trimmed name is also Trakt, so
    // it receives the tokens although the command names the second row.
    int64_t first = trackers.add_connection(" Trakt", "", "", false);
    int64_t second = trackers.add_connection("trakt", "", "other-rt", false);
    auto rows = run_command("metadata_set_active", {{"id", second}, {"active", true}});
    ASSERT_TRUE(rows.ok()) << rows.error();
    // The second row's refresh token was renewed; the tokens went to the first row.
    ASSERT_EQ(trackers.peer.count("POST", "/trakt/oauth/token"), 1u);
    EXPECT_EQ(trackers.peer.requests("POST", "/trakt/oauth/token")[0].json_body()["refresh_token"], "other-rt");
    // The renewed token is also stored in the row it came from, at index 1, and that copy is
    // compared with the first row below.
    std::string renewed = trackers.rows()[1]["api_key"];
    EXPECT_TRUE(trackers.trakt_token_valid(renewed));
    EXPECT_EQ(row(first)["api_key"], renewed);
    EXPECT_TRUE(row(first)["is_active"].get<bool>());
    // Saving writes the name in its plain form, so the leading space and the capital are gone.
    EXPECT_EQ(row(first)["name"], "trakt");
}

TEST_F(ConnectionCommands, SwitchingRefusals) {
    int64_t bare = trackers.add_connection("simkl", "", "", false);
    int64_t odd = trackers.add_connection("plex", "p", "", true);
    // Clears the requests made so far, so the count of zero below speaks for the refused command
    // alone.
    fake.clear_requests();
    EXPECT_EQ(run_command("metadata_set_active", {{"id", 0}, {"active", true}}).error(), kConnectionNotFound);
    EXPECT_EQ(fake.count("GET", "/api/account/metadatas"), 0u);
    EXPECT_EQ(run_command("metadata_set_active", {{"id", 777}, {"active", true}}).error(), kConnectionNotFound);
    EXPECT_EQ(run_command("metadata_set_active", {{"id", bare}, {"active", true}}).error(), kNoConnectionToken);
    // This row has a token, so it gets past the check that stopped the bare one and fails on its
    // name instead.
    EXPECT_EQ(run_command("metadata_set_active", {{"id", odd}, {"active", true}}).error(), "Unknown tracker.");

    // Switching off needs no credentials, drops the queue and stops the sync, even when the save fails.
    put_cursors();
    fake.script("POST", "/api/account/metadatas", FakeReply::refused(500, "down"));
    uint64_t before = trackers::tracker_sync_generation();
    EXPECT_FALSE(run_command("metadata_set_active", {{"id", odd}, {"active", false}}).ok());
    // The queue is emptied before the outcome of the save is known, while the cursors stay for a
    // later return.
    EXPECT_TRUE(entry().pending.empty());
    EXPECT_TRUE(entry().trakt);
    EXPECT_EQ(trackers::tracker_sync_generation(), before + 1);
    // The scripted refusal is used up, so the same command now succeeds.
    auto off = run_command("metadata_set_active", {{"id", odd}, {"active", false}});
    ASSERT_TRUE(off.ok()) << off.error();
    EXPECT_FALSE(row(odd)["is_active"].get<bool>());
}

TEST_F(ConnectionCommands, AFailedFirstPullKeepsTheConnectionOn) {
    int64_t simkl = trackers.add_connection("simkl", "simkl-at", "", false);
    // Fails one step of the pull, after the row has been saved as active. The error therefore
    // reports an unfinished sync and does not undo the switch.
    trackers.peer.script("GET", "/simkl/sync/playback", FakeReply::raw(500, "{}"));
    EXPECT_EQ(run_command("metadata_set_active", {{"id", simkl}, {"active", true}}).error(), kEnabledSyncUnfinished);
    EXPECT_TRUE(row(simkl)["is_active"].get<bool>());

    // Without a selected profile the pull cannot start: the same sentence, the row saved.
    sign_in("");
    trackers.add_connection("trakt", "t", "r", true);
    EXPECT_EQ(run_command("metadata_set_active", {{"id", simkl}, {"active", true}}).error(), kEnabledSyncUnfinished);
}

}  // namespace
}  // namespace brivanta::trackers
