// Playlist records: ids, type words, Xtream addresses, sources, and the URL rules.
#include <gtest/gtest.h>

#include "iptv/records.h"

namespace brivanta::iptv {
namespace {

json J(const char* text) { return json::parse(text); }

TEST(PlaylistRecords, TruthyFlags) {
    struct Case {
        const char* value;
        bool truthy;
    } cases[] = {
        {"true", true},   {"false", false}, {"1", true},       {"-2", true},      {"0", false},
        {"1.0", false},   {"1.5", false},   {"1e0", false},    {"18446744073709551615", false},
        {"\"1\"", true},  {"\"YES\"", true}, {"\"True\"", true}, {"\" true\"", false}, {"\"on\"", false},
        {"null", false},  {"[1]", false},   {"{}", false},
    };
    for (const auto& c : cases) EXPECT_EQ(json_truthy(J(c.value)), c.truthy) << c.value;
}

TEST(PlaylistRecords, RecordId) {
    struct Case {
        const char* record;
        int64_t id;
    } cases[] = {
        {R"({"xcapi_id":"42"})", 42},
        {R"({"xcapi_id":" 42"})", 0},
        {R"({"xcapiId":7.9})", 7},
        {R"({"xcapiId":-7.9})", -7},
        {R"({"xcapi_id":null,"id":5})", 0},
        {R"({"id":"-3"})", -3},
        {R"({"id":"+"})", 0},
        {R"({"id":1e30})", INT64_MAX},
        {R"({"id":18446744073709551615})", -1},
        {R"({"xcapiId":9,"id":5})", 9},
        {R"({"id":true})", 0},
        {R"({})", 0},
        {R"([1])", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(playlist_record_id(J(c.record)), c.id) << c.record;
}

TEST(PlaylistRecords, TypeWords) {
    struct Case {
        const char* record;
        const char* type;
    } cases[] = {
        {R"({"playlist_type":" M3U8 ","username":"u","password":"p"})", "xc_api"},
        {R"({"playlist_type":"m3u","username":" ","password":"","url":"http://h/get.php?username=a&password=b"})",
         "xc_api"},
        {R"({"playlist_type":"VOD"})", "generic_m3u"},
        {R"({"playlist_type":"vod","username":"u","password":"p"})", "vod"},
        {R"({})", "generic_m3u"},
        {R"({"play_list_type":"Xtream"})", "xc_api"},
        {R"({"playlist_type":null,"play_list_type":"xtream"})", "generic_m3u"},
        {R"({"playlist_type":"Some_Other"})", "some_other"},
        {R"({"playlist_type":"GENERIC_M3U","username":"u","password":"p"})", "generic_m3u"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_playlist_type(J(c.record)), c.type) << c.record;
}

TEST(PlaylistRecords, XtreamAddress) {
    struct Case {
        const char* url;
        std::optional<std::string_view> port;
        const char* base;
        std::optional<std::string> user, pass;
    } cases[] = {
        {"panel.tv", std::nullopt, "http://panel.tv", std::nullopt, std::nullopt},
        {" http://panel.tv/get.php?username=a%40b&password=x+y ", std::nullopt, "http://panel.tv", "a@b", "x y"},
        {"https://panel.tv", "443", "https://panel.tv", std::nullopt, std::nullopt},
        {"http://panel.tv", " 8000 ", "http://panel.tv:8000", std::nullopt, std::nullopt},
        {"http://panel.tv", "80", "http://panel.tv", std::nullopt, std::nullopt},
        {"http://panel.tv:25461/", "8000", "http://panel.tv:25461", std::nullopt, std::nullopt},
        {"http://h/?username=&password=pw", std::nullopt, "http://h", std::nullopt, "pw"},
        {"http://h/?USERNAME=a&username=b&x&password=%zz%4", std::nullopt, "http://h", "b", "%zz%4"},
        {"http://?username=a&password=b", std::nullopt, "", std::nullopt, std::nullopt},
        {"http://h?password=%FF", std::nullopt, "http://h", std::nullopt, "\xEF\xBF\xBD"},
        // The scheme is compared without case: no second prefix.
        {"HTTP://Panel.tv:8080/x", std::nullopt, "http://Panel.tv:8080", std::nullopt, std::nullopt},
        {"HTTPS://panel.tv", std::nullopt, "https://panel.tv", std::nullopt, std::nullopt},
        {"ftp://panel.tv", std::nullopt, "http://ftp:", std::nullopt, std::nullopt},
        // Credentials typed before the host are no part of the address; the host keeps its port.
        {"user:secret@panel.tv:8080/get.php", std::nullopt, "http://panel.tv:8080", std::nullopt, std::nullopt},
        {"https://u:p@s@panel.tv", "8443", "https://panel.tv:8443", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        XtreamAddress a = normalize_xtream_url(c.url, c.port);
        EXPECT_EQ(a.base, c.base) << c.url;
        EXPECT_EQ(a.username, c.user) << c.url;
        EXPECT_EQ(a.password, c.pass) << c.url;
    }
}

TEST(PlaylistRecords, SourceFromRecord) {
    auto source = playlist_source_from_record(J(R"({"xcapi_id":12,"name_collection":"Home","url":" http://p.tv:8080/get.php?username=qu&password=qp ",
        "username":"","port":9000,"playlist_type":"xtream","is_primary_live_tv":"yes","extra":[1]})"));
    ASSERT_TRUE(source);
    EXPECT_EQ(*source, (PlaylistSource{"Home", "http://p.tv:8080", "qu", "qp", "xc_api", 12, true}));

    source = playlist_source_from_record(J(R"({"id":"7","url":"http://p.tv","username":"u","password":"p","port":"8000"})"));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->id, 7);  // the record id's own rule
    EXPECT_EQ(source->base_url, "http://p.tv:8000");
    EXPECT_EQ(source->name, "Playlist");

    source = playlist_source_from_record(J(R"({"xcapi_id":3,"url":"  https://lists.example/tv.m3u?token=1 ","playlist_type":"generic_m3u","collection_name":""})"));
    ASSERT_TRUE(source);
    EXPECT_EQ(*source, (PlaylistSource{"", "https://lists.example/tv.m3u?token=1", "", "", "generic_m3u", 3, false}));

    struct Case {
        const char* record;
        const char* why;
    } none[] = {
        {R"({"xcapi_id":1,"url":"file:///tmp/a.m3u","playlist_type":"generic_m3u"})", "file URL"},
        {R"({"xcapi_id":1,"url":"","host":"http://p.tv","username":"u","password":"p"})", "empty url, no fall back"},
        {R"({"xcapi_id":1,"url":5,"host":"http://p.tv","username":"u","password":"p"})", "url not text"},
        {R"({"xcapi_id":1,"url":"http://p.tv","username":"u","playlist_type":"xc"})", "no password"},
        {R"({"xcapi_id":0,"url":"http://p.tv","username":"u","password":"p"})", "id 0"},
        {R"({"xcapi_id":-4,"url":"http://p.tv","username":"u","password":"p"})", "negative id"},
        {R"({"url":"http://p.tv","username":"u","password":"p"})", "no id"},
        {R"({"xcapi_id":"x","url":"http://p.tv","username":"u","password":"p"})", "id text not a number"},
    };
    for (const auto& c : none) EXPECT_FALSE(playlist_source_from_record(J(c.record))) << c.why;

    source = playlist_source_from_record(J(R"({"xcapi_id":2,"host":"p.tv","username":"u","password":"p","name_collection":5})"));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->name, "Playlist");
    EXPECT_EQ(source->base_url, "http://p.tv");
}

TEST(PlaylistRecords, GenericM3uWord) {
    EXPECT_TRUE(is_generic_m3u(" Generic_M3U "));
    EXPECT_FALSE(is_generic_m3u("m3u"));
}

TEST(PlaylistRecords, ValidateUrl) {
    struct Case {
        const char* url;
        const char* result;  // the trimmed URL or the error text
        bool ok;
    } cases[] = {
        {"  HTTPS://Lists.Example/TV.m3u  ", "HTTPS://Lists.Example/TV.m3u", true},
        {"http://h", "http://h", true},
        {"javascript:alert(1)", "Playlist URL must be http or https", false},
        {"DATA:text/plain,x", "Playlist URL must be http or https", false},
        {"file:/etc/passwd", "Playlist URL must be http or https", false},
        {"blob:x", "Playlist URL must be http or https", false},
        {"ftp://h/list", "Playlist URL must start with http:// or https://", false},
        {"", "Playlist URL must start with http:// or https://", false},
        {"http://", "Playlist URL has no host", false},
        {"http://user:pw@/list", "Playlist URL has no host", false},
        {"https:// /x", "Playlist URL has no host", false},
    };
    for (const auto& c : cases) {
        auto r = validate_playlist_url(c.url);
        ASSERT_EQ(r.ok(), c.ok) << c.url;
        EXPECT_EQ(c.ok ? *r : r.error(), c.result) << c.url;
    }
}

TEST(PlaylistRecords, HintsAndMasksNeverShowCredentials) {
    struct Case {
        const char* url;
        const char* hint;
    } cases[] = {
        {"http://user:secret@panel.tv:8080/get.php?username=u&password=secret#x", "http://panel.tv:8080/…"},
        {"https://@/x", "https://…"},
        {"no scheme", "playlist"},
        {"http://h?password=secret", "http://h/…"},
    };
    for (const auto& c : cases) EXPECT_EQ(playlist_url_hint(c.url), c.hint) << c.url;

    std::string url = "http://a.b/list?k=secret";
    EXPECT_EQ(mask_playlist_url("GET " + url + " failed, " + url, url), "GET http://a.b/… failed, http://a.b/…");
    EXPECT_EQ(mask_playlist_url("x http://ab y", "http://ab"), "x http://ab/… y");  // 9 bytes
    EXPECT_EQ(mask_playlist_url("x http:/ y", "http:/"), "x http:/ y");             // 7 bytes or fewer
    EXPECT_EQ(mask_playlist_url("x abcdefg y", "abcdefg"), "x abcdefg y");
}

}  // namespace
}  // namespace brivanta::iptv
