// A title's links in the media-source playlists: which playlists are asked, the saved panel
// catalogue search (ids, titles and scores), the M3U search, the item form and its headers.
#include "iptv/media_source_lookup.h"

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "core/files.h"
#include "iptv/catalog.h"
#include "iptv/local_playlists.h"
#include "import/iptv_world.h"

namespace brivanta::iptv {
namespace {

using iptv::CatalogEntry;
using iptv::PlaylistSource;

PlaylistSource panel_source() {
    return PlaylistSource{"Panel", "http://user:pw@panel.example:8080", "user", "pw", "xc_api", 7, false};
}

CatalogEntry movie(int64_t id, std::string name, std::optional<std::string> tmdb = {},
                   std::optional<std::string> url = {}, std::optional<std::string> ext = {}) {
    CatalogEntry e;
    e.id = id;
    e.name = std::move(name);
    e.tmdb = std::move(tmdb);
    e.url = std::move(url);
    e.ext = std::move(ext);
    e.links_ready = true;
    return e;
}

std::vector<std::string> titles(const ordered_json& group) {
    std::vector<std::string> out;
    for (const auto& i : group["items"]) out.push_back(i["title"].get<std::string>());
    return out;
}

class Lookup : public ::testing::Test {
protected:
    testing::TempHome home;
    PlaylistLinkQuery query(std::string kind, std::string title, std::optional<int32_t> year = {}) {
        PlaylistLinkQuery q;
        q.kind = std::move(kind);
        q.title = std::move(title);
        q.year = year;
        return q;
    }
};

TEST_F(Lookup, PanelCatalogueByIdsThenByScoredTitle) {
    ASSERT_TRUE(iptv::save_catalog(7, "movie", {movie(1, "Dune (1984)", {}, "http://u/1"),
                                                 movie(2, "Dune 2021", {}, "http://u/2"),
                                                 movie(3, "Dune Part Two", {}, "http://u/3"),
                                                 movie(4, "The Dune Saga", {}, "http://u/4"),
                                                 movie(5, "Arrival", "329865", "http://u/5"),
                                                 movie(6, "Other", "tt111", {}, "mkv")}));
    auto q = query("movie", "Dune", 2021);
    EXPECT_EQ(titles(find_playlist_links(q, panel_source())),
              (std::vector<std::string>{"Dune 2021", "Dune (1984)", "Dune Part Two", "The Dune Saga"}));

    q.tmdb_id = " 329865 ";
    auto by_tmdb = find_playlist_links(q, panel_source());
    ASSERT_EQ(by_tmdb["items"].size(), 1u);
    const auto& item = by_tmdb["items"][0];
    EXPECT_EQ(item["id"], "playlist:7:5:0");
    EXPECT_EQ(item["description"], "Playlist · movie");
    EXPECT_EQ(item["playUrl"], "http://u/5");
    EXPECT_EQ(item["candidates"], ordered_json::array({"http://u/5"}));
    EXPECT_FALSE(item.contains("fileName"));
    EXPECT_EQ(item["headers"]["Origin"], "http://panel.example:8080");  // no user information
    EXPECT_TRUE(item["playable"].get<bool>());
    EXPECT_FALSE(item["needsDebrid"].get<bool>());
    EXPECT_FALSE(by_tmdb.contains("error"));

    q.tmdb_id = "0";
    q.imdb_id = "tt111";
    auto by_imdb = find_playlist_links(q, panel_source());
    ASSERT_EQ(by_imdb["items"].size(), 1u);
    EXPECT_TRUE(by_imdb["items"][0]["playUrl"].get<std::string>().ends_with("/movie/user/pw/6.mkv"));
    EXPECT_EQ(by_imdb["items"][0]["fileName"], "mkv");

    EXPECT_TRUE(find_playlist_links(query("movie", "D"), panel_source())["items"].empty());
    auto none = find_playlist_links(query("series", "Dune"), panel_source());
    EXPECT_EQ(none["error"], "This playlist has no saved catalog yet. Update the playlist, then try again.");
    EXPECT_EQ(none["label"], "Panel");
    EXPECT_EQ(none["kind"], "PLAYLIST");
}

TEST_F(Lookup, AtMostFiveItemsAndEpisodesWaitingForLinks) {
    std::vector<CatalogEntry> seven;
    for (int i = 0; i < 7; ++i) seven.push_back(movie(10 + i, "Same " + std::to_string(i), "42", "http://u"));
    ASSERT_TRUE(iptv::save_catalog(7, "movie", seven));
    auto q = query("movie", "x");
    q.tmdb_id = "42";
    auto group = find_playlist_links(q, panel_source());
    ASSERT_EQ(group["items"].size(), 5u);
    EXPECT_EQ(group["items"][4]["id"], "playlist:7:14:4");

    CatalogEntry show = movie(20, "Show");
    show.episodes = {{1, 1, "http://u/s1e1"}};
    show.links_ready = false;
    ASSERT_TRUE(iptv::write_catalog(7, iptv::CatalogFile{1, "series", {show}, false}));
    auto q2 = query("series", "Show");
    q2.season = 1;
    q2.episode = 2;
    EXPECT_EQ(find_playlist_links(q2, panel_source())["error"],
              "This title is not in the saved playlist yet. Update the playlist, then try again.");
    q2.episode = 1;
    EXPECT_EQ(find_playlist_links(q2, panel_source())["items"][0]["playUrl"], "http://u/s1e1");
    show.links_ready = true;
    ASSERT_TRUE(iptv::write_catalog(7, iptv::CatalogFile{1, "series", {show}, true}));
    q2.episode = 2;
    auto empty = find_playlist_links(q2, panel_source());
    EXPECT_TRUE(empty["items"].empty());
    EXPECT_FALSE(empty.contains("error"));
}

TEST_F(Lookup, M3uSearchYearsEpisodesAndLocalFiles) {
    PlaylistSource list{"List", "http://lists.example/get.m3u", "", "", "generic_m3u", 8, false};
    using iptv::M3uEntry;
    std::vector<M3uEntry> films = {{"Matrix [2003]", "Movies", "http://s/a.mp4", ""},
                                   {"Matrix (1999)", "Movies", "http://s/b.mp4", ""},
                                   {"Matrix", "Movies", "http://s/c.mp4", ""},
                                   {"Matrix 12345", "Movies", "http://s/d.mp4", ""},
                                   {"Matrix News", "News", "http://s/live/1.ts", ""}};
    auto q = query("movie", "matrix", 1999);
    auto group = find_m3u_links(list, films, q);
    EXPECT_EQ(titles(group), (std::vector<std::string>{"Matrix (1999)", "Matrix", "Matrix 12345"}));
    EXPECT_EQ(group["items"][0]["id"], "playlist:8:m3u:1");
    EXPECT_EQ(group["items"][0]["description"], "Playlist · M3U");

    std::vector<M3uEntry> episodes;
    for (const char* t : {"Show S02E03", "Show s2e03", "Show s2 e3", "Show 2x03", "Show 2x3", "Show Season 2 Episode 3"})
        episodes.push_back({t, "Series", "http://s/series/1.mkv", ""});
    auto s = query("series", "show");
    s.season = 2;
    s.episode = 3;
    EXPECT_EQ(titles(find_m3u_links(list, episodes, s)),
              (std::vector<std::string>{"Show S02E03", "Show s2e03", "Show s2 e3", "Show 2x03", "Show 2x3"}));

    EXPECT_EQ(find_playlist_links(q, list)["error"],
              "This playlist has no saved links yet. Update the playlist, then try again.");
    PlaylistSource local{"Home", "", "", "", "m3u_local", -3, false};
    EXPECT_EQ(find_playlist_links(q, local)["error"], "Local playlist file is missing");
    ASSERT_TRUE(write_file(local_playlist_file_path(-3).value(),
                           "#EXTM3U\n#EXTINF:-1 group-title=\"Movies\",Matrix (1999)\nhttp://s/m.mp4\n"));
    EXPECT_EQ(titles(find_playlist_links(q, local)), (std::vector<std::string>{"Matrix (1999)"}));
}

// A list's saved catalogue is searched through its records' own texts: the groups decide the
// kind of ".ts" links, and groups longer than a short string's inline buffer live on the heap.
TEST_F(Lookup, SavedM3uCatalogueGroupsDecideTheKind) {
    PlaylistSource list{"List", "http://lists.example/get.m3u", "", "", "generic_m3u", 9, false};
    auto entry = [](int64_t id, std::string name, std::optional<std::string> group, std::string url) {
        CatalogEntry e = movie(id, std::move(name), {}, std::move(url));
        e.category = std::move(group);
        return e;
    };
    const std::string long_vod = "VOD | Premium Movies Collection, every film in full HD quality";
    const std::string long_series = "Premium Series Collection, every season and every episode";
    ASSERT_TRUE(iptv::save_catalog(9, "movie", {entry(1, "Heat (1995)", "VOD", "http://s/1.ts"),
                                                entry(2, "Heat 1995 Live", "News", "http://s/2.ts"),
                                                entry(3, "Heat (1995) HD", long_vod, "http://s/3.ts"),
                                                entry(4, "Heat (1995) Ungrouped", std::nullopt, "http://s/4.ts")}));
    EXPECT_EQ(titles(find_playlist_links(query("movie", "heat", 1995), list)),
              (std::vector<std::string>{"Heat (1995)", "Heat (1995) HD"}));

    ASSERT_TRUE(iptv::save_catalog(9, "series", {entry(5, "Dark 1x2", long_series, "http://s/5.ts"),
                                                 entry(6, "Dark 1x2", "Live", "http://s/6.ts")}));
    auto q = query("series", "dark");
    q.season = 1;
    q.episode = 2;
    auto group = find_playlist_links(q, list);
    ASSERT_EQ(titles(group), (std::vector<std::string>{"Dark 1x2"}));
    EXPECT_EQ(group["items"][0]["playUrl"], "http://s/5.ts");
}

TEST(LookupText, HeadersAndNormalForms) {
    json h = m3u_play_headers(" https://name:secret@cdn.example:8443/live/1.ts ");
    EXPECT_EQ(h["Referer"], "https://cdn.example:8443");
    EXPECT_EQ(h["Origin"], "https://cdn.example:8443");
    EXPECT_EQ(h["User-Agent"], "VLC/3.0.21 LibVLC/3.0.21");
    EXPECT_EQ(h["Accept"], "*/*");
    EXPECT_EQ(m3u_play_headers("cdn.example/1.ts").size(), 2u);
    EXPECT_EQ(normalize_m3u_title("Spider-Man: No Way Home (2021)"), "spider man no way home 2021");
    EXPECT_EQ(normalize_m3u_title("Брат 2 — Été"), "Брат 2 Été");
    EXPECT_EQ(normalize_catalog_title("Брат 2 — Été"), "2 t");
    EXPECT_EQ(normalize_catalog_title("!!!"), "");
    EXPECT_EQ(playlist_lookup_kind(" TV "), "series");
    EXPECT_EQ(playlist_lookup_kind("episode"), "movie");

    std::vector<iptv::PlaylistSource> s(4);
    for (int i = 0; i < 4; ++i) s[i].name = std::string(1, static_cast<char>('A' + i));
    s[1].is_primary_live_tv = s[3].is_primary_live_tv = true;
    order_sources_primary_first(s);
    EXPECT_EQ(s[0].name + s[1].name + s[2].name + s[3].name, "BDAC");
}

class MediaSources : public testing::IptvWorld {};

TEST_F(MediaSources, TheFirstTwoUsableAccountPlaylistsAndTheLocalOnes) {
    json no_url = xtream_row(1, false, true);
    no_url.erase("url");
    json camel = xtream_row(2, false, false);
    camel["enabledAsMediaSource"] = true;
    json yes = xtream_row(3, false, false);
    yes["enabled_as_media_source"] = "yes";
    set_playlists(json::array({no_url, camel, yes, xtream_row(4, true, true), xtream_row(5, true, true)}));
    auto token = cloud::require_access_token().value();
    auto sources = fetch_media_source_playlists(*client, token).value();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].id, 4);  // Primary first
    EXPECT_EQ(sources[1].id, 3);

    ASSERT_TRUE(write_file(local_playlists_dir().value() / "index.json",
                           R"([[-1,"Local",1,0,true,true,true],[-2,"Off",1,0,false,true,false]])"));
    auto all = media_source_playlists(*client);
    EXPECT_FALSE(all.account_error);
    ASSERT_EQ(all.sources.size(), 2u);
    EXPECT_EQ(all.sources[0].id, 4);
    EXPECT_EQ(all.sources[1].id, -1);
    EXPECT_EQ(all.sources[1].playlist_type, "m3u_local");

    cloud.script("GET", "/api/account/playlists", testing::FakeReply::raw(500, "down"));
    auto failed = media_source_playlists(*client);
    ASSERT_TRUE(failed.account_error);
    ASSERT_EQ(failed.sources.size(), 1u);
    EXPECT_EQ(failed.sources[0].id, -1);
}

}  // namespace
}  // namespace brivanta::iptv
