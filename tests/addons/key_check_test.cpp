/*
 * Checks how a debrid provider's answer is turned into a verdict on a key, how the key is sent,
 * and that it stays out of error texts. Most tests go through `check`, which sets the fake
 * provider's answer and then calls check_resolver_key; the last one uses resolvers_validate, which
 * first cleans up the provider name and the key. A refused key is a normal result with ok false
 * and an error text, while an unusable name or key makes resolvers_validate itself fail. The
 * recorded requests show which calls reached a provider.
 */
#include "addons/key_check.h"

#include <gtest/gtest.h>

#include "addons_fixture.h"
#include "core/text.h"

namespace brivanta::addons {
namespace {

// In a query "+" becomes %2B and "/" becomes %2F, so the raw and the encoded form differ and both
// must be masked. The tests for leaks search for the part "secret", which is the same in both
// forms.
constexpr const char* kKey = "KEY+secret/42";  // percent-encoding changes it

class KeyCheck : public testing::AddonsTest {
protected:
    // The answer has to be set before the call, because the check sends its request at once.
    ResolverValidateResult check(const std::string& provider, int status, std::string body) {
        debrid.set(provider, status, std::move(body));
        return check_resolver_key(*client->http, provider, kKey);
    }
};

// Each provider's reading of its account answer: valid or refused, and what it reports.
TEST_F(KeyCheck, EachProvidersAnswers) {
    struct Case {
        const char* provider;
        int status;
        const char* body;
        bool ok;
        // Empty braces in the table mean no value. Comparing optionals keeps that apart from empty
        // text: Premiumize's empty "message" is expected as a present but empty error.
        std::optional<std::string> username;
        std::optional<std::string> detail;
        std::optional<std::string> error;
    };
    // The first field present decides, even if it is no text. TorBox's numeric email 7 hides the
    // username "u", so no name is reported, and a numeric "detail" hides the "error" beside it, so
    // the stock text is used. Premiumize's customer_id is written out as JSON: 123 becomes 123,
    // but the text c1 keeps its quotes. EasyDebrid and Offcloud accept a 200 answer even when the
    // body is not JSON.
    const Case cases[] = {
        {"torbox", 200, R"({"success":true,"data":{"email":7,"username":"u"}})", true, {}, {}, {}},
        {"torbox", 200, R"({"data":{"user":"tb"}})", true, "tb", {}, {}},
        {"torbox", 200, R"({"success":false})", false, {}, {}, "TorBox rejected key"},
        {"torbox", 200, R"({"success":false,"detail":"Bad token"})", false, {}, {}, "Bad token"},
        {"torbox", 200, R"({"success":false,"detail":3,"error":"e"})", false, {}, {}, "TorBox rejected key"},
        {"realdebrid", 200, R"({"username":"rd-user","type":"premium"})", true, "rd-user", "premium", {}},
        {"realdebrid", 200, R"({"id":5,"email":3})", true, {}, {}, {}},
        // An answer that is no account record proves nothing about the key.
        {"realdebrid", 200, R"({"error":"bad_token","error_code":8})", false, {}, {}, "bad_token"},
        {"realdebrid", 200, R"({"type":"premium"})", false, {}, {}, "Real-Debrid answer is not an account record"},
        {"realdebrid", 200, R"([{"username":"rd-user"}])", false, {}, {}, "Real-Debrid answer is not an account record"},
        {"realdebrid", 200, "null", false, {}, {}, "Real-Debrid answer is not an account record"},
        {"alldebrid", 200, R"({"status":"success","data":{"user":{"username":"ad"}}})", true, "ad", {}, {}},
        {"alldebrid", 200, R"({"status":"error","error":{}})", false, {}, {}, "AllDebrid rejected key"},
        {"alldebrid", 200, R"({"status":"error","error":{"message":"expired"}})", false, {}, {}, "expired"},
        {"premiumize", 200, R"({"status":"success","customer_id":123,"premium_until":456})", true, "123",
         "premium_until=456", {}},
        {"premiumize", 200, R"({"customer_id":"c1"})", true, "\"c1\"", {}, {}},
        {"premiumize", 200, R"({"status":"error"})", false, {}, {}, "Premiumize rejected key"},
        {"premiumize", 200, R"({"status":"error","message":""})", false, {}, {}, ""},
        {"debridlink", 200, R"({"success":true,"value":{"email":"dl@x"}})", true, "dl@x", {}, {}},
        {"debridlink", 200, R"({"success":false,"error":"x"})", false, {}, {}, "Debrid-Link rejected key"},
        {"easydebrid", 200, "not json", true, {}, {}, {}},
        {"easydebrid", 200, R"({"id":9})", true, "9", {}, {}},
        {"offcloud", 200, R"({"userId":42})", true, "42", {}, {}},
        {"offcloud", 200, "", true, {}, {}, {}},
        {"debrider", 200, R"({"username":"d"})", true, "d", {}, {}},
        {"realdebrid", 401, R"({"error":"bad_token"})", false, {}, {}, R"(Real-Debrid HTTP 401 Unauthorized: {"error":"bad_token"})"},
        {"debrider", 599, "x", false, {}, {}, "Debrider HTTP 599 <unknown status code>: x"},
    };
    for (const auto& c : cases) {
        auto r = check(c.provider, c.status, c.body);
        // Names the provider and the body when one of the checks below it fails, since all cases
        // share the same lines.
        SCOPED_TRACE(std::string(c.provider) + " " + c.body);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.provider, c.provider);
        EXPECT_EQ(r.username, c.username);
        EXPECT_EQ(r.detail, c.detail);
        EXPECT_EQ(r.error, c.error);
    }
    // Garbage from a provider whose answer must be JSON is a refusal with the reader's text.
    for (const char* p : {"torbox", "realdebrid", "alldebrid", "premiumize", "debridlink"}) {
        auto r = check(p, 200, "<html>");
        EXPECT_FALSE(r.ok) << p;
        // Only the presence of a text is checked, because its wording comes from the JSON reader.
        EXPECT_TRUE(r.error && !r.error->empty()) << p;
    }
}

// A 2xx answer proves a key only when it has the shape of the provider's account record:
// Real-Debrid's names the account by a text username or e-mail or an integer id, TorBox's
// is an object whose "success", when it has one, is the boolean true.
TEST_F(KeyCheck, AnswersOfTheWrongShapeRefuseTheKey) {
    struct Case {
        const char* provider;
        const char* body;
        bool ok;
        std::optional<std::string> username;
        std::optional<std::string> error;
    };
    constexpr const char* kNoRecord = "Real-Debrid answer is not an account record";
    // Fields of the wrong type count as missing: for Real-Debrid the text "42", 4.5 and true are
    // no integer id. A text "error" in the answer goes before the stock text, so
    // {"username":5,"error":"bad_token"} reports bad_token. For TorBox, 1 and null are not the
    // boolean true, so they refuse the key even though an e-mail is there, whereas leaving
    // "success" out is accepted.
    const Case cases[] = {
        {"realdebrid", R"({"username":5,"type":"premium"})", false, {}, kNoRecord},
        {"realdebrid", R"({"username":null,"email":false})", false, {}, kNoRecord},
        {"realdebrid", R"({"email":["a@b.c"]})", false, {}, kNoRecord},
        {"realdebrid", R"({"id":"42"})", false, {}, kNoRecord},
        {"realdebrid", R"({"id":4.5})", false, {}, kNoRecord},
        {"realdebrid", R"({"id":true,"username":{}})", false, {}, kNoRecord},
        {"realdebrid", R"({"username":5,"error":"bad_token"})", false, {}, "bad_token"},
        {"realdebrid", R"({"email":"a@b.c"})", true, "a@b.c", {}},
        {"realdebrid", R"({"id":42})", true, {}, {}},
        // Valid by its e-mail; the user name is the first present of the two, which is no text.
        {"realdebrid", R"({"username":5,"email":"a@b.c"})", true, {}, {}},
        {"torbox", R"({"success":"yes","error":5})", false, {}, "TorBox rejected key"},
        {"torbox", R"({"success":"yes","error":"no plan"})", false, {}, "no plan"},
        {"torbox", R"({"success":1,"data":{"email":"e@x"}})", false, {}, "TorBox rejected key"},
        {"torbox", R"({"success":null,"data":{"email":"e@x"}})", false, {}, "TorBox rejected key"},
        {"torbox", R"({"data":{"email":"e@x"}})", true, "e@x", {}},
        {"torbox", R"([{"success":true}])", false, {}, "TorBox rejected key"},
        {"torbox", R"({"success":true,"data":{"email":"e@x"}})", true, "e@x", {}},
    };
    for (const auto& c : cases) {
        auto r = check(c.provider, 200, c.body);
        SCOPED_TRACE(std::string(c.provider) + " " + c.body);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.username, c.username);
        // No accepted case carries an account type, and the one with "type" is refused, so a
        // detail is never reported here.
        EXPECT_EQ(r.detail, std::nullopt);
        EXPECT_EQ(r.error, c.error);
    }
}

TEST_F(KeyCheck, TheKeyTravelsAsTheProviderExpects) {
    for (const char* p : {"torbox", "realdebrid", "alldebrid", "premiumize", "debridlink", "easydebrid", "offcloud",
                          "debrider"})
        check(p, 200, "{}");
    // The answers are ignored here; only the recorded requests matter. One call was made per
    // provider, so keeping the last request by name loses nothing.
    std::map<std::string, testing::DebridRequest> seen;
    for (const auto& r : debrid.requests()) seen[r.provider] = r;
    EXPECT_EQ(seen["torbox"].target, "/torbox/v1/api/user/me");
    EXPECT_EQ(seen["realdebrid"].target, "/realdebrid/rest/1.0/user");
    // The key must be percent-encoded in a query, where a bare "+" is commonly read as a blank and
    // would change the key.
    EXPECT_EQ(seen["alldebrid"].target, "/alldebrid/v4/user?agent=Brivanta&apikey=KEY%2Bsecret%2F42");
    EXPECT_EQ(seen["premiumize"].target, "/premiumize/api/account/info?apikey=KEY%2Bsecret%2F42");
    EXPECT_EQ(seen["debridlink"].target, "/debridlink/api/v2/account/infos");
    EXPECT_EQ(seen["easydebrid"].target, "/easydebrid/api/v1/user/details");
    EXPECT_EQ(seen["offcloud"].target, "/offcloud/api/account/info?key=KEY%2Bsecret%2F42");
    EXPECT_EQ(seen["debrider"].target, "/debrider/api/v1/account");
    // A header needs no percent-encoding, so here the key travels unchanged.
    for (const char* p : {"torbox", "realdebrid", "debridlink", "easydebrid", "debrider"})
        EXPECT_EQ(seen[p].authorization, std::string("Bearer ") + kKey) << p;
    // These three take the key in the query, and no authorization header is sent along with it.
    for (const char* p : {"alldebrid", "premiumize", "offcloud"}) EXPECT_EQ(seen[p].authorization, "") << p;
}

// No text of a check shows the key: not the transport's, not a quoted body (cut after masking).
TEST_F(KeyCheck, KeysNeverReachAnErrorText) {
    // The body repeats the key raw and encoded, and the 200 blanks push it past the length at
    // which quoted bodies are cut. Cutting before masking could split a key and leave a piece that
    // no longer matches.
    std::string echoed = std::string("{\"echo\":\"") + kKey + " KEY%2Bsecret%2F42\"" + std::string(200, ' ') + "}";
    auto r = check("premiumize", 403, echoed);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->find("secret"), std::string::npos) << *r.error;
    // rfind with position 0 tests whether the text starts with the given prefix; the cut tail is
    // left open.
    EXPECT_EQ(r.error->rfind("Premiumize HTTP 403 Forbidden: {\"echo\":\"•••• ••••\"", 0), 0u) << *r.error;

    cloud::Endpoints e = cloud::endpoints();
    // Just the providers with the key in the address are redirected, to a local port where
    // normally nothing listens. The request then fails in the transport, whose error text could
    // quote the address.
    e.alldebrid_api = e.premiumize_api = e.offcloud_api = "http://127.0.0.1:1";
    cloud::set_endpoints_override(e);
    for (const char* p : {"alldebrid", "premiumize", "offcloud"}) {
        auto down = check_resolver_key(*client->http, p, kKey);
        EXPECT_FALSE(down.ok) << p;
        ASSERT_TRUE(down.error) << p;
        EXPECT_EQ(down.error->find("secret"), std::string::npos) << *down.error;
    }
    EXPECT_EQ(mask_key("a KEY+secret/42 b KEY%2Bsecret%2F42", kKey), "a •••• b ••••");
}

TEST_F(KeyCheck, CutsAndRefusals) {
    // The limit is 120 bytes, and "é" takes two in UTF-8: bytes 120 and 121. Cutting at 120 would
    // split it, so the cut falls back to the 119 letters before it and adds an ellipsis.
    std::string body = std::string(119, 'a') + "é" + std::string(300, 'b');
    auto cut = check("realdebrid", 401, body);
    EXPECT_EQ(*cut.error, "Real-Debrid HTTP 401 Unauthorized: " + std::string(119, 'a') + "…");
    // Text of exactly the limit is returned whole, without an ellipsis.
    EXPECT_EQ(clip_resolver_text(std::string(120, 'x'), 120), std::string(120, 'x'));

    // A key with a line break cannot be a header value, so the check fails before anything is
    // sent.
    auto header = check_resolver_key(*client->http, "torbox", "abc\r\nX-Evil: 1");
    EXPECT_EQ(header.error, std::optional<std::string>("failed to parse header value"));
    EXPECT_EQ(check_resolver_key(*client->http, "nope", kKey).error,
              std::optional<std::string>("Validate not implemented for 'nope'"));
    // Only the 401 check reached a provider; the bad header and the unknown name were refused
    // locally.
    EXPECT_EQ(debrid.requests().size(), 1u);
}

TEST_F(KeyCheck, PikPakSignsIn) {
    auto good = check_resolver_key(*client->http, "pikpak", testing::kPikPakLogin);
    EXPECT_TRUE(good.ok);
    EXPECT_EQ(good.username, std::optional<std::string>("user-77"));
    // The credential is a login and a password joined by a colon, and the error shows a mask in
    // place of the whole of it.
    auto bad = check_resolver_key(*client->http, "pikpak", "other@example.com:pw-secret");
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(*bad.error, "PikPak rejected the credential ••••");
}

TEST_F(KeyCheck, TheCommandChecksNameAndKeyTextFirst) {
    debrid.set("realdebrid", 200, R"({"username":"me"})");
    // The short name "rd" is resolved to "realdebrid", which is also what the result reports, and
    // the blanks around the key are trimmed.
    auto r = resolvers_validate(*client->http, "rd", "  " + std::string(kKey) + " ");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(to_json(*r).dump(), R"({"ok":true,"provider":"realdebrid","username":"me","detail":null,"error":null})");
    // The length is taken after trimming: " abcde " has 7 characters but only 5 count.
    EXPECT_EQ(resolvers_validate(*client->http, "rd", " abcde ").error(), "API key looks too short");
    // The name is lowercased before the lookup, which is why the message shows it in small
    // letters.
    EXPECT_EQ(resolvers_validate(*client->http, "Real.Debrid", kKey).error(), "Unsupported resolver 'real.debrid'");
    EXPECT_EQ(debrid.requests().size(), 1u);
    // No answer was set for TorBox, so the fake server replies 404 with {}. The command itself
    // succeeds and carries the refusal inside its result.
    auto refused = resolvers_validate(*client->http, "torbox", kKey);
    ASSERT_TRUE(refused.ok());
    EXPECT_EQ(to_json(*refused).dump(),
              R"({"ok":false,"provider":"torbox","username":null,"detail":null,"error":"TorBox HTTP 404 Not Found: {}"})");
}

}  // namespace
}  // namespace brivanta::addons
