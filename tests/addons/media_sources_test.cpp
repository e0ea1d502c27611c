/*
 * Checks the smoke test that counts an account's resolvers, playlists, add-ons and metadata
 * trackers, and the conversion of tracker rows for display. The fixture tests fill a fake cloud
 * account, or script failing replies, and compare the whole result as one line of text. A failure
 * is expected to stay in the pillar it belongs to, except when it ends the session, which the
 * later pillars then notice.
 */
#include "addons/media_sources.h"

#include <gtest/gtest.h>

#include "addons_fixture.h"
#include "core/text.h"

namespace brivanta::addons {
namespace {

using testing::FakeReply;
using testing::kEmail;

// Flattens a result to text such as "resolvers=2;addons=!HTTP 500 ...;", so one comparison covers
// names, order, counts and errors. A failed pillar without an error text shows as "!?".
std::string pillars(const MediaSourcesSmokeResult& r) {
    std::string out;
    for (const auto& p : r.pillars)
        out += p.id + "=" + (p.ok ? std::to_string(p.count) : "!" + p.error.value_or("?")) + ";";
    return out;
}

TEST(TrackerRows, DisplayForm) {
    // The id may arrive as a numeric string. The token itself is not part of the output, only
    // whether a non-blank one exists.
    EXPECT_EQ(to_json(metadata_connection_row(json{{"id", "12"}, {"name", "trakt"}, {"isActive", true},
                                                   {"access_token", " t "}}))
                  .dump(),
              R"({"id":12,"name":"trakt","isActive":true,"hasToken":true})");
    // Unusable values fall back instead of failing: a negative id becomes 0, a blank token counts
    // as none, and an "is_active" that is not a boolean leaves the row inactive although "active"
    // is true.
    EXPECT_EQ(to_json(metadata_connection_row(json{{"id", "-3"}, {"is_active", "yes"}, {"active", true},
                                                   {"token", "   "}}))
                  .dump(),
              R"({"id":0,"name":"unknown","isActive":false,"hasToken":false})");
    EXPECT_EQ(metadata_connection_row(json(4)).name, "unknown");
}

class MediaSources : public testing::AddonsTest {};

TEST_F(MediaSources, TheFourCounts) {
    sign_in();
    addon_routes.set_resolvers(kEmail, json::array({{{"id", 1}}, {{"id", 2}, {"is_active", true}}}));
    addon_routes.set_metadatas(kEmail, json::array({{{"id", 5}, {"name", "simkl"}, {"refresh_token", "r"}}}));
    account([](testing::CloudAccount& a) {
        a.playlists = json::array({{{"id", 1}}, {{"id", 2}}, {{"id", 3}}});
        a.thirdparties = json::array({{{"id", 1}}, {{"id", 2}}});
        a.sync_thirdparties = json::array({{{"url", "u"}}});
    });
    auto r = media_sources_smoke(*client);
    EXPECT_EQ(to_json(r)["profileId"], "p1");
    // The add-on count adds both lists: two account rows and one synchronised package make 3.
    // Inactive resolvers are counted too.
    EXPECT_EQ(pillars(r), "resolvers=2;playlists=3;addons=3;metadata=1;");

    // An add-on list that cannot be read fails the pillar, whichever of the two it is.
    for (const char* path : {"/api/v2/sync/thirdparties", "/api/account/thirdparties"}) {
        cloud.script("GET", path, FakeReply::raw(500, "down"));
        // One readable list does not yield a partial count; the pillar shows the error in place of
        // a number.
        EXPECT_EQ(pillars(media_sources_smoke(*client)),
                  "resolvers=2;playlists=3;addons=!HTTP 500 Internal Server Error: down;metadata=1;")
            << path;
    }

    auto rows = metadatas_list(*client);
    ASSERT_TRUE(rows.ok()) << rows.error();
    ASSERT_EQ(rows->size(), 1u);
    // A "refresh_token" alone is enough for the row to count as having a token.
    EXPECT_TRUE((*rows)[0].has_token);
}

TEST_F(MediaSources, FailuresLandInTheirPillars) {
    auto signed_out = media_sources_smoke(*client);
    EXPECT_TRUE(to_json(signed_out)["profileId"].is_null());
    EXPECT_EQ(pillars(signed_out),
              "resolvers=!Not signed in;playlists=!Not signed in;addons=!Not signed in;metadata=!Not signed in;");
    EXPECT_EQ(metadatas_list(*client).error(), "Not signed in");

    sign_in();
    cloud.script("GET", "/api/account/metadatas", FakeReply::raw(502, std::string(300, 'e')));
    // HTTP 200 with "success" false is still a failure, and without a message of its own it gets
    // the generic text.
    cloud.script("GET", "/api/account/resolvers", FakeReply::raw(200, R"({"success":false})"));
    auto r = media_sources_smoke(*client);
    EXPECT_EQ(r.pillars[0].error, std::optional<std::string>("Cloud request failed"));
    // Two limits apply in turn. The HTTP error quotes 200 characters of the body, then the pillar
    // cuts the whole text to 160: the 22 characters of "HTTP 502 Bad Gateway: " leave room for 138
    // of the body. The size below adds the ellipsis in bytes, as it takes more than one.
    EXPECT_EQ(*r.pillars[3].error, cut_text("HTTP 502 Bad Gateway: " + std::string(200, 'e') + "…", 160));
    EXPECT_EQ(r.pillars[3].error->size(), 160u + std::string("…").size());
    cloud.script("GET", "/api/account/metadatas", FakeReply::raw(200, R"({"success":true,"data":{"x":1}})"));
    // Data that is an object where a list is expected reads as an empty list, not as an error.
    EXPECT_TRUE(metadatas_list(*client)->empty());
}

TEST_F(MediaSources, AnAuthorisationFailureWithoutRefreshTokenEndsTheSession) {
    auto t = sign_in();
    store::StoredSession s = *store::load_session();
    // The stored session must lose its refresh token before the access token is revoked and used;
    // with one left, the cloud client could renew the session instead of ending it.
    s.refresh_token.reset();
    ASSERT_TRUE(store::save_session(s).ok());
    cloud.revoke_access(t.access_token);
    auto r = media_sources_smoke(*client);
    // Only the first pillar meets the refused token. That ends the session, so the three after it
    // find nobody signed in.
    EXPECT_EQ(pillars(r), "resolvers=!Session invalid — sign in again;playlists=!Not signed in;"
                          "addons=!Not signed in;metadata=!Not signed in;");
}

}  // namespace
}  // namespace brivanta::addons
