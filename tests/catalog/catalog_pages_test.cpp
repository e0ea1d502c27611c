/*
 * Asks for catalogue pages by id and compares both the answer and the requests behind it. Ids
 * beginning "provider:" are answered from the fake TMDB, ids beginning "addon:" from fake add-on
 * servers listed in the fake account. The tests script replies first, then call the catalogue
 * functions with the fixture's client, then read what the fakes recorded. Tests that install
 * add-ons must sign in first, because the account has to exist before its add-on lists can be
 * edited. The conversion of add-on metas to cards is tested directly, without a server.
 */
#include "catalog/catalog_home.h"

#include <gtest/gtest.h>

#include "catalog_fixture.h"
#include "fakes/fake_addons.h"

namespace brivanta::catalog {
namespace {

using testing::FakeAddonServer;
using testing::tmdb_page;
using testing::tmdb_result;

class CatalogPages : public testing::CatalogTest {};

TEST_F(CatalogPages, RegularRailPageAnswersTmdbOrderWithTotals) {
    // Three results go in and two cards come out: the repeated id 1 stays, since a regular rail
    // does not remove duplicates, and the adult title is dropped. Of the genre ids 18, "x" and 2.5
    // just the integer 18 survives.
    tmdb.reply("movie/top_rated",
               tmdb_page({tmdb_result(1, "A", {{"genre_ids", {18, "x", 2.5}}}), tmdb_result(1, "A"),
                          tmdb_result(2, "B", {{"adult", true}})},
                         {{"total_pages", 0}, {"total_results", 7}}));
    // Page 0 is treated as page 1, both in the request to TMDB and in the answer.
    auto page = catalog_browse(*client, "provider:top_rated_movie", 0);
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(tmdb.requests()[0].target, "movie/top_rated?api_key=KEY123secret&language=en-US&page=1");
    // Comparing the dumped text also fixes the order of the fields. The second card has no
    // genreIds key at all, so an empty list is left out, and a total_pages of 0 reads as no
    // further page.
    EXPECT_EQ(to_json(*page).dump(),
              R"({"id":"provider:top_rated_movie","title":"Hall of Fame","mediaType":"movie","orderLabel":"Top rated",)"
              R"("page":1,"hasMore":false,"totalResults":7,"items":[{"id":"tmdb:movie:1","title":"A","poster":")" +
                  img("/t/p/w500/p1.jpg") + R"(","type":"movie","overview":"","tmdb":"1","genreIds":[18]},)"
                  R"({"id":"tmdb:movie:1","title":"A","poster":")" + img("/t/p/w500/p1.jpg") +
                  R"(","type":"movie","overview":"","tmdb":"1"}]})");

    // An empty page is still a successful answer for a regular rail. Page 2 of 3 has more to come,
    // and a missing total_results is answered as 0, not as an absent value.
    tmdb.reply("tv/airing_today", tmdb_page(json::array(), {{"total_pages", 3}}));
    auto tv = catalog_browse(*client, "provider:airing_today", 2);
    EXPECT_EQ(tv->media_type, "series");
    EXPECT_EQ(tv->order_label, "New episodes");
    EXPECT_TRUE(tv->has_more);
    EXPECT_EQ(tv->total_results, 0u);

    // The prefix is case-sensitive, and "addon:" with nothing after it names no catalogue.
    for (const char* id : {"Provider:top_rated_movie", "addon:", "system:continue_watching", "x"})
        EXPECT_EQ(catalog_browse(*client, id, 1).error(), "This catalog has no full list") << id;
    // Removing the key comes last because the requests above depend on it.
    client->tmdb_key.reset();
    EXPECT_EQ(catalog_browse(*client, "provider:trending_tv", 1).error(),
              "TMDB key missing — set secrets/tmdb.key or BRIVANTA_TMDB_API_KEY");
}

// One call for a kids profile reads up to four TMDB pages, starting at the page asked for, and
// merges them. The page in the answer is the last one read, so a caller goes on from the page
// after it.
TEST_F(CatalogPages, KidsVariantWalksFourDiscoverPages) {
    sign_in_kids();
    auto pages = std::make_shared<std::map<std::string, json>>();
    tmdb.reply_with("discover/movie", [pages](const testing::FakeTmdb::Request& r) {
        std::string p = r.params.find("page")->second;
        if (p == "4") return testing::FakeTmdb::Reply{500, "boom"};
        // Page p holds its own id p * 10, the id 10 again and the id 99. The id 10 thus comes up
        // four times over the three good pages and must appear once. Id 99 carries genre 27, which
        // the request already excludes, so its absence below shows that replies are filtered here
        // as well.
        json results = json::array({tmdb_result(std::stoi(p) * 10, "K", {{"genre_ids", {16}}}),
                                    tmdb_result(10, "dup", {{"genre_ids", {16}}}),
                                    tmdb_result(99, "scary", {{"genre_ids", {16, 27}}})});
        return testing::FakeTmdb::Reply{200, tmdb_page(results, {{"total_pages", 6}, {"total_results", 60}}).dump()};
    });
    auto page = catalog_browse(*client, "provider:now_playing", 1);
    ASSERT_TRUE(page.ok()) << page.error();
    // Pages 1-3 answered, page 4 failed on both bases: the walk stops after page 3.
    EXPECT_EQ(page->page, 3u);
    // The walk ended at page 3 of the 6 reported, so there is more even though page 4 failed.
    EXPECT_TRUE(page->has_more);
    EXPECT_EQ(page->total_results, 60u);
    std::vector<std::string> ids;
    for (auto& i : page->items) ids.push_back(i.card.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"tmdb:movie:10", "tmdb:movie:20", "tmdb:movie:30"}));
    EXPECT_EQ(page->title, "In Theaters");
    // Only the text before the page number is compared exactly; the filters are looked for
    // separately, so the position of the page parameter among them does not matter.
    auto first = tmdb.requests_for("discover/movie").at(0).target;
    EXPECT_EQ(first.substr(0, first.find("&page=")), "discover/movie?api_key=KEY123secret&language=en-US");
    EXPECT_NE(first.find("&sort_by=primary_release_date.desc&include_adult=false&certification_country=US"
                         "&certification.lte=PG&with_genres=16|10751&without_genres=27,53"),
              std::string::npos)
        << first;

    // Starting at 3 with 4 pages in total, the walk reads 3 and 4 and stops there, short of its
    // four-page limit. Both pages are empty, yet the answer succeeds.
    tmdb.reply("discover/tv", tmdb_page(json::array(), {{"total_pages", 4}}));
    auto top = catalog_browse(*client, "provider:top_rated_tv", 3);
    ASSERT_TRUE(top.ok()) << top.error();
    EXPECT_EQ(top->page, 4u);
    EXPECT_FALSE(top->has_more);
    EXPECT_NE(tmdb.requests_for("discover/tv").at(0).target.find("&sort_by=vote_average.desc&vote_count.gte=50"),
              std::string::npos);
    // Page 9 lies beyond the 4 pages that exist, which is an error and not an empty page.
    EXPECT_EQ(catalog_browse(*client, "provider:top_rated_tv", 9).error(), "TMDB catalog empty");
    // The two bases fail with different codes and bodies so that the message shows which failure
    // is reported: the one from the alternative base, with its address and body.
    tmdb.fail_base(testing::FakeTmdb::Base::Api, 500, "a");
    tmdb.fail_base(testing::FakeTmdb::Base::Alt, 502, "b");
    EXPECT_EQ(catalog_browse(*client, "provider:trending_tv", 1).error(),
              "TMDB HTTP 502 Bad Gateway (" + tmdb.alt_base() + "): b");
}

TEST(AddonCatalog, KeysMetasAndGenres) {
    // Letters become lower case and each other character becomes one hyphen, without merging
    // neighbours. The two-byte é counts as one character, so é, space and exclamation mark give
    // three hyphens, not four.
    EXPECT_EQ(catalog_key_slug("Cinema Hub-Top-movie-top"), "cinema-hub-top-movie-top");
    EXPECT_EQ(catalog_key_slug("A\xC3\xA9 !"), "a---");
    EXPECT_EQ(manifest_base_url("https://h/a/manifest.json"), "https://h/a");
    EXPECT_EQ(manifest_base_url("nothing"), "nothing");

    // The media value is the type of the catalogue the meta came from; it decides the card's type
    // when the meta's id does not name one.
    struct Case {
        json meta;
        const char* media;
        const char* id;  // nullptr: dropped
    };
    json poster = "https://i/p.jpg";
    // "tmdb:77" in a series catalogue becomes tmdb:tv:77, while "tmdb:movie:603" keeps its own
    // type even there. Ids are trimmed before use. A meta is dropped when no TMDB or IMDb id can
    // be read, when the name is blank or not a string (title is no substitute), or when the poster
    // is an ftp address.
    std::vector<Case> cases = {
        {{{"name", "M"}, {"poster", poster}, {"moviedb_id", "603"}}, "series", "tmdb:tv:603"},
        {{{"name", "M"}, {"poster", poster}, {"id", " tt0133093 "}}, "movie", "imdb:tt0133093"},
        {{{"name", "M"}, {"poster", poster}, {"id", "tmdb:movie:603"}}, "series", "tmdb:movie:603"},
        {{{"name", "M"}, {"poster", poster}, {"id", "tmdb:77"}}, "series", "tmdb:tv:77"},
        {{{"name", "M"}, {"poster", poster}, {"id", "tmdb:movie:"}}, "movie", nullptr},
        {{{"name", "M"}, {"poster", poster}, {"id", "kitsu:1"}}, "movie", nullptr},
        {{{"name", "  "}, {"poster", poster}, {"tmdb_id", 5}}, "movie", nullptr},
        {{{"name", 5}, {"title", "T"}, {"poster", poster}, {"tmdb_id", 5}}, "movie", nullptr},
        {{{"name", "M"}, {"poster", "ftp://x"}, {"tmdb_id", 5}}, "movie", nullptr},
    };
    for (const auto& c : cases) {
        auto card = addon_meta_to_card(c.meta, c.media);
        EXPECT_EQ(card ? card->id : "(none)", c.id ? c.id : "(none)") << c.meta.dump();
    }
    // With both ids present the TMDB one is used for the card while the IMDb one is kept beside
    // it. The description is cut from 300 to 280 characters, the year is the first one in the
    // range, and genres may be strings or objects with a name; blank and unusable entries are
    // skipped.
    json full = {{"name", " Film "}, {"poster", poster}, {"moviedb_id", 603}, {"imdb_id", "tt1"},
                 {"background", "http://b"}, {"description", std::string(300, 'd')}, {"releaseInfo", "2019–2021"},
                 {"genres", {"Drama", {{"name", " Crime "}}, 5, json::object(), "  "}}};
    auto card = *addon_meta_to_card(full, "movie");
    EXPECT_EQ(card.title, "Film");
    EXPECT_EQ(card.tmdb, "603");
    EXPECT_EQ(card.imdb, "tt1");
    EXPECT_EQ(card.backdrop, "http://b");
    EXPECT_EQ(card.overview.size(), 280u);
    EXPECT_EQ(card.year, 2019);
    EXPECT_EQ(addon_meta_genres(full), (std::vector<std::string>{"Drama", "Crime"}));
    // 1899 is too early to be accepted as a year, so the card is kept without one. A numeric year
    // field also works when releaseInfo is missing.
    EXPECT_EQ(addon_meta_to_card(json{{"name", "x"}, {"poster", poster}, {"tmdb_id", 1}, {"releaseInfo", "1899"}}, "movie")->year,
              std::nullopt);
    EXPECT_EQ(addon_meta_to_card(json{{"name", "x"}, {"poster", poster}, {"tmdb_id", 1}, {"year", 2004}}, "movie")->year,
              2004);
}

// Adds the account side of add-ons to the catalogue fixture.
class AddonPages : public testing::CatalogTest {
protected:
    // Replaces both add-on lists of the account, so a call without packages empties the
    // synchronised list. Call sign_in first: the account is dereferenced without a check.
    void install(std::vector<json> rows, std::vector<json> packages = {}) {
        account([&](testing::CloudAccount& a) {
            a.thirdparties = rows;
            a.sync_thirdparties = packages;
        });
    }
    // One catalogue with a name, one without, and one of type "channel", which the home rows must
    // pass over.
    json hub_manifest() {
        return {{"name", "Cinema Hub"},
                {"catalogs",
                 {{{"type", "movie"}, {"id", "top"}, {"name", "Top"}},
                  {{"type", "tv"}, {"id", "shows"}},
                  {{"type", "channel"}, {"id", "c"}}}}};
    }
};

TEST_F(AddonPages, PagesOfAnAddonCatalogue) {
    sign_in();
    FakeAddonServer hub;
    hub.set_manifest(hub_manifest());
    json first = FakeAddonServer::metas(100, 1);
    // Ten of the hundred metas lose their poster and so yield no card. The page then has 90 items
    // but still reports more, because a full page is judged by the metas received and not by the
    // cards made.
    for (int i = 0; i < 10; ++i) first["metas"][i].erase("poster");
    hub.set("/catalog/movie/top.json", first);
    // Page 3 starts at (3 - 1) * 100 = 200. The reply exists under the query form alone, so the
    // page can succeed only if that form is tried besides the path form. With 99 metas it is one
    // short of full and therefore the last page.
    hub.set("/catalog/movie/top.json?skip=200", FakeAddonServer::metas(99, 500));
    install({{{"name", "Hub"}, {"manifest", hub.manifest_url()}}});

    auto p1 = catalog_browse(*client, "addon:cinema-hub-top-movie-top", std::nullopt);
    ASSERT_TRUE(p1.ok()) << p1.error();
    EXPECT_EQ(p1->items.size(), 90u);
    EXPECT_TRUE(p1->has_more);
    EXPECT_EQ(p1->title, "Top");
    EXPECT_EQ(p1->order_label, "Catalog order");
    EXPECT_EQ(p1->total_results, std::nullopt);
    // An add-on gives no total, so the key is left out of the JSON instead of being sent as 0.
    EXPECT_EQ(to_json(*p1).dump().find("totalResults"), std::string::npos);

    auto p3 = catalog_browse(*client, "addon:cinema-hub-top-movie-top", 3);
    ASSERT_TRUE(p3.ok()) << p3.error();
    EXPECT_EQ(p3->page, 3u);
    EXPECT_EQ(p3->items.size(), 99u);
    EXPECT_FALSE(p3->has_more);
    EXPECT_EQ(hub.count("/catalog/movie/top/skip=200.json"), 1u);
    EXPECT_EQ(hub.count("/catalog/movie/top.json?skip=200"), 1u);

    // A "tv" catalogue without a name: the add-on name twice, "series" in its key and media
    // type, and asked under "tv", the type it is served under.
    hub.set("/catalog/tv/shows.json", FakeAddonServer::metas(3, 1));
    auto shows = catalog_browse(*client, "addon:cinema-hub-cinema-hub-series-shows", 1);
    ASSERT_TRUE(shows.ok()) << shows.error();
    EXPECT_EQ(shows->media_type, "series");
    EXPECT_EQ(shows->items[0].card.id, "tmdb:tv:1");
    EXPECT_EQ(hub.count("/catalog/tv/shows.json"), 1u);
    EXPECT_EQ(hub.count("/catalog/series/shows.json"), 0u);

    // An unknown key and a catalogue that fails to load give different errors; the second passes
    // on the HTTP status.
    EXPECT_EQ(catalog_browse(*client, "addon:nothing-here", 1).error(), "Catalog is not available");
    hub.set("/catalog/movie/top.json", json::object(), 503);
    EXPECT_EQ(catalog_browse(*client, "addon:cinema-hub-top-movie-top", 1).error(), "HTTP 503");
}

TEST_F(AddonPages, WhichAddonsAreSearched) {
    sign_in();
    std::vector<std::unique_ptr<FakeAddonServer>> servers;
    // The servers are held by pointer so that the addresses handed out stay valid while the vector
    // grows.
    auto server = [&](json manifest) {
        servers.push_back(std::make_unique<FakeAddonServer>());
        servers.back()->set_manifest(manifest);
        return servers.back().get();
    };
    json plain = {{"catalogs", json::array()}};
    auto* inactive = server(plain);
    auto* orion = server(plain);
    auto* subs = server(plain);
    auto* twice = server(plain);
    std::vector<FakeAddonServer*> usable;
    for (int i = 0; i < 6; ++i) usable.push_back(server(plain));
    // Left out are the inactive row, the one named Orion, the second copy of the same address, the
    // file address, the address without a .json ending and the subtitles package.
    install({{{"isActive", false}, {"manifest", inactive->manifest_url()}},
             {{"name", "Orion"}, {"manifest", orion->manifest_url()}},
             {{"manifest", twice->manifest_url()}},
             {{"manifest", twice->manifest_url()}},
             {{"manifest", "file:///etc/passwd.json"}},
             {{"manifest", usable[0]->origin() + "/no-json-suffix"}}},
            {{{"type", "subtitles"}, {"url", subs->package_url()}},
             {{"type", "stream"}, {"url", usable[1]->package_url()}},
             {{"url", usable[2]->manifest_url()}},
             {{"url", usable[3]->manifest_url()}},
             {{"url", usable[4]->manifest_url()}},
             {{"url", usable[5]->manifest_url()}}});
    // Account rows come before synchronised packages, each in list order, and a package address is
    // turned into its manifest address.
    auto urls = load_catalog_addons(*client);
    std::vector<std::string> want = {twice->manifest_url(),     usable[1]->manifest_url(), usable[2]->manifest_url(),
                                     usable[3]->manifest_url(), usable[4]->manifest_url(), usable[5]->manifest_url()};
    EXPECT_EQ(urls, want);
    EXPECT_EQ(catalog_browse(*client, "addon:x", 1).error(), "Catalog is not available");
    // Excluded add-ons must not be contacted at all, not merely ignored after a reply.
    EXPECT_EQ(inactive->targets().size() + orion->targets().size() + subs->targets().size(), 0u);
    EXPECT_EQ(twice->count("/manifest.json"), 1u);

    // An empty session stands for being signed out, which gives an empty list and no error.
    save_session(store::StoredSession{});
    EXPECT_TRUE(load_catalog_addons(*client).empty());
}

TEST_F(AddonPages, HomeRowsOfAllAddonsAtOnce) {
    sign_in();
    FakeAddonServer hub, other;
    // The manifest now lists six catalogues: top, shows, the channel, empty, fifth and sixth. No
    // reply is set for "empty", which costs just its own row. "fifth" has a reply ready, so its
    // request count of 0 shows that it was never asked for.
    json six = hub_manifest();
    six["catalogs"].push_back({{"type", "movie"}, {"id", "empty"}});
    six["catalogs"].push_back({{"type", "movie"}, {"id", "fifth"}});
    six["catalogs"].push_back({{"type", "movie"}, {"id", "sixth"}});
    hub.set_manifest(six);
    hub.set("/catalog/movie/top.json", FakeAddonServer::metas(50, 1));
    hub.set("/catalog/tv/shows.json", FakeAddonServer::metas(2, 7));
    hub.set("/catalog/movie/fifth.json", FakeAddonServer::metas(2, 1));
    other.set_manifest({{"catalogs", {{{"type", "series"}, {"id", "a b"}}}}});
    other.set("/catalog/series/a%20b.json", FakeAddonServer::metas(1, 3));
    install({{{"manifest", other.manifest_url()}}, {{"manifest", hub.manifest_url()}}});

    auto rows = home_addon_rows(*client, true);
    ASSERT_EQ(rows.size(), 3u);
    // This manifest has no name, so "Catalog" stands in for both the add-on and the catalogue. The
    // space in "a b" becomes a hyphen in the key but %20 in the request.
    EXPECT_EQ(rows[0].id, "addon:catalog-catalog-series-a-b");
    EXPECT_EQ(rows[0].title, "Catalog");
    EXPECT_EQ(rows[1].id, "addon:cinema-hub-top-movie-top");
    // A home row takes the first 20 of the 50 metas.
    EXPECT_EQ(rows[1].items.size(), 20u);
    EXPECT_EQ(rows[2].id, "addon:cinema-hub-cinema-hub-series-shows");
    EXPECT_EQ(hub.count("/catalog/series/shows.json"), 0u);
    EXPECT_EQ(hub.count("/catalog/movie/fifth.json"), 0u);
    EXPECT_EQ(hub.count("/catalog/channel/c.json"), 0u);
    EXPECT_TRUE(home_addon_rows(*client, false).empty());
}

TEST_F(AddonPages, RepliesAreLimitedInSizeAndDepth) {
    FakeAddonServer hub;
    // 2097153 bytes is one more than 2 MiB. The 5000 brackets are never closed, yet the error
    // names the depth, so nesting is limited before the text is found to be incomplete.
    hub.set_raw("/big.json", std::string(2097153, ' '));
    hub.set_raw("/deep.json", std::string(5000, '['));
    hub.set_raw("/ok.json", "{\"a\":1}");
    hub.set_delay(std::chrono::milliseconds(0));
    EXPECT_EQ(fetch_addon_json(*client, hub.origin() + "/big.json").error(), "too large");
    EXPECT_EQ(fetch_addon_json(*client, hub.origin() + "/deep.json").error(), "JSON nested deeper than 128 levels");
    EXPECT_EQ(fetch_addon_json(*client, hub.origin() + "/missing.json").error(), "HTTP 404");
    EXPECT_TRUE(fetch_addon_json(*client, hub.origin() + "/ok.json").ok());
}

}  // namespace
}  // namespace brivanta::catalog
