// Catalogue sync for local, M3U and Xtream playlists, and the on-demand posters from a
// loopback TMDB.
#include <gtest/gtest.h>

#include "cloud/endpoints.h"
#include "fakes/fake_tmdb.h"
#include "iptv/catalog.h"
#include "import/iptv_world.h"
#include "playlists/catalog_sync.h"
#include "playlists/local_index.h"
#include "playlists/vod_posters.h"

namespace brivanta::playlists {
namespace {

// Calls the catalogue sync and the poster lookup directly, with the fixture's client and not
// through the dispatcher. A sync first finds the playlist by its id, in the local index if it is
// negative and in the account list otherwise, then reads its source and returns the fresh row. The
// poster tests need more set-up, as their lookups have to be led to the loopback server before the
// first call.
class CatalogSync : public testing::IptvWorld {};

TEST_F(CatalogSync, LocalAndMissing) {
    // Primary but not a Media Source. A local playlist is synced all the same, whereas an account
    // playlist without that role is refused in the next test.
    ASSERT_TRUE(save_local_playlist_index({{-2, "Mine", 1, 0, true, false, true}}));
    ASSERT_TRUE(write_file(iptv::local_playlist_file_path(-2).value(), "#EXTM3U\n#EXTINF:-1,A\nhttp://x/a\n"));
    auto row = sync_playlist_catalog(*client, -2);
    ASSERT_TRUE(row) << row.error();
    EXPECT_EQ(row_to_json(*row).dump(), R"({"id":-2,"name":"Mine","playlistType":"m3u_local","isActive":true,)"
                                        R"("enabledAsMediaSource":false,"isPrimaryLiveTv":true,"catalogCached":true})");
    EXPECT_EQ(sync_playlist_catalog(*client, -5).error(), "Local playlist id=-5 not found");
}

TEST_F(CatalogSync, AccountPlaylists) {
    json off = xtream_row(3, false, false);
    set_playlists(json::array({xtream_row(1, true, true), m3u_row(2, "/l.m3u", false, true), off}));
    EXPECT_EQ(sync_playlist_catalog(*client, 3).error(),
              "Playlist is not an enabled Media Source \u2014 enable Media Source on this playlist first");
    set_file("/l.m3u", "#EXTM3U\n#EXTINF:-1,A\nhttp://x/a\n");
    auto m3u = sync_playlist_catalog(*client, 2);
    ASSERT_TRUE(m3u) << m3u.error();
    EXPECT_EQ(m3u->playlist_type, "generic_m3u");
    // The sync succeeds, yet this playlist's one entry leaves no movie catalogue behind.
    EXPECT_FALSE(iptv::load_catalog(2, "movie"));

    // With both lists failing there is nothing to keep, so the sync as a whole fails. Once
    // `get_series` answers "[]" below, the movie list still fails with 500 and the sync succeeds:
    // one working list is enough.
    set_panel("get_vod_streams", "oops", 500);
    set_panel("get_series", "nope", 500);
    auto both = sync_playlist_catalog(*client, 1);
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error().rfind("Catalog sync failed: ", 0), 0u) << both.error();
    EXPECT_EQ(both.error().find("p@ss"), std::string::npos) << both.error();
    set_panel("get_series", "[]");
    // An expired token is renewed once.
    cloud.script("GET", "/api/account/playlists", testing::FakeReply::refused(401, "Invalid access token"));
    auto one = sync_playlist_catalog(*client, 1);
    ASSERT_TRUE(one) << one.error();
    EXPECT_TRUE(one->is_primary_live_tv);
}

class VodPosters : public testing::IptvWorld {
protected:
    testing::FakeTmdb tmdb;
    VodPosters() {
        // Starts from the endpoints in force and replaces the three TMDB ones, so the cloud
        // addresses stay as they were.
        cloud::Endpoints e = cloud::endpoints();
        e.tmdb_api_base = tmdb.api_base();
        e.tmdb_api_alt_base = tmdb.alt_base();
        e.tmdb_image_base = tmdb.image_base();
        cloud::set_endpoints_override(e);
        std::const_pointer_cast<cloud::CloudClient>(client)->tmdb_key = "KEY";
    }
    // The override outlives the object, so it has to be taken back for later tests. A destructor's
    // body runs before the members go, so no endpoint is left pointing at a `tmdb` that has gone.
    ~VodPosters() override { cloud::set_endpoints_override(std::nullopt); }
};

TEST_F(VodPosters, AcceptedIdsInOrder) {
    for (int i = 1; i <= 45; ++i) tmdb.reply("movie/" + std::to_string(i), json{{"poster_path", "/p" + std::to_string(i) + ".jpg"}});
    tmdb.reply("movie/2", json{{"poster_path", nullptr}});
    tmdb.reply("movie/3", json{{"poster_path", ""}});
    tmdb.reply("movie/4", json{{"status_message", "no"}}, 404);
    // Of these five just the last is accepted: a prefix, a blank, a sign and an empty text are
    // refused and use up none of the 40 places.
    std::vector<std::string> ids = {"tt1", " 1", "-1", "", "1"};
    for (int i = 1; i <= 45; ++i) ids.push_back(std::to_string(i));
    // "Series" is not a kind the lookup knows and is treated as movies; "tv" further down leads to
    // the tv path.
    auto answer = vod_posters(*client, "Series", ids);
    ASSERT_TRUE(answer) << answer.error();
    // The accepted ids are "1" and then 1 to 39, which makes 40. Movies 2, 3 and 4 give no poster,
    // so 37 remain, the last being 39; movie 40 is not even asked for.
    ASSERT_EQ(answer->size(), 37u);  // 40 accepted ("1" twice), three without a poster
    EXPECT_EQ((*answer)[0].dump(), R"({"tmdb":"1","poster":")" + tmdb.image_base() + R"(/t/p/w500/p1.jpg"})");
    EXPECT_EQ((*answer)[1]["tmdb"], "1");
    EXPECT_EQ((*answer)[2]["tmdb"], "5");
    EXPECT_EQ(answer->back()["tmdb"], "39");
    EXPECT_TRUE(tmdb.requests_for("movie/40").empty());

    auto tv = vod_posters(*client, "tv", {"7"});
    EXPECT_EQ(tmdb.requests().back().path, "tv/7");
    EXPECT_TRUE(vod_posters(*client, "movie", {"x"})->empty());
    std::const_pointer_cast<cloud::CloudClient>(client)->tmdb_key.reset();
    // The missing key is reported even though there are no ids to look up.
    EXPECT_EQ(vod_posters(*client, "movie", {}).error(), "TMDB key missing \u2014 set secrets/tmdb.key or BRIVANTA_TMDB_API_KEY");
}

}  // namespace
}  // namespace brivanta::playlists
