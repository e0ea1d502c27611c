// Playlist creation against the fake cloud and a loopback M3U host and Xtream panel: the
// posted record, the roles and event, the id search by name, and texts without secrets.
#include <gtest/gtest.h>

#include "core/files.h"
#include "import/iptv_world.h"
#include "iptv/local_playlists.h"
#include "playlists/create.h"

namespace brivanta::playlists {
namespace {

// The two handlers make the fake account behave like a small store. A POST adds the record to the
// list under id 50, and a PUT merges the role fields into it, so that later reads of the list see
// what earlier calls wrote. Tests compare `posted` and `writes` with the exact bodies sent.
class CreatePlaylist : public testing::IptvWorld {
protected:
    std::vector<json> posted;
    std::vector<std::string> writes;
    json answer_data;  // the data the POST answers; the created record gets id 50 in the list

    Result<PlaylistRow> create(const PlaylistCreateRequest& req) {
        import::ImportTiming inline_run;
        // Runs the background body at once on the calling thread, so work handed to `spawn` is
        // over before create() returns and the tests can assert without waiting.
        inline_run.spawn = [](std::function<void()> body) { body(); };
        return create_playlist(client, req, inline_run);
    }

    CreatePlaylist() {
        cloud.on("POST", "/api/account/playlists", [this](const testing::CloudRequest& r) {
            json body = json::parse(r.body);
            // The copy is taken before the id is added, so `posted` holds just what the client
            // sent, while the account's list gets the record with its id.
            posted.push_back(body);
            body["xcapi_id"] = 50;
            cloud.edit([&](testing::FakeCloudState& st) { st.account("a@b.c")->playlists.push_back(body); });
            return testing::FakeReply::ok(answer_data);
        });
        cloud.on("PUT", "/api/account/playlists/{}/media", [this](const testing::CloudRequest& r) {
            // The path splits into api, account, playlists, id and media, which puts the id at
            // index 3.
            int64_t id = std::stoll(r.segments[3]);
            json body = json::parse(r.body);
            writes.push_back(std::to_string(id) + ":" + body.dump());
            cloud.edit([&](testing::FakeCloudState& st) {
                // The update overwrites the keys the body names and keeps the others, so a role
                // change leaves the record's name and address in place.
                for (auto& rec : st.account("a@b.c")->playlists)
                    if (rec["xcapi_id"] == id) rec.update(body);
            });
            return testing::FakeReply::ok_without_data();
        });
        set_file("/list.m3u", "#EXTM3U\n#EXTINF:-1,A\nhttp://x/a\n");
        set_panel("", R"({"user_info":{"auth":1}})");
    }
};

// The playlist that holds the role is demoted before the new one is promoted, so the account does
// not have two Primaries in between. The whole hand-over raises one event.
TEST_F(CreatePlaylist, PrimaryM3uTakesOverTheRole) {
    set_playlists(json::array({xtream_row(1, true, true)}));
    answer_data = json{{"xcapi_id", 50}};
    // The address has spaces around it and the name is blank: the stored address comes out trimmed
    // and the name falls back to "Playlist". The last flag asks for the catalogue, which changes
    // nothing for an M3U list, so the type stays generic_m3u.
    PlaylistCreateRequest req{"m3u", "  " + host.url("/list.m3u") + " ", "", "", std::string("  "), true, true};
    auto row = create(req);
    ASSERT_TRUE(row) << row.error();
    ASSERT_EQ(posted.size(), 1u);
    json want{{"is_active", true}, {"name_collection", "Playlist"}, {"password", ""}, {"play_list_type", "generic_m3u"},
              {"playlist_type", "generic_m3u"}, {"url", host.url("/list.m3u")}, {"username", ""}};
    // Comparing the full text also catches a field that is missing or was added, which checks on
    // single keys would let through.
    EXPECT_EQ(posted[0].dump(), want.dump());
    EXPECT_EQ(writes, (std::vector<std::string>{R"(1:{"enabled_as_media_source":true,"is_primary_live_tv":false})",
                                                R"(50:{"enabled_as_media_source":true,"is_primary_live_tv":true})"}));
    EXPECT_TRUE(row->is_primary_live_tv);
    EXPECT_EQ(count_events("live-primary-changed"), 1u);
}

// Taking the Primary role concerns local playlists too, yet an index that cannot be parsed must
// not block a playlist that lives in the account.
TEST_F(CreatePlaylist, ADamagedLocalIndexDoesNotStopAPrimaryAccountPlaylist) {
    set_playlists(json::array({xtream_row(1, true, true)}));
    const auto index = iptv::local_playlists_dir().value() / "index.json";
    ASSERT_TRUE(write_file(index, "not a list"));
    answer_data = json{{"xcapi_id", 50}};
    auto row = create({"m3u", host.url("/list.m3u"), "", "", std::string("News"), true, true});
    ASSERT_TRUE(row) << row.error();
    EXPECT_EQ(row->id, 50);
    EXPECT_TRUE(row->is_primary_live_tv);
    // The damaged file has to stay byte for byte as it was. Writing a fresh index over it would
    // destroy whatever could still be recovered from it.
    EXPECT_EQ(read_file(index).value(), "not a list");
}

TEST_F(CreatePlaylist, XtreamWithCatalogueFoundByName) {
    set_playlists(json::array({json{{"xcapi_id", 60}, {"name", "other"}}}));
    // With no id in the answer, the new record has to be found in the account's list by its name.
    // Playlist 60 is there so that taking the first row would give the wrong id.
    answer_data = json{{"ok", true}, {"password", "p@ss"}};
    // The login fields are empty, so user name and password come from the link's query. The stored
    // address keeps only the server part, without get.php and the credentials.
    PlaylistCreateRequest req{"xtream", host.url("/get.php?username=user&password=p@ss"), "", "", std::string("My TV"), false, true};
    auto row = create(req);
    ASSERT_TRUE(row) << row.error();
    EXPECT_EQ(posted[0]["playlist_type"], "vod");
    EXPECT_EQ(posted[0]["url"], host.url());
    EXPECT_EQ(row->id, 50);
    // A playlist that does not ask for the Primary role still gets its one role write, but no
    // other playlist is demoted and no event is raised.
    EXPECT_EQ(writes, (std::vector<std::string>{R"(50:{"enabled_as_media_source":true,"is_primary_live_tv":false})"}));
    EXPECT_EQ(count_events("live-primary-changed"), 0u);

    // No id anywhere: the quoted answer never shows the password.
    cloud.on("POST", "/api/account/playlists", [](const testing::CloudRequest&) {
        return testing::FakeReply::ok(json{{"password", "p@ss"}});
    });
    // Record 50 from the first call carries the same name and would be found again. With the list
    // emptied and a handler that stores nothing, the search has no match.
    set_playlists(json::array());
    auto missing = create(req);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().rfind("Playlist created but id missing in response: ", 0), 0u);
    EXPECT_EQ(missing.error().find("p@ss"), std::string::npos) << missing.error();
}

TEST(QuoteWithoutSecret, MasksEveryOccurrenceThenCuts) {
    const std::string bullet = "\u2022", mask = bullet + bullet + bullet;
    // With 195 bytes in front, a budget of 200 ends five bytes into whatever follows.
    const std::string long_head(195, 'a');
    struct Case {
        const char* what;
        std::string text;
        std::string secret;
        // Counted in bytes, without the ellipsis added after a cut.
        size_t budget;
        std::string want;
    };
    // Replacement is one pass from the left that never rescans its own output, so a secret made of
    // bullets does not match inside a fresh mask. In "aaa" the secret "aa" takes the first two
    // letters and leaves one. Masking comes before the cut: after 195 bytes one 3-byte bullet
    // reaches 198, a second would reach 201, so the text ends there on a whole character.
    const Case cases[] = {
        {"every occurrence", "x p@ss y p@ss", "p@ss", 200, "x " + mask + " y " + mask},
        {"a secret the mask holds", "a" + bullet + "b" + bullet, bullet, 200, "a" + mask + "b" + mask},
        {"a secret of two bullets", bullet + bullet + bullet, bullet + bullet, 200, mask + bullet},
        {"overlapping occurrences", "aaa", "aa", 200, mask + "a"},
        {"a secret the cut would split", long_head + "secret1234 tail", "secret1234", 200,
         long_head + bullet + "\u2026"},
        {"no secret: only the cut", long_head + "0123456789", "", 200, long_head + "01234\u2026"},
        {"a secret as a JSON text holds it", R"({"password":"p\"w\\x"})", "p\"w\\x", 200,
         R"({"password":")" + mask + R"("})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(quote_without_secret(c.text, c.secret, c.budget), c.want);
    }
}

TEST_F(CreatePlaylist, InputRefusedBeforeAnyRequest) {
    // Drops requests made during the fixture's setup, so the zero at the end counts only what
    // create() sent.
    cloud.clear_requests();
    EXPECT_EQ(create({"m3u", "   "}).error(), "URL is empty");
    // Both the type and the address are bad here, and the type is reported, so it is checked
    // first. "vod" is a type the account stores, not a word a caller may pass.
    EXPECT_EQ(create({"vod", "   "}).error(), "Unsupported playlist_type 'vod' (use xc_api or generic_m3u)");
    EXPECT_EQ(cloud.requests().size(), 0u);
}

// A panel link typed with "user:password@" before the host keeps the credentials out of the
// stored address. A setup that fails after the account stored the playlist says so, and
// adding the same playlist again takes that record up instead of posting a second copy.
TEST_F(CreatePlaylist, CredentialsBeforeTheHostAndAnAddRetriedAfterAFailedSetupKeepOneRecord) {
    set_playlists(json::array());
    answer_data = json{{"xcapi_id", 50}};
    // The password itself contains an "@", so the host starts after the last one. Splitting at the
    // first would leave "ss@" in the stored address.
    std::string typed = "http://user:p@ss@" + host.url().substr(std::string("http://").size());
    // Fails the role write of the first attempt, after the POST has already stored the record. The
    // retry reaches the fixture's own handler again.
    cloud.script("PUT", "/api/account/playlists/{}/media", testing::FakeReply::raw(500, "down"));
    PlaylistCreateRequest req{"xtream", typed, "user", "p@ss", std::string("Panel"), false, false};
    auto first = create(req);
    ASSERT_FALSE(first);
    EXPECT_TRUE(first.error().starts_with("Playlist \"Panel\" (id=50) was saved to the account, but its setup did not finish: "))
        << first.error();
    EXPECT_EQ(first.error().find("p@ss"), std::string::npos);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]["url"], host.url());

    auto second = create(req);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->id, 50);
    EXPECT_EQ(posted.size(), 1u);
    // The retry must also finish the setup that failed, not just return the record it found.
    EXPECT_EQ(writes.back(), R"(50:{"enabled_as_media_source":true,"is_primary_live_tv":false})");
}

}  // namespace
}  // namespace brivanta::playlists
