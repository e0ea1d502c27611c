// The add-playlist checks: type words, link classification, the Xtream login of a form, and
// the two connection checks against a loopback M3U host and Xtream panel.
#include <gtest/gtest.h>

#include "import/iptv_world.h"
#include "playlists/manage.h"

namespace brivanta::playlists {
namespace {

// Words are trimmed and matched in any case. "vod" is refused as input because it is derived: an
// Xtream playlist with the catalogue is stored as "vod", without it as "xc_api", and the flag has
// no effect on an M3U list.
TEST(PlaylistTypes, WordsAndStoredTypes) {
    EXPECT_EQ(parse_playlist_type("  XTREAM_Codes ").value(), "xc_api");
    EXPECT_EQ(parse_playlist_type("M3U8").value(), "generic_m3u");
    EXPECT_EQ(parse_playlist_type("vod").error(), "Unsupported playlist_type 'vod' (use xc_api or generic_m3u)");
    EXPECT_EQ(parse_playlist_type("").error(), "Unsupported playlist_type '' (use xc_api or generic_m3u)");
    EXPECT_EQ(stored_playlist_type("xc_api", true), "vod");
    EXPECT_EQ(stored_playlist_type("xc_api", false), "xc_api");
    EXPECT_EQ(stored_playlist_type("generic_m3u", true), "generic_m3u");
}

TEST(PlaylistLinks, Classification) {
    const std::string xc = "This link is Xtream Codes (get.php / player_api.php). Add it as Xtream, not Generic M3U.";
    const std::string provider = "This is an Xtream provider link. Add it under XC API, Provider link.";
    const std::string ext = "A generic playlist link must end in .m3u or .m3u8.";
    struct Case {
        std::string url;
        std::string want;  // the link answered, or the error text
        bool ok;
    };
    // A get.php path is refused by itself, even with an empty login. Any other path counts as a
    // provider link only when user name and password are both filled in, under either spelling, in
    // any case and with spaces around them. In "username=a#&password=b" the query ends at "#", so
    // there is no password and the link passes. The ending is looked for in the path, so "?f=.m3u"
    // does not help. An accepted link comes back trimmed and otherwise unchanged.
    const Case cases[] = {
        {"http://h/get.php?username=&password=&type=m3u_plus", xc, false},
        {"http://h/GET.PHP?USER=a&PASS=b", xc, false},
        {"http://h/list.m3u?username=a&password=b", provider, false},
        {"http://h/list.m3u?username=&password=", "http://h/list.m3u?username=&password=", true},
        {"http://h/list.m3u?username=a#&password=b", "http://h/list.m3u?username=a#&password=b", true},
        {"http://h/list.m3u?Username=a&PASSWORD=b", provider, false},
        {"http://h/list.m3u? user = a & pass = b ", provider, false},
        {"http://h/list.M3U8", "http://h/list.M3U8", true},
        {"http://h/list.m3u#top", "http://h/list.m3u#top", true},
        {"  http://h/list.m3u  ", "http://h/list.m3u", true},
        {"http://h/list.m3u8.txt", ext, false},
        {"http://h/playlist.php?f=.m3u", ext, false},
    };
    for (const Case& c : cases) {
        auto r = classify_playlist_url(c.url);
        EXPECT_EQ(r.ok(), c.ok) << c.url;
        EXPECT_EQ(r.ok() ? *r : r.error(), c.want) << c.url;
    }
}

// Each login field is settled on its own: a filled field wins over the link's query, and a blank
// one falls back to it. The second call therefore mixes "u1" from the link with "mine" from the
// form. The server keeps scheme, host and port only.
TEST(PlaylistLinks, XtreamLoginFromFieldsOrQuery) {
    auto q = resolve_xtream_login("http://panel.example:8080/get.php?username=u1&password=p1", "", "");
    ASSERT_TRUE(q) << q.error();
    EXPECT_EQ(q->server, "http://panel.example:8080");
    EXPECT_EQ(q->username, "u1");
    EXPECT_EQ(q->password, "p1");
    auto blanks = resolve_xtream_login("http://panel.example:8080/get.php?username=u1&password=p1", "   ", "mine");
    ASSERT_TRUE(blanks);
    EXPECT_EQ(blanks->username, "u1");
    EXPECT_EQ(blanks->password, "mine");
    EXPECT_EQ(resolve_xtream_login("http://panel.example", "u", "").error(),
              "Xtream needs a server address plus username and password. A provider link must include both.");
}

TEST(PlaylistText, M3uHeaderAnywhereAndNul) {
    // Blank lines and even two byte order marks may come before the header, which matches in any
    // case and may have more text after it.
    EXPECT_TRUE(check_m3u_text("\n \xEF\xBB\xBF\xEF\xBB\xBF#extm3u x\r\n"));
    EXPECT_EQ(check_m3u_text("<html></html>").error(), "This file is not an M3U playlist (missing #EXTM3U).");
    EXPECT_EQ(check_m3u_text(std::string("#EXTM3U\n\0", 9)).error(), "Playlist file is not text");
}

class PlaylistChecks : public testing::IptvWorld {};

TEST_F(PlaylistChecks, M3uLinks) {
    // The http lines ending in a, b and d make three entries. The rtmp line and "foo" are the two
    // skipped; #EXTINF lines are not counted, even the one whose address was dropped.
    set_file("/ok.m3u", "#EXTM3U\n#EXTINF:-1,A\nhttp://x/a\n#EXTINF:-1,B\nhttp://x/b\nrtmp://x/c\n#EXTINF:-1,C\nhttp://x/d\nfoo\n");
    set_file("/rtmp.m3u", "#EXTM3U\n#EXTINF:-1,A\nrtmp://x/a\nrtmp://x/b\n");
    set_file("/page.m3u", "<html>nothing</html>");
    auto ok = check_m3u_playlist(*client->http, host.url("/ok.m3u"));
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->detail, "M3U ok \u00b7 3 entries \u00b7 2 skipped");
    EXPECT_EQ(ok->base_url_hint, iptv::playlist_url_hint(host.url("/ok.m3u")));
    EXPECT_EQ(check_m3u_playlist(*client->http, host.url("/rtmp.m3u")).error(), "No http or https entries (2 lines skipped)");
    EXPECT_EQ(check_m3u_playlist(*client->http, host.url("/page.m3u")).error(),
              "This file is not an M3U playlist (missing #EXTM3U).");
}

TEST_F(PlaylistChecks, XtreamAnswers) {
    struct Case {
        std::string body;
        std::string want;  // the detail, or the error text
    };
    // Only an integer 0, false or the text "0" under "auth" means a refused login. The
    // floating-point 0.0 passes, and so does an answer without user_info, such as an array. A
    // missing status reads as "ok". An answer that is not JSON is quoted up to 80 characters, so a
    // long error page does not fill the message.
    const Case cases[] = {
        {R"({"user_info":{"auth":0}})", "Xtream auth failed (check user/password)"},
        {R"({"user_info":{"auth":false}})", "Xtream auth failed (check user/password)"},
        {R"({"user_info":{"auth":"0"}})", "Xtream auth failed (check user/password)"},
        {R"({"user_info":{"auth":"1"}})", "auth ok \u00b7 status=ok"},
        {R"({"user_info":{"auth":0.0}})", "auth ok \u00b7 status=ok"},
        {R"([1,2])", "auth ok \u00b7 status=ok"},
        {R"({"user_info":{"auth":1,"status":"Active"}})", "auth ok \u00b7 status=Active"},
        {std::string(200, 'x'), "Xtream response is not JSON: " + std::string(80, 'x') + "\u2026"},
    };
    for (const Case& c : cases) {
        set_panel("", c.body);
        // The user name is two spaces. This check refuses only empty fields, unlike
        // resolve_xtream_login, which treats blanks as missing.
        auto r = validate_playlist(*client->http, "xc_api", host.url(), "  ", "s3cret");
        EXPECT_EQ(r.ok ? r.detail.value_or("") : r.error.value_or(""), c.want) << c.body;
        if (r.ok) {
            EXPECT_EQ(r.base_url_hint, host.url());
        }
    }
    // A blank user name counts as given and is sent encoded.
    bool sent = false;
    // Looks through all requests the host received, since each case above sent its own. Two spaces
    // must arrive as %20%20, as a raw space would break the request line.
    for (const auto& req : host.requests()) sent = sent || req.target.find("username=%20%20") != std::string::npos;
    EXPECT_TRUE(sent);

    // A panel that refuses the request: the text never names the password.
    set_panel("", "no", 500);
    auto refused = validate_playlist(*client->http, "xc_api", host.url(), "u", "s3cret");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error->find("s3cret"), std::string::npos) << *refused.error;

    // Taken just before the call, so the comparison shows that empty login fields are refused
    // without contacting the panel.
    size_t before = host.requests().size();
    auto missing = validate_playlist(*client->http, "xc_api", host.url(), "", "");
    EXPECT_EQ(missing.error, "Xtream needs panel URL + username + password");
    EXPECT_EQ(host.requests().size(), before);
}

}  // namespace
}  // namespace brivanta::playlists
