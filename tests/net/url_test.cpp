/*
 * Checks how request addresses and form bodies are built from values that may hold any character,
 * and how a status code is put into words. In an address template the first placeholder takes the
 * base unchanged, and the later ones take the listed values in order, percent-encoded. Bad values
 * and wrong counts come back as errors, not as a malformed address.
 */
#include "net/url.h"

#include <gtest/gtest.h>

#include "net/http_status.h"

namespace brivanta::net {
namespace {

TEST(Url, EveryPlaceholderAfterTheBaseIsPercentEncoded) {
    struct Case {
        std::string id;
        std::string url;
    };
    // Slashes are encoded but dots are not, so "../../devices" stays a single segment and cannot
    // climb the path. Encoding works on UTF-8 bytes: "ë" is two bytes and becomes %C3%AB. Three
    // dots have no special meaning in a path and pass.
    const Case cases[] = {
        {"p1", "B/account/profile/p1/select"},
        {"a/b", "B/account/profile/a%2Fb/select"},
        {"../../devices", "B/account/profile/..%2F..%2Fdevices/select"},
        {"x?y=1#z", "B/account/profile/x%3Fy%3D1%23z/select"},
        {"two words", "B/account/profile/two%20words/select"},
        {"100%", "B/account/profile/100%25/select"},
        {"Zoë", "B/account/profile/Zo%C3%AB/select"},
        {"a.b_c-d~e", "B/account/profile/a.b_c-d~e/select"},
        {"...", "B/account/profile/.../select"},
    };
    for (const auto& c : cases) {
        auto url = fill_url("{}/account/profile/{}/select", "B", {c.id});
        ASSERT_TRUE(url.ok()) << c.id << ": " << url.error();
        EXPECT_EQ(*url, c.url) << c.id;
    }
}

TEST(Url, EmptyAndDotSegmentsAreRefusedButQueryValuesMayBeEmpty) {
    EXPECT_EQ(fill_url("{}/playlists/{}", "B", {""}).error(), "Missing id");
    EXPECT_EQ(fill_url("{}/playlists/{}/media", "B", {"."}).error(), "Invalid id");
    EXPECT_EQ(fill_url("{}/playlists/{}/media", "B", {".."}).error(), "Invalid id");
    // After the question mark an empty value is allowed, and a blank becomes %20, not the plus
    // sign of form encoding.
    auto query = fill_url("{}/sync/watchlist?tmdb={}&type={}", "B", {"12 3&x", ""});
    ASSERT_TRUE(query.ok());
    EXPECT_EQ(*query, "B/sync/watchlist?tmdb=12%203%26x&type=");
    // The number of values must match the placeholders after the base: one too few and one too
    // many both fail.
    EXPECT_FALSE(fill_url("{}/a/{}", "B", {}).ok());
    EXPECT_FALSE(fill_url("{}/a", "B", {"extra"}).ok());
}

TEST(Url, FormEncodingUsesPlusForBlanks) {
    EXPECT_EQ(form_encode({{"magnet", "magnet:?xt=urn:btih:AB&dn=a b"}, {"files", "1,2"}}),
              "magnet=magnet%3A%3Fxt%3Durn%3Abtih%3AAB%26dn%3Da+b&files=1%2C2");
}

TEST(HttpStatus, NumberAndStandardReasonPhrase) {
    EXPECT_EQ(http_status_text(401), "401 Unauthorized");
    EXPECT_EQ(http_status_text(404), "404 Not Found");
    EXPECT_EQ(http_status_text(503), "503 Service Unavailable");
    EXPECT_EQ(http_status_text(599), "599 <unknown status code>");
}

}  // namespace
}  // namespace brivanta::net
