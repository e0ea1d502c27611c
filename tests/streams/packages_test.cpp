/*
 * Covers the path from an account's package rows to the addresses asked for streams: listing the
 * rows of one resource, ordering and labelling them, and filling in each row's address template.
 * The template and text helpers are called directly with literal JSON. The listing tests go
 * through a fake cloud, where they sign in first and then set the packages or script refusals to
 * follow one session renewal.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fixture.h"
#include "streams/packages.h"

namespace brivanta::streams {
namespace {

SourcesResolveRequest title(std::optional<std::string> imdb, std::optional<std::string> tmdb = {},
                            std::optional<std::string> trakt = {}) {
    SourcesResolveRequest r;
    r.type = "movie";
    r.imdb = std::move(imdb);
    r.tmdb = std::move(tmdb);
    r.trakt = std::move(trakt);
    r.season = 1;
    r.episode = 2;
    return r;
}

TEST(Packages, ResourceAddresses) {
    json base = {{"type", "stream"}, {"url", "https://a.example/%type/%query.json"},
                 {"query", {{"movie", "movie/%keywords"}, {"series", "series/%keywords:%season:%episode"}}}};
    // Copies base and applies the changes; a null here removes the key, so a row can lack a field
    // altogether.
    auto with = [&](json changes) {
        json row = base;
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            if (it->is_null()) row.erase(it.key());
            else row[it.key()] = *it;
        }
        return row;
    };
    struct Case {
        json row;
        SourcesResolveRequest request;
        std::string media;
        std::string want;  // the address or the error
    };
    // The resource name fills %type and the query chosen for the media fills %query: for tv,
    // "series/%keywords:%season:%episode" becomes "series/tt1:1:2". A row without a series query
    // can use its tv one. Keywords choose which id is used; naming only tmdb without having one is
    // an error, while the unknown word "other" still gives the imdb id. The id goes in before the
    // season, so "tt%season" ends up as "tt1". The type must match exactly, hence the refusal of
    // "Stream".
    std::vector<Case> cases = {
        {base, title("tt1"), "movie", "https://a.example/stream/movie/tt1.json"},
        {base, title("tt1"), "tv", "https://a.example/stream/series/tt1:1:2.json"},
        {with({{"type", "Stream"}}), title("tt1"), "movie", "Skip package type=Stream (want stream)"},
        {with({{"url", nullptr}}), title("tt1"), "movie", "Package missing url"},
        {with({{"keywords", {"TMDB", "imdb"}}}), title("tt1", "9"), "movie", "https://a.example/stream/movie/tt1.json"},
        {with({{"keywords", {"tmdb"}}}), title("tt1"), "movie", "Missing preferred id (imdb/tmdb) for package keywords"},
        {with({{"keywords", {"trakt"}}}), title("tt1", {}, "77"), "movie", "https://a.example/stream/movie/77.json"},
        {with({{"keywords", {"other"}}}), title("tt1"), "movie", "https://a.example/stream/movie/tt1.json"},
        {with({{"query", {{"tv", "tv/%keywords"}}}}), title("tt1"), "tv", "https://a.example/stream/tv/tt1.json"},
        {with({{"query", {{"movie", "m"}}}}), title("tt1"), "tv", "Package missing query.tv"},
        {with({{"query", nullptr}}), title("tt1"), "movie", "Package missing query.movie"},
        {with({{"url", "https://a.example/%type"}}), title("tt1"), "movie", "https://a.example/stream"},
        {base, title("tt%season"), "movie", "https://a.example/stream/movie/tt1.json"},
        {base, title(""), "movie", "Missing preferred id (imdb/tmdb) for package keywords"},
    };
    for (const auto& c : cases) {
        // Success and failure share one expected column: the address if there is one, otherwise
        // the error text.
        auto r = build_addon_resource_url(c.row, c.request, c.media, "stream");
        EXPECT_EQ(r ? *r : r.error(), c.want) << c.row.dump();
    }
}

TEST(Packages, LabelsAndRecencyOrder) {
    // A master_name that is present decides the label even when unusable: the number 5 gives
    // "Addon" and an empty text stays empty, neither falling back to name.
    EXPECT_EQ(addon_package_label({{"master_name", 5}, {"name", "N"}}), "Addon");
    EXPECT_EQ(addon_package_label({{"master_name", ""}, {"name", "N"}}), "");
    EXPECT_EQ(addon_package_label({{"name", "N"}}), "N");
    EXPECT_EQ(addon_package_label(json::array()), "Addon");

    // Newest comes first, and equal stamps are ordered by name with capitals first, so "B"
    // precedes "b". A null last_updated hides the 2027 lastUpdated beside it, which puts nullstamp
    // among the undated rows. The two "same" rows compare equal, and only a stable sort keeps
    // their tags in input order.
    std::vector<json> rows = {
        {{"name", "none"}},
        {{"name", "old"}, {"last_updated", "2026-01-01T00:00:00Z"}},
        {{"name", "nullstamp"}, {"last_updated", nullptr}, {"lastUpdated", "2027-01-01T00:00:00Z"}},
        {{"name", "camel"}, {"lastUpdated", "2026-01-02T00:00:00Z"}},
        {{"name", "b"}, {"last_updated", "2026-01-03T00:00:00Z"}},
        {{"name", "B"}, {"last_updated", "2026-01-03T00:00:00Z"}},
        {{"name", "same"}, {"tag", 1}},
        {{"name", "same"}, {"tag", 2}},
    };
    std::stable_sort(rows.begin(), rows.end(), package_recency_less);
    std::vector<std::string> order;
    for (const auto& r : rows) order.push_back(r["name"].get<std::string>() + (r.contains("tag") ? std::to_string(r["tag"].get<int>()) : ""));
    EXPECT_EQ(order, (std::vector<std::string>{"B", "b", "camel", "old", "none", "nullstamp", "same1", "same2"}));
}

TEST(Packages, SmallTexts) {
    EXPECT_EQ(map_session_expired_error("HTTP 401 Unauthorized: x"), kSessionRevoked);
    EXPECT_EQ(map_session_expired_error("Invalid Access Token"), kSessionRevoked);
    EXPECT_EQ(map_session_expired_error("Not signed in"), "Not signed in");
    EXPECT_EQ(clip_sources_text(std::string(200, 'a'), 200), std::string(200, 'a'));
    EXPECT_EQ(clip_sources_text(std::string(250, 'a'), 200), std::string(200, 'a') + "…");
    // The limit counts bytes but never splits a character: 199 letters plus a two-byte é make 201
    // bytes, so the cut falls back to 199.
    EXPECT_EQ(clip_sources_text(std::string(199, 'a') + "\xC3\xA9", 200), std::string(199, 'a') + "…");
    // Replacement goes character by character: the plus and the space give two underscores, the
    // two-byte é below only one.
    EXPECT_EQ(safe_label("Torrent+ HD"), "Torrent__HD");
    EXPECT_EQ(safe_label("Caf\xC3\xA9"), "Caf_");
}

class PackageListing : public testing::StreamsTest {};

TEST_F(PackageListing, KeepsTheRowsOfOneResourceInListingOrder) {
    sign_in();
    // Listing ignores the letter case of type, unlike the address builder. The row without a type
    // and the bare text are passed over without failing the rest.
    set_packages({{{"type", "subtitles"}, {"name", "a"}}, {{"type", "Subtitles"}, {"name", "b"}},
                  {{"type", "stream"}, {"name", "c"}}, {{"name", "d"}}, "text", {{"type", "SUBTITLES"}, {"name", "e"}}});
    auto rows = list_packages_with_retry(*client, "subtitles");
    ASSERT_TRUE(rows) << rows.error();
    std::vector<std::string> names;
    for (const auto& r : *rows) names.push_back(r["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "e"}));
}

TEST_F(PackageListing, RefusalsAreRenewedOnceAndWorded) {
    sign_in();
    // A refused listing is renewed once and then answered.
    cloud.script("GET", "/api/v2/sync/thirdparties", testing::FakeReply::refused(401, "unauthorized"));
    set_packages({{{"type", "stream"}, {"name", "a"}}});
    auto rows = list_packages_with_retry(*client, "stream");
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(rows->size(), 1u);
    EXPECT_EQ(cloud.count("POST", "/api/v2/refresh"), 1u);

    // Refused again after the renewal: the page's wording.
    cloud.script("GET", "/api/v2/sync/thirdparties", testing::FakeReply::refused(401, "unauthorized"), 2);
    auto again = list_packages_with_retry(*client, "stream");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), kSessionRevoked);

    // A plain failure passes unchanged.
    cloud.script("GET", "/api/v2/sync/thirdparties", testing::FakeReply::raw(500, std::string(250, 'x')));
    // Only the reply's body is clipped to 200 bytes; the status prefix comes on top of that.
    auto down = list_packages_with_retry(*client, "stream");
    ASSERT_FALSE(down);
    EXPECT_EQ(down.error(), "HTTP 500 Internal Server Error: " + std::string(200, 'x') + "…");
}

}  // namespace
}  // namespace brivanta::streams
