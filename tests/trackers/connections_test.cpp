// Tracker connections: reading the account's rows, choosing the connection, writing a row,
// the safe error texts, Trakt token replies and renewal.
#include "trackers/connections.h"

#include <gtest/gtest.h>

#include "trackers/queue_fixture.h"

namespace brivanta::trackers {
namespace {

using testing::FakeReply;

TEST(MetadataRows, ReadingRows) {
    struct Case {
        const char* row;
        int64_t id;
        const char* name;
        const char* token;
        const char* refresh;
        bool active;
    };
    // A blank api_key gives way to access_token, and an empty refresh_token to refreshToken, but a
    // null is_active does not give way to isActive. Text is trimmed, so " at " gives "at". The ids
    // 4.2 and 18446744073709551615 give 0, since one is not whole and the other is above the
    // signed 64-bit range, while -3 is kept. The number 1 means active and 0.5 does not.
    const Case cases[] = {
        {R"({"id":"42","name":" Trakt ","api_key":"  ","access_token":" at ","refreshToken":"rt","is_active":"Yes "})",
         42, "Trakt", "at", "rt", true},
        {R"({"id":4.2,"name":"simkl","token":"t","is_active":null,"isActive":true})", 0, "simkl", "t", "", false},
        {R"({"id":"+7","apikey":"k","refresh_token":"","refreshToken":"r","isActive":1})", 7, "", "k", "r", true},
        {R"({"id":18446744073709551615,"active":"no"})", 0, "", "", "", false},
        {R"({"id":"x","is_active":0.5})", 0, "", "", "", false},
        {R"({"id":-3,"is_active":"TRUE"})", -3, "", "", "", true},
        {R"([])", 0, "", "", "", false},
    };
    for (const auto& c : cases) {
        MetadataRow r = parse_metadata_row(json::parse(c.row));
        EXPECT_EQ(r.id, c.id) << c.row;
        EXPECT_EQ(r.name, c.name) << c.row;
        EXPECT_EQ(r.token, c.token) << c.row;
        EXPECT_EQ(r.refresh_token, c.refresh) << c.row;
        EXPECT_EQ(r.is_active, c.active) << c.row;
    }
    // An id of 0 is written as -1, while a real id such as 9 goes out unchanged. The name is
    // trimmed and put in lower case.
    EXPECT_EQ(build_metadata_row(0, " Trakt", "at", "rt", true).dump(),
              R"({"api_key":"at","client_id":"","client_secret":"","id":-1,"is_active":true,"name":"trakt","refresh_token":"rt"})");
    EXPECT_EQ(build_metadata_row(9, "simkl", "a", "", false)["id"], 9);
}

TEST(MetadataRows, SafeErrorTexts) {
    EXPECT_EQ(metadata_error_text(R"({"message":"bad api_key value"})"), "The metadata service rejected the request.");
    // The field name is found whatever its case, and the whole message is replaced, not just that
    // word.
    EXPECT_EQ(metadata_error_text(R"({"error":"Refresh_Token expired"})"), "The metadata service rejected the request.");
    EXPECT_EQ(metadata_error_text(R"({"message":"  Nope  "})"), "Nope");
    EXPECT_EQ(metadata_error_text(R"({"message":"   "})"), "Request failed");
    EXPECT_EQ(metadata_error_text("<html>"), "Request failed");
    EXPECT_EQ(metadata_error_text(R"({"message":5})"), "Request failed");
    std::string long_text(300, 'x');
    // The limit is 180 bytes before the ellipsis, so 300 characters lose 120.
    EXPECT_EQ(sanitize_metadata_error(long_text), std::string(180, 'x') + "…");
    // The accented letter takes two bytes in UTF-8, at positions 179 and 180. A cut at 180 would
    // split it, so the text ends one byte earlier, after 179.
    std::string wide = std::string(179, 'x') + "é" + "yyy";
    EXPECT_EQ(sanitize_metadata_error(wide), std::string(179, 'x') + "…");
}

TEST(MetadataRows, TokenReplies) {
    struct Case {
        long status;
        const char* body;
        TokenReply kind;
        const char* message;
    };
    // A known error word in the body outranks the status, so slow_down is recognised even with a
    // 500. Without one the status decides: 400 with an empty object means still pending, but 400
    // with an unknown word is a failure. A connection needs exactly status 200 and a token that is
    // not blank, so 201 with a token fails.
    const Case cases[] = {
        {400, "{}", TokenReply::pending, ""},
        {400, R"({"error":"weird"})", TokenReply::failed, "Trakt connection failed."},
        {200, R"({"access_token":"  "})", TokenReply::failed, "Trakt connection failed."},
        {200, R"({"access_token":"at"})", TokenReply::connected, ""},
        {201, R"({"access_token":"at"})", TokenReply::failed, "Trakt connection failed."},
        {500, R"({"error":"slow_down"})", TokenReply::slow_down, ""},
        {400, R"({"error":"authorization_pending"})", TokenReply::pending, ""},
        {400, R"({"error":"expired_token"})", TokenReply::expired, ""},
        {400, R"({"error":"invalid_grant"})", TokenReply::denied, ""},
        {403, "null", TokenReply::failed, "Trakt rejected the app credentials."},
        {410, "null", TokenReply::expired, ""},
        {418, "null", TokenReply::denied, ""},
        {429, "null", TokenReply::slow_down, ""},
    };
    for (const auto& c : cases) {
        auto outcome = classify_token_reply(c.status, json::parse(c.body));
        EXPECT_EQ(outcome.kind, c.kind) << c.status << " " << c.body;
        EXPECT_EQ(outcome.message, c.message) << c.status << " " << c.body;
    }
}

class Connections : public testing::QueueFlow {};

TEST_F(Connections, TheFirstUsableRowDecides) {
    // No connection is a successful empty answer, not an error, so value() can be called here.
    EXPECT_FALSE(tracker_connections(*cloud).value());  // no rows
    trackers_fake.add_connection("trakt", "", "rt");            // no token: skipped
    trackers_fake.add_connection("plex", "x", "");              // unknown tracker: skipped
    trackers_fake.add_connection("trakt", "old", "rt0", false);  // inactive: skipped
    // The first row to pass all the checks wins by its place in the listing, so the complete Trakt
    // row after it is not chosen. Its name is matched trimmed and in lower case.
    int64_t simkl = trackers_fake.add_connection(" Simkl ", "simkl-at", "");
    trackers_fake.add_connection("trakt", "trakt-at", "trakt-rt");
    auto c = tracker_connections(*cloud);
    ASSERT_TRUE(c.ok()) << c.error();
    ASSERT_TRUE(*c);
    EXPECT_EQ((*c)->provider, "simkl");
    EXPECT_EQ((*c)->access_token, "simkl-at");
    // The app id comes from this device's environment, not from the row, which is why unsetting a
    // variable below is enough to lose the connection.
    EXPECT_EQ((*c)->client_id, "simkl id");
    EXPECT_EQ((*c)->row_id, simkl);

    // The deciding row's app id missing: no connection, the later Trakt row is not examined.
    testing::ScopedEnv no_simkl("BRIVANTA_SIMKL_CLIENT_ID", nullptr);
    EXPECT_FALSE(tracker_connections(*cloud).value());

    // A signed-out session has no connection and asks nothing.
    sign_in("");
    // Drops the requests of the earlier look-ups, so that zero means the signed-out one sent
    // nothing.
    fake.clear_requests();
    EXPECT_FALSE(tracker_connections(*cloud).value());
    EXPECT_EQ(fake.count("GET", "/api/account/metadatas"), 0u);
}

TEST_F(Connections, RowWritesAndTheirFailures) {
    fake.script("POST", "/api/account/metadatas",
                FakeReply::raw(500, R"({"message":"column api_key is missing"})"));
    // The message names a credential field, so it is replaced, but the HTTP status in front of it
    // is kept.
    EXPECT_EQ(post_metadata_row(*cloud, tokens.access_token, build_metadata_row(1, "trakt", "a", "r", true)).error(),
              "HTTP 500 Internal Server Error: The metadata service rejected the request.");
    fake.script("POST", "/api/account/metadatas", FakeReply::raw(400, "oops"));
    EXPECT_EQ(post_metadata_row(*cloud, tokens.access_token, json::object()).error(), "HTTP 400 Bad Request: Request failed");
    fake.script("POST", "/api/account/metadatas", FakeReply::refused(200, " Busy "));
    // A refusal that arrives with status 200 gives its trimmed message without a status in front.
    EXPECT_EQ(post_metadata_row(*cloud, tokens.access_token, json::object()).error(), "Busy");
    fake.script("POST", "/api/account/metadatas", FakeReply::raw(200, "not an envelope"));
    // With status 200, a body that cannot be read as an envelope still counts as a successful
    // write.
    EXPECT_TRUE(post_metadata_row(*cloud, tokens.access_token, json::object()).ok());
}

TEST_F(Connections, RenewalStoresTheNewPairAndNamesRefusals) {
    int64_t row = trackers_fake.add_connection("trakt", "trakt-at", "trakt-rt");
    TrackerConnection c{"trakt", "trakt-at", "trakt-rt", "trakt-cid", row};
    auto fresh = refresh_tracker_token(*cloud, c);
    ASSERT_TRUE(fresh.ok()) << fresh.error();
    EXPECT_EQ(*fresh, "trakt-at-1");
    auto exchange = trackers_fake.peer.requests("POST", "/trakt/oauth/token")[0];
    // The client secret and the old refresh token travel in the body, and the check below makes
    // sure that no Authorization header goes to Trakt with them.
    EXPECT_EQ(exchange.json_body(), json({{"client_id", "trakt-cid"},
                                          {"client_secret", "trakt-secret"},
                                          {"grant_type", "refresh_token"},
                                          {"redirect_uri", "urn:ietf:wg:oauth:2.0:oob"},
                                          {"refresh_token", "trakt-rt"}}));
    EXPECT_FALSE(exchange.has_header("Authorization"));
    // The new refresh token must reach the account as well, because the exchange has used up the
    // old one.
    EXPECT_EQ(trackers_fake.rows()[0]["refresh_token"], "trakt-rt-1");

    // The spent refresh token is refused now.
    EXPECT_EQ(refresh_tracker_token(*cloud, c).error(), "Trakt denied the refresh.");
    struct Case {
        FakeReply reply;
        const char* error;
    };
    // A reply with an access token but no refresh token is refused, since the next renewal would
    // have nothing to send. An empty object with 400 is a failure here, although the same reply
    // means pending while a connection is being set up.
    const Case cases[] = {
        {FakeReply::raw(401, "{}"), "Trakt rejected the app credentials."},
        {FakeReply::raw(400, R"({"error":"expired_token"})"), "The Trakt connection expired. Connect again."},
        {FakeReply::raw(200, R"({"access_token":"a"})"), "Trakt refresh did not return a token."},
        {FakeReply::raw(400, "{}"), "Trakt refresh failed."},
    };
    for (const auto& k : cases) {
        trackers_fake.peer.script("POST", "/trakt/oauth/token", k.reply);
        EXPECT_EQ(refresh_tracker_token(*cloud, c).error(), k.error);
    }
    testing::ScopedEnv no_secret("BRIVANTA_TRAKT_CLIENT_SECRET", nullptr);
    // Looks for the sentence inside the error, because the text may hold more than that.
    EXPECT_NE(refresh_tracker_token(*cloud, c).error().find("Trakt app credentials are not on this device."),
              std::string::npos);
}

TEST_F(Connections, APairTheAccountCouldNotTakeIsUsedAndStoredLater) {
    int64_t row = trackers_fake.add_connection("trakt", "trakt-at", "trakt-rt");
    // Trakt has already replaced the pair when this write fails. Reporting an error and dropping
    // the new pair would leave the account with a spent refresh token and no way to renew.
    fake.script("POST", "/api/account/metadatas", FakeReply::raw(503, R"({"message":"later"})"));
    auto fresh = refresh_tracker_token(*cloud, TrackerConnection{"trakt", "trakt-at", "trakt-rt", "trakt-cid", row});
    ASSERT_TRUE(fresh.ok()) << fresh.error();
    EXPECT_EQ(*fresh, "trakt-at-1");
    EXPECT_EQ(trackers_fake.rows()[0]["refresh_token"], "trakt-rt");  // not stored yet

    // The next look-up stores the kept pair and works with it, not with the spent one.
    auto c = tracker_connections(*cloud);
    ASSERT_TRUE(c.ok() && *c);
    EXPECT_EQ((*c)->access_token, "trakt-at-1");
    EXPECT_EQ((*c)->refresh_token, "trakt-rt-1");
    // The look-up itself wrote the kept pair to the row; no second renewal took place, or the
    // suffix would have moved on from 1.
    EXPECT_EQ(trackers_fake.rows()[0]["api_key"], "trakt-at-1");
    EXPECT_EQ(trackers_fake.rows()[0]["refresh_token"], "trakt-rt-1");
    // Once stored, the pair is simply read back, and a further look-up gives the same tokens.
    auto again = tracker_connections(*cloud);
    EXPECT_EQ((*again)->refresh_token, "trakt-rt-1");
}

}  // namespace
}  // namespace brivanta::trackers
