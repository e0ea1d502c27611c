// The envelope reader, the envelope check's texts, cutting and masking, the header set and the
// authorisation test: pure routines, checked as tables.
#include "cloud/envelope.h"

#include <gtest/gtest.h>

#include "cloud/request.h"
#include "cloud/tokens.h"

namespace brivanta::cloud {
namespace {

// Builds a reply by hand, so the readers can be checked without a connection.
net::HttpResponse answer(long status, std::string body) {
    net::HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// An entry with an error text need only find it inside the reader's message. Some entries
// therefore leave out the position and pin the wording alone.
TEST(Envelope, StrictReadingTable) {
    struct Case {
        std::string body;
        std::string error;  // "" when the body is an envelope
    };
    // Columns count from 1 and point at the last byte read: in the entry with a null message,
    // `null` fills columns 27 to 30. In the first refused nesting, 23 bytes precede the arrays and
    // the envelope is itself one level, so the 128th bracket is the 129th container and stands at
    // column 23 + 128 = 151.
    const Case cases[] = {
        {R"({"success":true})", ""},
        {" \t\r\n{\"success\":true,\"data\":5,\"extra\":[1,2]}\n ", ""},
        {R"({"success":true,"other":1,"other":2})", ""},  // unknown keys are skipped, twice too
        {R"({"success":true,"message":null})", "invalid type: null, expected a string at line 1 column 30"},
        {R"({"success":true,"message":5})", "invalid type: integer, expected a string"},
        {R"({"success":"true"})", "invalid type: string, expected a boolean"},
        {R"({"message":"x"})", "missing field `success` at line 1 column 15"},
        {R"({"success":true,"success":false})", "duplicate field `success`"},
        {R"({"success":true,"data":1,"data":2})", "duplicate field `data`"},
        {R"({"success":true} x)", "trailing characters at line 1 column 18"},
        {R"({"success":true}{})", "trailing characters"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"{\"success\":\n", "EOF while parsing an object at line 2 column 0"},
        {R"([{"success":true}])", "invalid type: sequence, expected struct Envelope"},
        {"\xEF\xBB\xBF{\"success\":true}", "expected value"},
        {R"({"success":tru})", "invalid literal at line 1 column 15"},
        // The envelope and its data are 128 containers deep at most: the 129th is refused
        // where it opens, however deep the rest goes (a profile list of 200,000 nested
        // arrays once overflowed the stack when its value was copied).
        {R"({"success":true,"data":)" + std::string(127, '[') + std::string(127, ']') + "}", ""},
        {R"({"success":true,"data":)" + std::string(128, '[') + std::string(128, ']') + "}",
         "JSON nested deeper than 128 levels at line 1 column 151"},
        {R"({"success":true,"message":"","data":)" + std::string(200000, '[') + std::string(200000, ']') + "}",
         "JSON nested deeper than 128 levels at line 1 column 164"},
    };
    for (const auto& c : cases) {
        auto e = parse_envelope(c.body);
        if (c.error.empty()) {
            // The error is read only from a failed result, hence the inner choice.
            EXPECT_TRUE(e.ok()) << c.body << " -> " << (e.ok() ? "" : e.error());
        } else {
            ASSERT_FALSE(e.ok()) << c.body;
            EXPECT_NE(e.error().find(c.error), std::string::npos) << c.body << " -> " << e.error();
        }
    }
}

TEST(Envelope, KeepsFieldsAsReceived) {
    auto e = parse_envelope(R"({"success":false,"message":"Nope","data":{"a":[1]},"last_check":{"t":1}})");
    ASSERT_TRUE(e.ok());
    EXPECT_FALSE(e->success);
    EXPECT_EQ(e->message, "Nope");
    // Compared as parsed values, so spacing in the reply plays no part.
    EXPECT_EQ(*e->data, json::parse(R"({"a":[1]})"));
    EXPECT_EQ(*e->last_check, json::parse(R"({"t":1})"));
    // A null `data` or `last_check` reads as absent, and a missing message as an empty string. A
    // null message, by contrast, is refused, as the table above shows.
    auto nulls = parse_envelope(R"({"success":true,"data":null,"last_check":null})");
    ASSERT_TRUE(nulls.ok());
    EXPECT_FALSE(nulls->data.has_value());
    EXPECT_FALSE(nulls->last_check.has_value());
    EXPECT_EQ(nulls->message, "");
}

TEST(TokenReply, TypedDataTable) {
    struct Case {
        std::string data;
        std::string error;
    };
    // Null counts as absent, which is fine for the optional fields and a missing field for the
    // access token. Unknown keys may repeat, known ones may not. The lifetime has to be a JSON
    // integer that fits 64 signed bits: -60 passes, 3600.0 does not although it is whole, and
    // 9223372036854775808 is one above the maximum.
    const Case cases[] = {
        {R"({"access_token":"a"})", ""},
        {R"({"access_token":"a","refresh_token":null,"token_type":null,"expires_in":null,"x":[1]})", ""},
        {R"({"access_token":"a","x":1,"x":2})", ""},
        {R"({"access_token":"a","expires_in":-60})", ""},
        {R"({"access_token":"a","expires_in":3600.0})", "invalid type: floating point, expected i64"},
        {R"({"access_token":"a","expires_in":"3600"})", "invalid type: string, expected i64"},
        {R"({"access_token":"a","expires_in":9223372036854775808})", "expected i64"},
        {R"({"refresh_token":"r"})", "missing field `access_token`"},
        {R"({"access_token":null})", "missing field `access_token`"},
        {R"({"access_token":"a","access_token":"b"})", "duplicate field `access_token`"},
        {R"("a")", "invalid type: string, expected struct AccessTokenData"},
    };
    for (const auto& c : cases) {
        // The data is placed in an otherwise good envelope, so a failure can come from the data
        // alone.
        auto r = read_token_response(answer(200, R"({"success":true,"data":)" + c.data + "}"));
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok()) << c.data << " -> " << (r.ok() ? "" : r.error());
        } else {
            ASSERT_FALSE(r.ok()) << c.data;
            EXPECT_EQ(r.error().rfind("Bad envelope: ", 0), 0u) << r.error();
            EXPECT_NE(r.error().find(c.error), std::string::npos) << c.data << " -> " << r.error();
        }
    }
    auto only = read_token_response(answer(200, R"({"success":true,"data":{"access_token":"a"}})"));
    ASSERT_TRUE(only.ok());
    EXPECT_EQ(only->access_token, "a");
    // Fields that the reply leaves out stay unset and get no default, so a caller can tell "not
    // sent" from a value.
    EXPECT_FALSE(only->refresh_token || only->expires_in || only->token_type || only->profile_id);
}

// The table fixes which fault wins when a reply has several. The HTTP status comes first, then the
// reading of the envelope with its typed data, then the success flag, and last the lack of data.
TEST(EnvelopeCheck, TextsInTheirOrder) {
    const std::string long_body(500, 'x');
    // The cut at 300 bytes would fall inside the three-byte "€", so the quoted text ends after the
    // 299 letters.
    const std::string mixed = std::string(299, 'a') + "€" + "tail";  // "€" spans bytes 300-302
    // Texts are compared whole; one starting with "~" need only be contained.
    auto same = [](const std::string& got, const std::string& want) {
        // Looks at the first character of the wanted text, so that text must not be empty. The
        // loop below replaces an empty `untyped` by `typed` before it gets here.
        return want[0] == '~' ? got.find(want.substr(1)) != std::string::npos : got == want;
    };
    struct Case {
        long status;
        std::string body;
        std::string typed;    // read_token_response
        std::string untyped;  // expect_cloud_success; "ok" for success, "" for the same text
    };
    // The 503 entry shows that an envelope under a failing status is quoted raw and its message is
    // not taken out. The entry with only a refresh token parts the two readers: the typed one
    // stops at the missing access token, the untyped one gets as far as the message "x".
    const Case cases[] = {
        {404, long_body, "HTTP 404 Not Found: " + long_body.substr(0, 300) + "…", ""},
        {500, std::string(300, 'y'), "HTTP 500 Internal Server Error: " + std::string(300, 'y'), ""},
        {500, std::string(301, 'y'), "HTTP 500 Internal Server Error: " + std::string(300, 'y') + "…", ""},
        {502, mixed, "HTTP 502 Bad Gateway: " + std::string(299, 'a') + "…", ""},
        {503, R"({"success":false,"message":"busy"})",
         R"(HTTP 503 Service Unavailable: {"success":false,"message":"busy"})", ""},
        {599, "", "HTTP 599 <unknown status code>: ", ""},
        {500, "bad\xFF", "HTTP 500 Internal Server Error: bad\xEF\xBF\xBD", ""},
        {200, "", "Bad envelope: EOF while parsing a value at line 1 column 0; body=", ""},
        {200, R"({"success":false})", "Cloud request failed", ""},
        {200, R"({"success":false,"message":"Nope"})", "Nope", ""},
        {200, R"({"success":false,"message":"x","data":{"refresh_token":"r"}})", "~missing field `access_token`", "x"},
        {200, R"({"success":true,"data":null})", "Cloud response missing data", "ok"},
        {200, R"({"success":true})", "Cloud response missing data", "ok"},
    };
    for (const auto& c : cases) {
        auto typed = read_token_response(answer(c.status, c.body));
        // The table holds no reply that the typed reader accepts. The untyped one accepts success
        // without data, for calls that need nothing back.
        ASSERT_FALSE(typed.ok()) << c.body;
        EXPECT_TRUE(same(typed.error(), c.typed)) << c.body << " -> " << typed.error();
        auto untyped = expect_cloud_success(answer(c.status, c.body));
        EXPECT_TRUE(same(untyped.ok() ? "ok" : untyped.error(), c.untyped.empty() ? c.typed : c.untyped)) << c.body;
    }
    // A body quoted after an envelope fault is cut at 200 bytes, not at the 300 used for HTTP
    // failures.
    EXPECT_EQ(bad_envelope_text("f", std::string(201, 'b')), "Bad envelope: f; body=" + std::string(200, 'b') + "…");
}

TEST(EnvelopeCheck, NoTokenReachesAnErrorText) {
    // The blank before one colon and the number used as a token are there on purpose: masking has
    // to cope with both.
    const std::string reply =
        R"({"success":true,"data":{"access_token":"SECRET-A","refresh_token" : "SECRET-R","token":123456789,)"
        R"("expires_in":5}})";
    // The text ends inside the token, with no closing quote, as a broken transfer would leave it.
    const std::string cut = R"({"success":true,"data":{"access_token":"SECRET-A-cut-off-here)";
    struct Case {
        long status;
        std::string body;
    };
    // The bodies reach the error text by different ways: quoted after an HTTP status, quoted after
    // an envelope fault, and through a reader's fault about a value of the wrong type.
    const Case cases[] = {
        {400, reply},
        {200, R"({"data":{"access_token":"SECRET-A"}})"},  // no success: a bad envelope quotes the body
        {200, cut},
        {200, R"({"success":true,"data":{"access_token":99887766554433}})"},  // reader's fault
        {401, R"({"pin_token":"SECRET-P","idToken":"SECRET-I"})"},
    };
    for (const auto& c : cases) {
        auto r = read_token_response(answer(c.status, c.body));
        ASSERT_FALSE(r.ok());
        // The text secrets share the word SECRET, so even a part of one left in the message is
        // found.
        for (const char* secret : {"SECRET", "123456789", "99887766554433"})
            EXPECT_EQ(r.error().find(secret), std::string::npos) << r.error();
    }
    // A masked number gets no quotes, and the blank before the colon stays. The lifetime is no
    // secret and is left readable.
    EXPECT_EQ(mask_secret_values(reply),
              R"({"success":true,"data":{"access_token":"•••","refresh_token" : "•••","token":•••,"expires_in":5}})");
    // Without a closing quote the mask takes everything to the end of the text.
    EXPECT_EQ(mask_secret_values(cut), R"({"success":true,"data":{"access_token":"•••)");
    // The word `token` is a value here, not a key, and `token_type` names no secret, so nothing
    // changes.
    EXPECT_EQ(mask_secret_values(R"({"message":"token","token_type":"Bearer"})"),
              R"({"message":"token","token_type":"Bearer"})");
    // This is not valid JSON, which shows that masking scans the text and does not parse it. A
    // quoted word counts as a key when a colon follows, so "email" and the address after it stay.
    EXPECT_EQ(mask_secret_values(R"(["email","a@b.c","password" :"hunter2"],{"api_key":"K","pin":1234})"),
              R"(["email","a@b.c","password" :"•••"],{"api_key":"•••","pin":•••})");
}

TEST(CloudHeaders, AuthorisationValueAndOrder) {
    struct Case {
        std::string token;
        std::string authorization;  // "" = refused
    };
    // The prefix counts as present only as `Bearer ` with that case and the blank, so `bearer abc`
    // and a bare `Bearer` both get another one. A tab and bytes above 7F pass, while a newline,
    // DEL and NUL are refused: a newline would end the header line early. The NUL entry gives its
    // length, since a plain literal would stop at the NUL.
    const Case cases[] = {
        {"abc", "Bearer abc"},         {"Bearer abc", "Bearer abc"}, {"bearer abc", "Bearer bearer abc"},
        {"", "Bearer "},               {"Bearer", "Bearer Bearer"},  {"a\tb", "Bearer a\tb"},
        {"Zo\xC3\xAB", "Bearer Zo\xC3\xAB"}, {"a\nb", ""},           {"a\x7f", ""},
        {std::string("a\0b", 3), ""},
    };
    for (const auto& c : cases) {
        auto h = cloud_headers(c.token, false);
        if (c.authorization.empty()) {
            ASSERT_FALSE(h.ok());
            EXPECT_EQ(h.error(), "failed to parse header value");
            continue;
        }
        ASSERT_TRUE(h.ok());
        // Comparing the whole list fixes the order and also shows that no `Version` header is sent
        // unless asked for.
        EXPECT_EQ(*h, (Headers{{"Authorization", c.authorization}, {"Content-Type", "application/json"}}));
    }
    auto versioned = cloud_headers("t", true);
    ASSERT_TRUE(versioned.ok());
    EXPECT_EQ(*versioned, (Headers{{"Authorization", "Bearer t"}, {"Content-Type", "application/json"}, {"Version", "128"}}));
}

// A refusal of the token is the cloud's 401, or a 4xx or an envelope refusal (status 0)
// naming the token; a 5xx never is.
TEST(AuthError, TokenRefusalsByStatusAndText) {
    struct Case {
        long status;
        const char* text;
        bool refusal;
    };
    // Case does not matter in the texts. The near misses are a password refusal, and numbers such
    // as 94012 and 4015 that merely contain the digits 401. A bare "invalid id" with 404 is no
    // refusal of the token either.
    const Case cases[] = {
        {401, "{}", true},                       {401, "", true},
        {0, "Invalid Access Token", true},       {0, "UnAuThOrIzEd", true},
        {0, "invalid token", true},              {403, "Token Expired", true},
        {0, "Invalid password", false},          {0, "record 94012 not found", false},
        {500, "invalid password", false},        {500, "4015", false},
        {503, "invalid token", false},           {404, "invalid id", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_token_refusal(c.status, c.text), c.refusal) << c.status << " " << c.text;
}

TEST(AuthError, OnlyTheCloudServicesOwnRefusalsCount) {
    // The scope remembers the refusal texts that the cloud code makes while it is open, and later
    // failures are matched against them.
    CloudRefusalScope scope;
    EXPECT_FALSE(scope.is_cloud_auth_failure(fail("Trakt HTTP 401 Unauthorized: nope")));
    // Making the text is what records it in the open scope, so this call has to come after the
    // scope is set up.
    std::string own = cloud_status_error(401, "expired");
    EXPECT_TRUE(scope.is_cloud_auth_failure(fail(own)));
    // A caller may put words in front of the recorded text, since it is searched for inside the
    // failure.
    EXPECT_TRUE(scope.is_cloud_auth_failure(fail("playlists " + own)));
    // Asked again now that the scope holds a refusal: another service's 401 still does not match
    // it.
    EXPECT_FALSE(scope.is_cloud_auth_failure(fail("Trakt HTTP 401 Unauthorized: nope")));
    {
        CloudRefusalScope inner;  // nested scopes see only their own texts
        EXPECT_FALSE(inner.is_cloud_auth_failure(fail(own)));
    }
    EXPECT_FALSE(scope.is_cloud_auth_failure(fail(cloud_status_error(500, "down"))));
    // This failure carries its own mark as a refusal, so it counts without a search for its text.
    EXPECT_TRUE(scope.is_cloud_auth_failure(cloud_status_failure(401, "x")));  // by its kind
}

}  // namespace
}  // namespace brivanta::cloud
