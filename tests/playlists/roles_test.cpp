// Playlist roles against the fake cloud: the role writes each case sends, the limit of two
// Media Sources, the "live-primary-changed" event, device-local roles, and deletion.
#include <gtest/gtest.h>

#include "core/files.h"
#include "dispatch/dispatcher.h"
#include "fakes/captured_reply.h"
#include "import/iptv_world.h"
#include "playlists/local_index.h"
#include "playlists/roles.h"

namespace brivanta::playlists {
namespace {

// Runs the role and delete commands through the dispatcher and checks the reply, the PUT bodies
// that reached the fake cloud, and the local index on disk. The handlers registered in the
// constructor change the fake account's records, so a later call in the same test sees what an
// earlier one wrote. `writes` grows over a whole test, so a test with several parts clears it
// where old entries would count. In the account rows the first flag after the id is Primary Live
// and the second is Media Source.
class PlaylistRoles : public testing::IptvWorld {
protected:
    std::vector<std::string> writes;  // "id:body" of every role write, in order

    PlaylistRoles() {
        // Commands started through the dispatcher find their cloud client in the shared state, so
        // it is put there before a test makes its first call.
        dispatch::shared_state().put(std::const_pointer_cast<cloud::CloudClient>(client));
        // The role write changes the stored record as the service would.
        cloud.on("PUT", "/api/account/playlists/{}/media", [this](const testing::CloudRequest& r) {
            // The path splits into api, account, playlists and the id, so segment 3 of
            // "/api/account/playlists/2/media" is "2".
            int64_t id = std::stoll(r.segments[3]);
            json body = json::parse(r.body);
            writes.push_back(std::to_string(id) + ":" + body.dump());
            cloud.edit([&](testing::FakeCloudState& st) {
                // `update` overwrites the keys named in the body and keeps the others, so a
                // record's id and name survive a role write.
                for (auto& rec : st.account("a@b.c")->playlists)
                    if (rec["xcapi_id"] == id) rec.update(body);
            });
            return testing::FakeReply::ok_without_data();
        });
        cloud.on("DELETE", "/api/account/playlists/{}", [this](const testing::CloudRequest& r) {
            int64_t id = std::stoll(r.segments[3]);
            cloud.edit([&](testing::FakeCloudState& st) {
                auto& list = st.account("a@b.c")->playlists;
                for (size_t i = 0; i < list.size(); ++i)
                    if (list[i]["xcapi_id"] == id) list.erase(i);
            });
            return testing::FakeReply::ok_without_data();
        });
    }
    // Runs one command to its end and hands back the reply, which carries a `value` or an `error`.
    // The checks are EXPECT because gtest's ASSERT cannot be used in a function that returns a
    // value, so callers test `value` themselves before they read it.
    std::shared_ptr<testing::CapturedReply> call(const std::string& name, json args) {
        auto reply = std::make_shared<testing::CapturedReply>();
        EXPECT_TRUE(dispatch::invoke_handler({name, std::move(args), "main", reply}));
        EXPECT_TRUE(reply->wait_for(std::chrono::seconds(30)));
        return reply;
    }
    std::vector<json> primary_events() const {
        std::vector<json> out;
        for (const auto& e : events.events())
            if (e.name == "live-primary-changed") out.push_back(e.payload);
        return out;
    }
    // Takes the JSON from the same function the code under test uses, so the expectations fix
    // which playlist gets which flags and in what order, not how the keys are spelled.
    static std::string body(bool primary, bool source) { return playlist_roles_body(primary, source).dump(); }
};

TEST_F(PlaylistRoles, InvalidIdSendsNothing) {
    // Drops requests sent before this point, so that the count of 0 below speaks for this call
    // alone.
    cloud.clear_requests();
    EXPECT_EQ(call("playlists_set_roles", {{"request", {{"id", 0}}}})->error, "Invalid playlist id");
    EXPECT_EQ(cloud.requests().size(), 0u);
}

TEST_F(PlaylistRoles, PromotionDemotesSecondaryAndOldPrimary) {
    set_playlists(json::array({xtream_row(1, true, true), xtream_row(2, false, true), xtream_row(3, false, false)}));
    auto reply = call("playlists_set_roles", {{"request", {{"id", 3}, {"isPrimaryLiveTv", true}}}});
    ASSERT_TRUE(reply->value) << reply->error.value_or("");
    // The secondary goes first, then the old Primary loses that role but stays a source, and the
    // promotion comes last. The Media Sources thus go from {1, 2} to {1}, stay {1}, and end as {1,
    // 3}: no step has three sources or two Primaries.
    EXPECT_EQ(writes, (std::vector<std::string>{"2:" + body(false, false), "1:" + body(false, true), "3:" + body(true, true)}));
    EXPECT_EQ((*reply->value)[0]["id"], 3);
    ASSERT_EQ(primary_events().size(), 1u);
    EXPECT_EQ(primary_events()[0].dump(), R"({"playlistId":3,"reason":"primary"})");
}

TEST_F(PlaylistRoles, AccountRolesChangeOverADamagedLocalIndexWhichOnlyRefusesItsOwnChanges) {
    set_playlists(json::array({xtream_row(1, true, true), xtream_row(3, false, false)}));
    const auto index = iptv::local_playlists_dir().value() / "index.json";
    // An array cut off inside its first row, so no row can be read from it.
    const std::string damaged = "[{\"id\":-1";
    ASSERT_TRUE(write_file(index, damaged));
    auto reply = call("playlists_set_roles", {{"request", {{"id", 3}, {"isPrimaryLiveTv", true}}}});
    ASSERT_TRUE(reply->value) << reply->error.value_or("");
    EXPECT_EQ(writes, (std::vector<std::string>{"1:" + body(false, true), "3:" + body(true, true)}));
    // The two account rows alone: the unreadable index adds none and does not fail the command.
    EXPECT_EQ(reply->value->size(), 2u);
    EXPECT_EQ(call("playlists_set_roles", {{"request", {{"id", -1}, {"enabledAsMediaSource", true}}}})->error,
              "Local playlist index is damaged");
    // The bytes must be as they were. A refused change that rewrote the file would destroy what
    // might still be recovered from it.
    EXPECT_EQ(read_file(index).value(), damaged);
}

TEST_F(PlaylistRoles, RuleChecksFailBeforeAnyWrite) {
    struct Case {
        json request;
        std::string error;
    };
    // Both sources are Primary, so promoting 3 finds no plain secondary it could demote by itself,
    // unlike in the promotion test above. That is what brings out the "Already 2 Media Sources"
    // error.
    json p1 = xtream_row(1, true, true), p2 = xtream_row(2, true, true);
    set_playlists(json::array({p1, p2, xtream_row(3, false, false)}));
    // Negative ids are looked up in the local index and positive ones in the account, hence the
    // two wordings of "not found".
    const Case cases[] = {
        {{{"id", 1}, {"enabledAsMediaSource", false}}, "Cannot disable Media Source on Primary Live — set another Primary first"},
        {{{"id", 3}, {"isPrimaryLiveTv", true}}, "Already 2 Media Sources — pick replaceMediaSourceId or demote another"},
        {{{"id", 9}}, "Playlist id=9 not found"},
        {{{"id", -4}}, "Local playlist id=-4 not found"},
    };
    for (const Case& c : cases) EXPECT_EQ(call("playlists_set_roles", {{"request", c.request}})->error, c.error);
    EXPECT_TRUE(writes.empty());
}

TEST_F(PlaylistRoles, SecondaryReplacesOtherSecondaryAndLocalRowsAreActivated) {
    set_playlists(json::array({xtream_row(1, true, true), xtream_row(2, false, true)}));
    // The fields are id, name, entry count, dropped count, active, Media Source and Primary Live.
    // This row starts with all three flags off.
    ASSERT_TRUE(save_local_playlist_index({{-1, "L", 1, 0, false, false, false}}));
    auto reply = call("playlists_set_roles", {{"request", {{"id", -1}, {"enabledAsMediaSource", true}}}});
    ASSERT_TRUE(reply->value) << reply->error.value_or("");
    // The local playlist's own change goes to the index file, so the one PUT is the demotion of 2.
    EXPECT_EQ(writes, (std::vector<std::string>{"2:" + body(false, false)}));
    auto rows = read_local_index().value();
    EXPECT_TRUE(rows[0].is_active);
    EXPECT_TRUE(rows[0].enabled_as_media_source);
    EXPECT_TRUE(primary_events().empty());

    // A local Primary with two Media Sources in place needs a replacement.
    set_playlists(json::array({xtream_row(1, true, true), xtream_row(2, false, true)}));
    // The first part turned 2 off in the fake account, so both places are set up again: two
    // account sources, and a local row without a role.
    ASSERT_TRUE(save_local_playlist_index({{-1, "L", 1, 0, true, false, false}}));
    writes.clear();
    EXPECT_EQ(call("playlists_set_roles", {{"request", {{"id", -1}, {"isPrimaryLiveTv", true}}}})->error,
              "Disable a Media Source first");
    auto done = call("playlists_set_roles", {{"request", {{"id", -1}, {"isPrimaryLiveTv", true}, {"replaceMediaSourceId", 2}}}});
    ASSERT_TRUE(done->value) << done->error.value_or("");
    // With 2 named as the replacement, 2 loses its source role and 1 then gives up Primary but
    // stays a source. The promotion of -1 itself sends no PUT.
    EXPECT_EQ(writes, (std::vector<std::string>{"2:" + body(false, false), "1:" + body(false, true)}));
    EXPECT_TRUE(read_local_index().value()[0].is_primary_live_tv);
    // Counts the whole test: the secondary change and the refused promotion have raised no event.
    ASSERT_EQ(primary_events().size(), 1u);
    EXPECT_EQ(primary_events()[0]["playlistId"], -1);
}

TEST_F(PlaylistRoles, FailedWriteQuotesStatusAndBody) {
    set_playlists(json::array({xtream_row(1, false, false)}));
    cloud.script("PUT", "/api/account/playlists/1/media", testing::FakeReply::raw(500, std::string(300, 'e')));
    auto reply = call("playlists_set_roles", {{"request", {{"id", 1}, {"enabledAsMediaSource", true}}}});
    // The body is 300 characters long; the message quotes 240 of them and marks the cut with an
    // ellipsis.
    EXPECT_EQ(reply->error, "HTTP 500 Internal Server Error: " + std::string(240, 'e') + "\u2026");
}

TEST_F(PlaylistRoles, ExpiredTokenIsRenewedOnce) {
    set_playlists(json::array({xtream_row(1, false, false)}));
    // The scripted refusal answers one request. The repeat after the renewal falls through to the
    // fixture's DELETE handler, which removes the record.
    cloud.script("DELETE", "/api/account/playlists/1", testing::FakeReply::refused(401, "Invalid access token"));
    auto reply = call("playlists_delete", {{"id", 1}});
    ASSERT_TRUE(reply->value) << reply->error.value_or("");
    // One refused attempt and one repeat. The empty list checked next shows that the second one
    // got through.
    EXPECT_EQ(cloud.count("DELETE", "/api/account/playlists/{}"), 2u);
    EXPECT_EQ(cloud.edit([](testing::FakeCloudState& st) { return st.account("a@b.c")->playlists.size(); }), 0u);
    EXPECT_EQ(call("playlists_delete", {{"id", 0}})->error, "Invalid playlist id");
}

TEST_F(PlaylistRoles, MediaSourceLimitAfterAnAddition) {
    // Two account Media Sources and a new local Primary one: only the secondary goes.
    set_playlists(json::array({xtream_row(1, true, true), xtream_row(2, false, true)}));
    ASSERT_TRUE(save_local_playlist_index({{-1, "L", 1, 0, true, true, true}}));
    // The second argument is the playlist just added, which has to keep its role. Sources 1, 2 and
    // -1 make three, and 2 is the one that is not Primary.
    ASSERT_TRUE(enforce_media_source_limit(*client, -1));
    EXPECT_EQ(writes, (std::vector<std::string>{"2:" + body(false, false)}));

    // Three local Media Sources: the first in the index goes first.
    set_playlists(json::array());
    writes.clear();
    ASSERT_TRUE(save_local_playlist_index(
        {{-1, "A", 1, 0, true, true, false}, {-2, "B", 1, 0, true, true, false}, {-3, "C", 1, 0, true, true, false}}));
    ASSERT_TRUE(enforce_media_source_limit(*client, -3));
    auto rows = read_local_index().value();
    EXPECT_FALSE(rows[0].enabled_as_media_source);
    EXPECT_TRUE(rows[1].enabled_as_media_source);
    EXPECT_TRUE(rows[2].enabled_as_media_source);

    // The kept account playlist stays even when it stands last.
    set_playlists(json::array({xtream_row(1, false, true), xtream_row(2, false, true), xtream_row(3, false, true)}));
    // Clears the local rows, since -2 and -3 are still sources from the part before and would
    // count towards the limit.
    ASSERT_TRUE(save_local_playlist_index({}));
    ASSERT_TRUE(enforce_media_source_limit(*client, 3));
    // Between the two that may go, 1 and 2, the later one in the account's list loses its role.
    EXPECT_EQ(writes, (std::vector<std::string>{"2:" + body(false, false)}));
}

}  // namespace
}  // namespace brivanta::playlists
