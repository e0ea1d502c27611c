/*
 * Checks which rails are requested from the cloud service and how their items become cards. A
 * lookup first reads the list of offered keys, then asks for the data of each chosen rail as an
 * event, and leaves out rails without usable cards. The fake cloud records the requests, so the
 * tests compare the events asked for as well as the rows returned. Session handling is covered
 * too: a refused token, a failed renewal and no session at all.
 */
#include <gtest/gtest.h>

#include "catalog_fixture.h"
#include "catalog/discover.h"

namespace brivanta::catalog {
namespace {

class CloudRails : public testing::CatalogTest {
protected:
    // Makes n items with consecutive ids from first, each with a poster, since an item without one
    // yields no card.
    static json items(int n, int first = 1) {
        json list = json::array();
        for (int i = 0; i < n; ++i)
            list.push_back({{"ids", {{"tmdb", first + i}}}, {"name", "N"}, {"poster", "https://p/" + std::to_string(i)}});
        return list;
    }
    // Lists the events in the order they were requested, since the fake was last cleared.
    std::vector<std::string> asked_events() {
        std::vector<std::string> events;
        for (auto& r : cloud.requests("GET", "/api/v2/catalog/key-data")) events.push_back(r.query.at("event"));
        return events;
    }
};

TEST_F(CloudRails, OfferedKeysPickTheRails) {
    sign_in(false, "pt-BR");
    // The key "originals" depends on the media type: it is requested as movie_originals and its
    // row is called event:movie:originals. The other two keys are requested unchanged.
    catalog.set_rail_keys({"originals", "world_cinema", "collections"});
    catalog.set_rail("movie_originals", {{"title", "Ours"}, {"data", items(30)}});
    // The rail's own type wins over the media type asked for, so these items become tmdb:tv ids.
    // An empty title is kept as it is.
    catalog.set_rail("world_cinema", {{"title", ""}, {"type", "tv"}, {"data", items(2)}});
    // The single item has no poster, so this rail is requested but gives no row.
    catalog.set_rail("collections", {{"data", json::array({{{"name", "no poster"}, {"id", 1}}})}});
    // The media type is accepted with spaces, a capital and a plural ending.
    auto rows = discover_cloud_rails(*client, " Movies ");
    ASSERT_TRUE(rows.ok()) << rows.error();
    EXPECT_EQ(asked_events(), (std::vector<std::string>{"movie_originals", "world_cinema", "collections"}));
    auto data = cloud.requests("GET", "/api/v2/catalog/key-data")[0];
    EXPECT_EQ(data.query.at("language"), "pt");
    EXPECT_EQ(data.header("Version"), "128");
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].id, "event:movie:originals");
    EXPECT_EQ((*rows)[0].title, "Ours");
    EXPECT_EQ((*rows)[0].items.size(), 12u);
    EXPECT_EQ((*rows)[1].id, "event:world_cinema");
    EXPECT_EQ((*rows)[1].title, "");
    EXPECT_EQ((*rows)[1].items[0].id, "tmdb:tv:1");
}

TEST_F(CloudRails, KeyListCases) {
    sign_in();
    struct Case {
        json keys;
        std::vector<std::string> events;
    };
    // An empty list, or one holding just an empty string, means the three default rails. A list of
    // unknown keys means none, so "anime" must not fall back to the defaults. The entry 5 is not a
    // string and is skipped.
    std::vector<Case> cases = {
        {{"movie_world_cinema"}, {"world_cinema"}},
        {json::array(), {"movie_originals", "world_cinema", "collections"}},
        {{"anime"}, {}},
        {{""}, {"movie_originals", "world_cinema", "collections"}},
        {{"collections", 5}, {"collections"}},
    };
    for (const auto& c : cases) {
        // Without this the events of earlier cases would be counted again.
        cloud.clear_requests();
        catalog.set_rail_keys(c.keys);
        auto rows = discover_cloud_rails(*client, "movie");
        ASSERT_TRUE(rows.ok());
        EXPECT_TRUE(rows->empty());  // no rail has data here
        EXPECT_EQ(asked_events(), c.events) << c.keys.dump();
    }
    cloud.clear_requests();
    // A key list that cannot be parsed is not an error; the defaults are used, with tv_originals
    // for series.
    cloud.script("GET", "/api/v2/catalog/key", testing::FakeReply::raw(200, "garbage"));
    ASSERT_TRUE(discover_cloud_rails(*client, "series").ok());
    EXPECT_EQ(asked_events(), (std::vector<std::string>{"tv_originals", "world_cinema", "collections"}));
}

// An expired token is renewed once and the rails come with the new one; a renewal that cannot
// happen now leaves the rails out and keeps the session.
TEST_F(CloudRails, AnExpiredTokenIsRenewedAndTheRailsCome) {
    auto tokens = sign_in();
    // The stored session still holds this token, so the first request is refused and sets off the
    // renewal.
    cloud.revoke_access(tokens.access_token);
    catalog.set_rail_keys({"collections"});
    catalog.set_rail("collections", {{"data", items(3)}});
    auto rows = discover_cloud_rails(*client, "movie");
    ASSERT_TRUE(rows.ok()) << rows.error();
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].items.size(), 3u);
    EXPECT_EQ(cloud.count("POST", "/api/v2/refresh"), 1u);
    // The new token must be both saved in the session and sent with the repeated request.
    std::string renewed = *store::load_session()->access_token;
    EXPECT_NE(renewed, tokens.access_token);
    EXPECT_EQ(cloud.requests("GET", "/api/v2/catalog/key-data").back().header("Authorization"), "Bearer " + renewed);

    // Signing in again replaces the renewed session, and clearing the requests lets the refresh
    // count below start from zero.
    auto down = sign_in();
    cloud.revoke_access(down.access_token);
    cloud.clear_requests();
    cloud.script("POST", "/api/v2/refresh", testing::FakeReply::raw(503, "down"));
    rows = discover_cloud_rails(*client, "movie");
    ASSERT_TRUE(rows.ok()) << rows.error();
    EXPECT_TRUE(rows->empty());
    EXPECT_EQ(cloud.count("POST", "/api/v2/refresh"), 1u);  // once for the key list and the rail together
    // The old token is still stored, so a renewal that fails with 503 does not sign the user out.
    EXPECT_EQ(store::load_session()->access_token, down.access_token);

    save_session(store::StoredSession{});
    EXPECT_EQ(discover_cloud_rails(*client, "movie").error(), "Not signed in");
    // There is no session here either, so this error shows that the media type is checked before
    // the session.
    EXPECT_EQ(discover_cloud_rails(*client, "anime").error(), "Unsupported discover media_type: anime");
}

TEST(CloudRailItems, MetaItemsAsCards) {
    struct Case {
        json item;
        const char* id;  // nullptr: skipped
        const char* type;
    };
    json p = "https://p";
    // The type "show" is matched exactly; "Show" falls back to the type passed in. An empty
    // ids.tmdb gives way to the plain id, while 4.5 is no valid id and leaves nothing to use.
    std::vector<Case> cases = {
        {{{"type", "show"}, {"ids", {{"tmdb", 1399}}}, {"name", "S"}, {"poster", p}}, "tmdb:tv:1399", "series"},
        {{{"type", "Show"}, {"ids", {{"tmdb", 1399}}}, {"name", "S"}, {"poster", p}}, "tmdb:movie:1399", "movie"},
        {{{"ids", {{"tmdb", ""}}}, {"id", 42}, {"poster", p}}, "tmdb:movie:42", "movie"},
        {{{"ids", {{"tmdb", 4.5}}}, {"poster", p}}, nullptr, ""},
        {{{"id", 1}, {"poster", ""}}, nullptr, ""},
        {json::array(), nullptr, ""},
    };
    for (const auto& c : cases) {
        auto card = meta_item_to_card(c.item, "movie");
        EXPECT_EQ(card ? card->id : "(none)", c.id ? c.id : "(none)") << c.item.dump();
        if (card) {
            EXPECT_EQ(card->type, c.type);
        }
    }
    // A name that is not a string gives "Untitled" even though a title is present. A rating of 10
    // is the highest accepted; 10.5 is dropped but the card stays.
    auto named = *meta_item_to_card(json{{"id", 1}, {"poster", p}, {"name", 5}, {"title", "T"}, {"vote_average", 10}}, "tv");
    EXPECT_EQ(named.title, "Untitled");
    EXPECT_EQ(named.rating_tmdb, 10.0);
    EXPECT_EQ(named.type, "series");
    EXPECT_EQ(meta_item_to_card(json{{"id", 1}, {"poster", p}, {"vote_average", 10.5}}, "movie")->rating_tmdb, std::nullopt);
}

}  // namespace
}  // namespace brivanta::catalog
