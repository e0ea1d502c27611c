// Account information, profiles and the PIN proof against the fake cloud service.
#include "account/account.h"

#include <gtest/gtest.h>

#include "fakes/fake_cloud.h"
#include "support/test_support.h"

namespace brivanta::account {
namespace {

using testing::FakeCloud;
using testing::FakeReply;

// Members are built in the order they are declared, so `token` must stay below `fake`, which
// issues it. Each test gets a new fixture. Adding the account leaves no entry in the request log,
// so tests can count their own requests from zero.
class Account : public ::testing::Test {
protected:
    testing::TempHome home;
    FakeCloud fake;
    std::shared_ptr<cloud::CloudClient> client = cloud::make_cloud_client().value();
    std::string token = fake.add_account("ann@example.com", "pw", "Ann").access_token;
};

TEST_F(Account, InformationCarriesTheVersionHeaderAndNoBody) {
    auto info = fetch_account_information(*client, token);
    ASSERT_TRUE(info.ok()) << info.error();
    EXPECT_EQ(info->id, 1);
    EXPECT_EQ(info->email, std::optional<std::string>("ann@example.com"));
    EXPECT_EQ(info->display_name, std::optional<std::string>("Ann"));
    auto sent = fake.requests("GET", "/api/v2/account/information");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Version"), "128");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + token);
    // The content type is expected even though this GET has an empty body.
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    EXPECT_TRUE(sent[0].body.empty());
}

TEST_F(Account, InformationReadingTable) {
    struct Case {
        std::string data;
        std::string error;  // contained; "" = read
    };
    // Each row becomes the `data` of an otherwise successful envelope. All fields may be absent
    // and unknown ones are skipped, but a present value must have the right kind: the id "42" in
    // quotes is refused, not converted. A null `data` counts as missing.
    const Case cases[] = {
        {R"({})", ""},
        {R"({"display_name":null,"id":42,"other":"x"})", ""},
        {R"({"id":"42"})", "Bad envelope: invalid type: string, expected i64"},
        {R"({"email":5})", "Bad envelope: invalid type: integer, expected a string"},
        {R"(null)", "Cloud response missing data"},
    };
    for (const auto& c : cases) {
        fake.script("GET", "/api/v2/account/information", FakeReply::raw(200, R"({"success":true,"data":)" + c.data + "}"));
        auto info = fetch_account_information(*client, token);
        // The rows that are read carry no email and at most a null display name, so both must come
        // back empty.
        if (c.error.empty()) {
            ASSERT_TRUE(info.ok()) << c.data << ": " << info.error();
            EXPECT_FALSE(info->email || info->display_name) << c.data;
        } else {
            ASSERT_FALSE(info.ok()) << c.data;
            EXPECT_NE(info.error().find(c.error), std::string::npos) << info.error();
        }
    }
    // A line feed cannot stand in an HTTP header value, so this token fails on the header and not
    // on a reply.
    EXPECT_EQ(fetch_account_information(*client, "bad\ntoken").error(), "failed to parse header value");
}

// Fixes how the two spellings of a key compete: a camelCase key that is present wins, even when
// its value is unusable. So "profileName":null hides "profile_name":"x", and "isKidProfile":"true"
// hides a real true under the other name. A wrong kind leaves a field at its default, except for
// the id, where it refuses the element.
TEST(AccountProfileReading, ElementTable) {
    struct Case {
        std::string element;
        std::optional<AccountProfile> profile;  // none: "profile missing id"
    };
    AccountProfile p1;
    p1.profile_id = "p1";
    AccountProfile empty_name = p1;
    empty_name.profile_name = "";
    // The positions are id, name, kid, default, PIN, language and avatar. The matching row mixes
    // both spellings and keeps the empty language as an empty string.
    AccountProfile full{"p2", "Kid", true, true, true, "", "av-3"};
    const Case cases[] = {
        {R"({"profile_id":"p1"})", p1},
        {R"({"profileId":"p1","profileName":""})", empty_name},
        {R"({"profileId":"p1","profileName":null,"profile_name":"x"})", p1},
        {R"({"profileId":"p1","isKidProfile":"true","is_kid_profile":true,"pinEnabled":1})", p1},
        {R"({"profileId":"p2","profile_name":"Kid","is_kid_profile":true,"isDefault":true,"pin_enabled":true,)"
         R"("language":"","avatar_id":"av-3"})",
         full},
        {R"({"profileId":"p1","language":7,"avatarId":false})", p1},
        {R"({"profileId":7,"profile_id":"p1"})", std::nullopt},
        {R"({"name":"x"})", std::nullopt},
        {R"("p1")", std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = read_account_profile(json::parse(c.element));
        if (c.profile) {
            ASSERT_TRUE(r.ok()) << c.element;
            EXPECT_EQ(*r, *c.profile) << c.element;
        } else {
            // "read" stands in when an element was accepted by mistake, so the comparison fails
            // with a readable text and error() is not asked of a success.
            EXPECT_EQ(r.ok() ? "read" : r.error(), "profile missing id") << c.element;
        }
    }
}

TEST_F(Account, ProfileListTable) {
    struct Case {
        FakeReply reply;
        std::string result;  // "n profiles" or the error text (contained)
    };
    // An empty array is a valid list of none, while null and an object each have their own
    // refusal. One element without an id refuses the whole list, even after two good ones.
    const Case cases[] = {
        {FakeReply::ok(json::array()), "0 profiles"},
        {FakeReply::ok(json::parse(R"([{"profileId":"a"},{"profile_id":"b"}])")), "2 profiles"},
        {FakeReply::raw(200, R"({"success":true,"data":null})"), "No profiles data"},
        {FakeReply::ok(json::object()), "Profiles data is not an array"},
        {FakeReply::ok(json::parse(R"([{"profileId":"a"},{"profileId":"b"},{"x":1}])")), "profile missing id"},
        {FakeReply::raw(200, R"({"success":false,"message":""})"), "Cloud request failed"},
        {FakeReply::refused(200, "No access"), "No access"},
        {FakeReply::raw(200, R"({"data":{"access_token":"at-secret"}})"), "Bad envelope: missing field `success` at"},
        {FakeReply::raw(403, "nope"), "HTTP 403 Forbidden: nope"},
    };
    for (const auto& c : cases) {
        fake.script("GET", "/api/v2/account/profiles", c.reply);
        auto r = fetch_profiles(*client, token);
        // Success and failure are folded into one string, so a single column of the table can
        // describe either.
        std::string got = r.ok() ? std::to_string(r->size()) + " profiles" : r.error();
        if (c.result.empty())
            EXPECT_EQ(got, "");
        else
            EXPECT_NE(got.find(c.result), std::string::npos) << got;
        // Checked for each row, but aimed at the reply holding "at-secret": its error must not
        // quote the body.
        EXPECT_EQ(got.find("body="), std::string::npos) << got;  // this reader quotes no body
    }
}

TEST(AccountProfileWriting, AllSevenKeysInOrder) {
    std::vector<AccountProfile> list = {{"p1", "Main", false, true, false, std::nullopt, std::nullopt},
                                        {"p2", "Kid", true, false, true, "de", "a1"}};
    // Comparing the dumped text pins the key order as well as the values, and shows that empty
    // optionals are written as null instead of being left out.
    EXPECT_EQ(serialize_account_profiles(list).dump(),
              R"([{"profileId":"p1","profileName":"Main","isKidProfile":false,"isDefault":true,"pinEnabled":false,)"
              R"("language":null,"avatarId":null},{"profileId":"p2","profileName":"Kid","isKidProfile":true,)"
              R"("isDefault":false,"pinEnabled":true,"language":"de","avatarId":"a1"}])");
}

TEST_F(Account, PinProofSendsSortedBodyToTheEncodedProfile) {
    // The profile and its PIN are put straight into the fake's state, so the log below holds only
    // the PIN request.
    fake.edit([](testing::FakeCloudState& s) {
        auto* a = s.account("ann@example.com");
        // The id contains "/" and "?" on purpose: unescaped, the first would add a path segment
        // and the second would begin a query.
        a->profiles.push_back({{"profileId", "kid/1?x"}, {"pinEnabled", true}});
        a->pins["kid/1?x"] = "1234";
    });
    auto pin_token = verify_profile_pin(*client, token, "kid/1?x", "1234", "dev-9");
    ASSERT_TRUE(pin_token.ok()) << pin_token.error();
    // The token repeats the id in its plain form, which shows that the escaping was undone on the
    // other side.
    EXPECT_EQ(*pin_token, "pin-kid/1?x");
    auto sent = fake.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, "/api/v2/account/profile/kid%2F1%3Fx/verify-pin");
    // The keys stand in alphabetical order, deviceId before pin, although the call passes the PIN
    // first.
    EXPECT_EQ(sent[0].body, R"({"deviceId":"dev-9","pin":"1234"})");
    // This wrong PIN does reach the service and is the second logged request; the empty id after
    // it must leave the count at two.
    EXPECT_EQ(verify_profile_pin(*client, token, "kid/1?x", "0000", "dev-9").error(), "Wrong PIN");

    EXPECT_EQ(verify_profile_pin(*client, token, "", "1234", "dev-9").error(), "Missing id");
    EXPECT_EQ(fake.requests().size(), 2u);  // the empty id sent nothing
}

TEST_F(Account, PinReplyTable) {
    struct Case {
        std::string body;
        std::string result;  // the token, or the error (contained)
    };
    // A token counts only together with "verified":true. A missing `verified` is read as not
    // verified, whereas null is an envelope error. A message from the service replaces the
    // standard failure text, but a null message is again a wrong kind.
    const Case cases[] = {
        {R"({"success":true,"data":{"verified":true,"token":"T1"}})", "T1"},
        {R"({"success":true,"data":{"verified":true,"token":""}})", "PIN verify returned empty token"},
        {R"({"success":true,"data":{"verified":true,"token":null}})", "PIN verify returned empty token"},
        {R"({"success":true,"data":{"token":"T1"}})", "PIN verification failed"},
        {R"({"success":true,"data":{"verified":false,"message":"Locked"}})", "Locked"},
        {R"({"success":true,"data":{"verified":null}})", "Bad envelope: invalid type: null, expected a boolean"},
        {R"({"success":true,"data":{"verified":false,"message":null}})", "Bad envelope: invalid type: null"},
        {R"({"success":false,"message":""})", "Cloud request failed"},
        {R"({"success":true})", "Cloud response missing data"},
        {R"({"success":true,"data":{"verified":false,"token":"T9","x":{}}})", "PIN verification failed"},
    };
    for (const auto& c : cases) {
        // The braces in the scripted path take the place of the profile id, here "p-main".
        fake.script("POST", "/api/v2/account/profile/{}/verify-pin", FakeReply::raw(200, c.body));
        auto r = verify_profile_pin(*client, token, "p-main", "1", "d");
        std::string got = r.ok() ? *r : r.error();
        EXPECT_NE(got.find(c.result), std::string::npos) << c.body << " -> " << got;
        // Only the last row contains T9: a token sent along with a refusal must appear neither as
        // the result nor in the error.
        EXPECT_EQ(got.find("T9"), std::string::npos);
    }
}

TEST(PinTokenHeaders, TrimmedAndOnlyWhenGiven) {
    using H = cloud::Headers;
    H base = {{"Authorization", "Bearer t"}, {"Content-Type", "application/json"}};
    EXPECT_EQ(pin_token_headers("t", std::nullopt).value(), base);
    // A PIN token of nothing but white space counts as none, so no empty header is added.
    EXPECT_EQ(pin_token_headers("t", " \t ").value(), base);
    H with = base;
    // The list is compared in order, so the extra header has to come last.
    with.emplace_back("X-Profile-Pin-Token", "pt");
    EXPECT_EQ(pin_token_headers("t", "  pt\n").value(), with);
    // A control character inside the token survives the trimming and is refused. The hex escape
    // ends before "t" because that is not a hex digit; a letter from a to f there would become
    // part of it.
    EXPECT_EQ(pin_token_headers("t", "p\x01t").error(), "failed to parse header value");
    // Only the PIN token is trimmed: a line feed at its end was removed above, while a carriage
    // return ending the access token is an error.
    EXPECT_EQ(pin_token_headers("t\r", "pt").error(), "failed to parse header value");
}

}  // namespace
}  // namespace brivanta::account
