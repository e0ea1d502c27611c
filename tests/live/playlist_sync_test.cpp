// The live organisation: the account record read leniently, origins and keys, the two forms,
// and push, pull and projection against the fake cloud with Xtream and M3U Primaries.
#include <gtest/gtest.h>

#include "dispatch/dispatcher.h"
#include "fakes/captured_reply.h"
#include "iptv/cache.h"
#include "import/iptv_world.h"
#include "live/playlist_sync.h"
#include "store/vault.h"

namespace brivanta::live {
namespace {

TEST(LiveOrgRecords, AccountRecordReadLeniently) {
    // A JSON null reads as an account with no entries, while any other value that isn't an array,
    // such as the object below, gives no result at all. The commands depend on the difference:
    // pull answers "absent" for the first and "unknown" for the second.
    EXPECT_EQ(read_account_org_entries(nullptr)->size(), 0u);
    EXPECT_FALSE(read_account_org_entries(json::object()));
    // The two bare elements 1 and "x" are dropped because an entry must be an object, so one entry
    // is left of three. Within its categories " 3 " is trimmed, the number 4 becomes text, and the
    // blank and the boolean are skipped.
    auto entries = read_account_org_entries(json::parse(R"([1, "x",
        {"playlistUrl":" http://a/ ","profileId":" p1 ","categories":[" 3 ",4,"",true],
         "channels":[{"category":5,"channelId":" 9 "},{"channelId":10},{"category":"5"}," 11 ",2],
         "hideCategories":"no","hideChannels":[]}])"));
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    const auto& e = (*entries)[0];
    // The URL keeps its spaces although the profile id beside it is trimmed: the stored spelling
    // is kept as the entry's key, and trimming is left to the origin comparison.
    EXPECT_EQ(e.playlist_url, " http://a/ ");
    EXPECT_EQ(e.profile_id, "p1");
    EXPECT_EQ(e.lists.categories, (std::vector<std::string>{"3", "4"}));
    // Channels come as objects or as plain strings. One without a category gets an empty one, as
    // "10" and "11" do, and an object without channelId is dropped. The bare number 2 is dropped
    // too, unlike the number 4 among the categories.
    EXPECT_EQ(e.lists.channels, (std::vector<LiveOrgChannelDto>{{"5", "9"}, {"", "10"}, {"", "11"}}));
    // A list of the wrong type, here the text "no", reads as empty and does not spoil the rest of
    // the entry.
    EXPECT_TRUE(e.lists.hide_categories.empty());
}

TEST(LiveOrgRecords, OriginsAndKeys) {
    struct Case {
        std::string url, origin;
    };
    const Case cases[] = {
        {"http://Panel.Example:8080/", "http://panel.example:8080"},
        {"http://panel.example:8080/get.php?x", "http://panel.example:8080"},
        {"https://h:443", "https://h"},
        {"http://h:80/", "http://h"},
        {"HTTP://h:80", "HTTP://h:80"},
        {"h.example/path", "http://h.example"},
        {"http://h:", "http://h:"},
        {"  http://h///  ", "http://h"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_playlist_origin(c.url), c.origin) << c.url;
    std::vector<AccountOrgEntry> entries(2);
    entries[0].playlist_url = "http://other/";
    entries[1].playlist_url = "HTTP://panel:80/Path";
    EXPECT_EQ(account_playlist_key("http://panel:80", entries), "http://panel:80/");
    entries[1].playlist_url = "http://PANEL/Path";
    // Now the origins agree, since the host is lowercased and port 80 dropped on both sides, and
    // the stored URL is returned unchanged, capitals and path included.
    EXPECT_EQ(account_playlist_key("http://panel:80", entries), "http://PANEL/Path");
    EXPECT_EQ(account_playlist_key(" http://x/ ", {}), "http://x/");
}

TEST(LiveOrgRecords, ChannelIdsBetweenTheForms) {
    EXPECT_EQ(live_org_channel_id(12, "345", false), "live:12:345");
    // An id that already carries a "live:" prefix passes through, even when it names another
    // playlist than the one given.
    EXPECT_EQ(live_org_channel_id(12, "live:9:1", false), "live:9:1");
    EXPECT_EQ(live_org_channel_id(12, "5", true), "live:m3u:5");
    // The group "News" appears under two category ids, 3 and 99. The name resolves to the first
    // one seen, while both ids keep their name, as the last checks of this test show.
    CategoryIndex index = build_category_index([] {
        std::vector<iptv::LiveChannelDto> c(3);
        c[0].id = "live:12:345", c[0].group = "News", c[0].category_id = "3";
        c[1].id = "abc", c[1].group = "Sport", c[1].category_id = "4";
        c[2].id = "live:12:7", c[2].group = "News", c[2].category_id = "99";
        return c;
    }());
    auto projected = project_org_channels({"live:12:345", "abc"}, index);
    ASSERT_TRUE(projected);
    // Each channel takes its category from the index and loses the "live:12:" prefix; "abc" has
    // none and goes over as it stands.
    EXPECT_EQ(*projected, (std::vector<LiveOrgChannelDto>{{"3", "345"}, {"4", "abc"}}));
    // One id that the index doesn't hold makes the whole projection fail here. Leaving such
    // entries out is done by the projecting command, not by this function.
    EXPECT_FALSE(project_org_channels({"live:12:999"}, index));
    EXPECT_FALSE(project_org_channels({""}, index));
    EXPECT_EQ(resolve_org_category("News", index), "3");
    EXPECT_EQ(resolve_org_category("3", index), "3");
    // Names are compared exactly: a leading space is enough for no match, although the account
    // reader trims the ids it reads.
    EXPECT_FALSE(resolve_org_category(" News", index));
    EXPECT_EQ(index.names_by_id.at("99"), "News");
}

TEST(LiveOrgRecords, PostedBodyHasSortedKeysAndTheTime) {
    AccountOrgLists lists;
    lists.categories = {"3"};
    lists.channels = {{"3", "345"}};
    // The body is compared as text, so key order, the lack of spaces and the empty lists written
    // as [] all count. The time is given in milliseconds: 1714593600123 ends in .123Z.
    EXPECT_EQ(live_org_sync_body(lists, "http://h/", 1714593600123),
              R"({"categories":["3"],"channels":[{"category":"3","channelId":"345"}],"hideCategories":[],)"
              R"("hideChannels":[],"playlistUrl":"http://h/","updatedAt":"2024-05-01T20:00:00.123Z"})");
}

// Runs the real commands against a fake account that remembers. GET hands out sync_reply and POST
// appends the body to it, so a pull after a push reads back what was pushed. Tests stage other
// account states by replacing sync_reply.
class LiveOrgCommands : public testing::IptvWorld {
protected:
    // Guards sync_reply and posted, which the cloud's handlers use while a command is running.
    std::mutex sync_mutex;
    // The account starts with null data, which a pull reports as "absent".
    testing::FakeReply sync_reply = testing::FakeReply::ok(nullptr);
    // The bodies as the commands sent them, recorded before the handler adds a profile id.
    std::vector<json> posted;

    LiveOrgCommands() {
        // The commands take their cloud client from the dispatcher's shared state, so it has to be
        // there before a test makes its first call.
        dispatch::shared_state().put(std::const_pointer_cast<cloud::CloudClient>(client));
        cloud.on("GET", "/api/account/playlists/sync", [this](const testing::CloudRequest&) {
            std::lock_guard<std::mutex> g(sync_mutex);
            return sync_reply;
        });
        cloud.on("POST", "/api/account/playlists/sync", [this](const testing::CloudRequest& req) {
            std::lock_guard<std::mutex> g(sync_mutex);
            json body = json::parse(req.body);
            posted.push_back(body);
            // Only a 200 reply is parsed, because a staged failure may have a blank body that
            // json::parse would throw on. Null or object data is replaced by a fresh array so that
            // push_back below has something to append to.
            json stored = sync_reply.status == 200 ? json::parse(sync_reply.body)["data"] : json();
            if (!stored.is_array()) stored = json::array();
            // The stored copy gets the profile id that pull looks for. It is set after the body
            // was recorded, so a test can still check that the command itself sent none.
            body["profileId"] = "p1";
            stored.push_back(body);
            sync_reply = testing::FakeReply::ok(stored);
            return testing::FakeReply::ok_without_data();
        });
    }
    std::shared_ptr<testing::CapturedReply> call(const std::string& name, json args) {
        auto reply = std::make_shared<testing::CapturedReply>();
        // The handler answers through the reply object and not through a return value, hence the
        // wait. The caller finds either value or error set afterwards.
        EXPECT_TRUE(dispatch::invoke_handler({name, std::move(args), "main", reply}));
        EXPECT_TRUE(reply->wait_for(std::chrono::seconds(30)));
        return reply;
    }
    // For commands that should succeed. An error is recorded with its text and a null JSON is
    // returned, so later lookups in the result fail as comparisons and don't stop the run.
    ordered_json answer(const std::string& name, json args = json::object()) {
        auto reply = call(name, std::move(args));
        EXPECT_TRUE(reply->value) << name << ": " << reply->error.value_or("");
        return reply->value.value_or(ordered_json());
    }
    // Categories are matched against the cached channel list, so this gives playlist 7 the pairs
    // News/3 and Sport/4. It returns void because ASSERT_TRUE needs that.
    void cache_xtream_channels() {
        std::vector<iptv::LiveChannelDto> c(2);
        c[0].id = "live:7:11", c[0].group = "News", c[0].category_id = "3";
        c[1].id = "live:7:12", c[1].group = "Sport", c[1].category_id = "4";
        ASSERT_TRUE(iptv::save_live_channels(7, c).ok());
    }
};

TEST_F(LiveOrgCommands, XtreamFavouritesRoundTripThroughTheAccount) {
    set_playlists(json::array({xtream_row(7, true, false)}));
    cache_xtream_channels();
    EXPECT_EQ(answer("playlists_pull_live_org")["state"], "absent");
    // The lists may name a category by name or by id. The answer carries both forms: ids for the
    // account, so News becomes 3, and names and full channel ids for the device, so 4 becomes
    // Sport.
    auto projected = answer("playlists_project_live_org",
                            {{"org", {{"favoriteCategories", {"News"}}, {"hiddenCategories", {"4"}},
                                      {"favoriteChannelIds", {"live:7:12"}}}}});
    EXPECT_EQ(projected["state"], "known");
    EXPECT_EQ(projected["categories"], ordered_json({"3"}));
    EXPECT_EQ(projected["channels"], ordered_json::parse(R"([{"category":"4","channelId":"12"}])"));
    EXPECT_EQ(projected["hiddenCategories"], ordered_json({"Sport"}));
    EXPECT_EQ(projected["favoriteChannelIds"], ordered_json({"live:7:12"}));

    // Only the account form is pushed; the device form in the same answer is left behind. The dump
    // and parse turn ordered_json into the json that the arguments are made of.
    ordered_json push = {{"playlistUrl", projected["playlistUrl"]}, {"categories", projected["categories"]},
                         {"channels", projected["channels"]}, {"hideCategories", projected["hideCategories"]},
                         {"hideChannels", projected["hideChannels"]}};
    EXPECT_EQ(answer("playlists_push_live_org", {{"org", json::parse(push.dump())}}), ordered_json(nullptr));
    ASSERT_EQ(posted.size(), 1u);
    // The account held no entry for this origin, so the key is the playlist's own URL with a
    // closing slash.
    EXPECT_EQ(posted[0]["playlistUrl"], host.url() + "/");
    EXPECT_FALSE(posted[0].contains("profileId"));

    auto pulled = answer("playlists_pull_live_org");
    EXPECT_EQ(pulled["state"], "known");
    EXPECT_EQ(pulled["favoriteCategories"], ordered_json({"News"}));
    EXPECT_EQ(pulled["hiddenCategories"], ordered_json({"Sport"}));
    EXPECT_EQ(pulled["favoriteChannelIds"], ordered_json({"live:7:12"}));

    // Both refusals come before anything is written, which the unchanged count of posted bodies
    // confirms: category 77 isn't in the cached list, and the second URL has another origin than
    // the Primary playlist.
    auto unknown = call("playlists_push_live_org", {{"org", {{"categories", {"77"}}}}});
    EXPECT_EQ(unknown->error, "Could not match playlist categories, so the account list was left unchanged.");
    auto other = call("playlists_push_live_org", {{"org", {{"playlistUrl", "http://elsewhere:1"}}}});
    EXPECT_EQ(other->error, "Favorites for this playlist stay on this device.");
    EXPECT_EQ(posted.size(), 1u);
}

TEST_F(LiveOrgCommands, EntriesThePlaylistNoLongerHoldsAreLeftOutAndTheRestReachesTheAccount) {
    set_playlists(json::array({xtream_row(7, true, false)}));
    // The provider dropped channel 99 and the group "Gone": they are no longer in the list.
    cache_xtream_channels();
    auto projected = answer("playlists_project_live_org",
                            {{"org", {{"favoriteCategories", {"Gone", "News"}},
                                      {"favoriteChannelIds", {"live:7:99", "live:7:12"}},
                                      {"hiddenChannelIds", {"live:7:99"}}}}});
    EXPECT_EQ(projected["categories"], ordered_json({"3"}));
    EXPECT_EQ(projected["channels"], ordered_json::parse(R"([{"category":"4","channelId":"12"}])"));
    EXPECT_EQ(projected["hideChannels"], ordered_json::array());
    EXPECT_EQ(projected["favoriteChannelIds"], ordered_json({"live:7:12"}));
    // The left out entries are listed in device form under the device's list names, and lists that
    // lost nothing appear as empty arrays. Channel 99 shows up twice because it was both a
    // favourite and hidden.
    EXPECT_EQ(projected["leftOut"], ordered_json::parse(R"({"favoriteCategories":["Gone"],"hiddenCategories":[],)"
                                                          R"("favoriteChannelIds":["live:7:99"],"hiddenChannelIds":["live:7:99"]})"));
    ordered_json push = {{"playlistUrl", projected["playlistUrl"]}, {"categories", projected["categories"]},
                         {"channels", projected["channels"]}, {"hideCategories", projected["hideCategories"]},
                         {"hideChannels", projected["hideChannels"]}};
    EXPECT_EQ(answer("playlists_push_live_org", {{"org", json::parse(push.dump())}}), ordered_json(nullptr));
    EXPECT_EQ(answer("playlists_pull_live_org")["favoriteChannelIds"], ordered_json({"live:7:12"}));

    // Everything matched: the answer names nothing left out.
    EXPECT_FALSE(answer("playlists_project_live_org", {{"org", {{"favoriteChannelIds", {"live:7:11"}}}}}).contains("leftOut"));
}

TEST_F(LiveOrgCommands, NothingIsLeftOutWhileThePlaylistHasNoChannelList) {
    // No channel list cached yet: nothing can be matched, so a projection that left every
    // channel out would empty the account's lists; it fails instead.
    set_playlists(json::array({m3u_row(8, "/list.m3u", true, false)}));
    EXPECT_EQ(call("playlists_project_live_org", {{"org", {{"favoriteChannelIds", {"live:m3u:0"}}}}})->error,
              "Could not match playlist categories, so the account list was left unchanged.");
    EXPECT_EQ(call("playlists_project_live_org", {{"org", {{"hiddenCategories", {"News"}}}}})->error,
              "Could not match playlist categories, so the account list was left unchanged.");
    // With empty lists there is nothing to match, so an M3U playlist projects without a channel
    // list. An Xtream playlist refuses the same call.
    EXPECT_EQ(answer("playlists_project_live_org", {{"org", json::object()}})["state"], "known");
}

TEST_F(LiveOrgCommands, M3uChannelsReadBackInTheirOwnForm) {
    set_playlists(json::array({m3u_row(8, "/list.m3u", true, false)}));
    std::vector<iptv::LiveChannelDto> c(1);
    // For M3U the group name serves as the category id too, so the account form below has "News"
    // where Xtream has a number.
    c[0].id = "live:m3u:0", c[0].group = "News", c[0].category_id = "News";
    ASSERT_TRUE(iptv::save_live_channels(8, c).ok());
    auto projected = answer("playlists_project_live_org", {{"org", {{"favoriteChannelIds", {"live:m3u:0"}}}}});
    EXPECT_EQ(projected["channels"], ordered_json::parse(R"([{"category":"News","channelId":"0"}])"));
    EXPECT_EQ(projected["favoriteChannelIds"], ordered_json({"live:m3u:0"}));
    // Any organisation goes to the account for a generic M3U list.
    EXPECT_EQ(answer("playlists_push_live_org", {{"org", {{"categories", {""}}, {"channels", projected["channels"]}}}}),
              ordered_json(nullptr));
    auto pulled = answer("playlists_pull_live_org");
    EXPECT_EQ(pulled["state"], "known");
    // The account holds the bare "0"; the pull adds the "live:m3u:" prefix because the Primary is
    // an M3U list.
    EXPECT_EQ(pulled["favoriteChannelIds"], ordered_json({"live:m3u:0"}));
}

TEST_F(LiveOrgCommands, FailingAnswerWithABlankBodyIsNoEmptyAccount) {
    set_playlists(json::array({xtream_row(7, true, false)}));
    cache_xtream_channels();
    {
        // The inner block releases the lock before the command runs. The GET handler takes the
        // same mutex, so holding it on would block the answer that the call is waiting for.
        std::lock_guard<std::mutex> g(sync_mutex);
        sync_reply = testing::FakeReply::raw(503, "");
    }
    EXPECT_EQ(answer("playlists_pull_live_org")["state"], "unavailable");
    // A push reads the account before it writes. When that read fails it stops with the status,
    // since going on would treat unknown contents as empty.
    auto push = call("playlists_push_live_org", {{"org", {{"categories", {"3"}}}}});
    EXPECT_TRUE(push->error && push->error->starts_with("HTTP 503")) << push->error.value_or("<ok>");
    EXPECT_TRUE(posted.empty());
    {
        std::lock_guard<std::mutex> g(sync_mutex);
        sync_reply = testing::FakeReply::raw(404, "");
    }
    // A 404 counts as no record, even with the same blank body that makes a 503 "unavailable".
    EXPECT_EQ(answer("playlists_pull_live_org")["state"], "absent");
    {
        std::lock_guard<std::mutex> g(sync_mutex);
        sync_reply = testing::FakeReply::ok(json::object());
    }
    EXPECT_EQ(answer("playlists_pull_live_org")["state"], "unknown");
    // Data that isn't an array is not overwritten, not even by a push with empty lists.
    EXPECT_EQ(call("playlists_push_live_org", {{"org", json::object()}})->error,
              "The account list uses a different format, so it was left unchanged.");
}

TEST_F(LiveOrgCommands, PullChoosesTheProfilesOwnOrganisation) {
    set_playlists(json::array({xtream_row(7, true, false)}));
    cache_xtream_channels();
    {
        std::lock_guard<std::mutex> g(sync_mutex);
        // All three entries share the playlist's origin, as the "/x" path doesn't count. The one
        // with profile "p1" wins although it is last, ahead of the blank profile and the foreign
        // one.
        sync_reply = testing::FakeReply::ok(json::array(
            {json{{"playlistUrl", host.url()}, {"profileId", ""}, {"categories", {"4"}}},
             json{{"playlistUrl", host.url() + "/x"}, {"profileId", "other"}, {"categories", {"3"}}},
             json{{"playlistUrl", host.url()}, {"profileId", "p1"}, {"hideChannels", {"live:7:11"}}}}));
    }
    auto pulled = answer("playlists_pull_live_org");
    EXPECT_EQ(pulled["state"], "known");
    EXPECT_EQ(pulled["playlistUrl"], host.url());
    EXPECT_EQ(pulled["hiddenChannelIds"], ordered_json({"live:7:11"}));
    // The chosen entry stands alone: categories 4 and 3 of the other two are not merged in.
    EXPECT_EQ(pulled["categories"], ordered_json::array());
}

TEST_F(LiveOrgCommands, XtreamWithoutCategoriesRefusesEvenEmptyLists) {
    set_playlists(json::array({xtream_row(7, true, false)}));
    // No channels are cached here, so the playlist has no categories to check against, and for
    // Xtream that is reason enough to refuse.
    EXPECT_EQ(call("playlists_push_live_org", {{"org", json::object()}})->error,
              "Could not match playlist categories, so the account list was left unchanged.");
    EXPECT_EQ(call("playlists_project_live_org", {{"org", json::object()}})->error,
              "Could not match playlist categories, so the account list was left unchanged.");
    // The account data is null, which would read as "absent" with a channel list cached; without
    // categories the pull can't tell and says "unavailable".
    EXPECT_EQ(answer("playlists_pull_live_org")["state"], "unavailable");
    // The arguments are decoded before the playlist is looked at, so the missing field is reported
    // in place of the category refusal.
    EXPECT_TRUE(call("playlists_push_live_org", {{"org", {{"channels", {{{"category", "3"}}}}}}})->error->find(
                    "missing field `channelId`") != std::string::npos);
}

TEST_F(LiveOrgCommands, ExpiredTokenIsRenewedOnce) {
    set_playlists(json::array({xtream_row(7, true, false)}));
    cache_xtream_channels();
    // The session is loaded before the token is revoked, to have the old token for the comparison
    // at the end.
    auto session = store::load_session();
    ASSERT_TRUE(session.ok());
    cloud.revoke_access(session->access_token.value_or(""));
    EXPECT_EQ(answer("playlists_push_live_org", {{"org", {{"categories", {"3"}}}}}), ordered_json(nullptr));
    // The renewal stays invisible to the caller, and the body reaches the account once, not once
    // per attempt.
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_NE(store::load_session()->access_token, session->access_token);
}

}  // namespace
}  // namespace brivanta::live
