#include <gtest/gtest.h>

#include "debrid/dispatch.h"
#include "debrid/toolkit.h"
#include "debrid_fixture.h"

namespace brivanta::debrid {
namespace {

using testing::FakeReply;

TEST(InfoHash, CanonicalFormOrItsError) {
    struct Case {
        std::string in;
        std::string out;  // the hash, or the error text
        bool ok;
    };
    const std::string upper = "ABCDEF0123456789ABCDEF0123456789ABCDEF01";
    const std::string lower = "abcdef0123456789abcdef0123456789abcdef01";
    std::vector<Case> cases = {
        {"magnet:?xt=urn:btih:" + upper + "&dn=Movie&tr=udp%3A%2F%2Ft", lower, true},
        {"  magnet:?xt=urn:btih:magnet:?xt=urn:btih:" + lower + " ", lower, true},
        {"MAGNET:?xt=urn:btih:" + lower, "Invalid infoHash length 60", false},
        {"urn:btih:ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", "abcdefghijklmnopqrstuvwxyz234567", true},
        {"g" + lower.substr(1), "Invalid infoHash characters", false},
        {"abcdefghijklmnopqrstuvwxyz23456-", "Invalid infoHash characters", false},
        {lower.substr(1), "Invalid infoHash length 39", false},
        {"", "Invalid infoHash length 0", false},
    };
    for (const auto& c : cases) {
        auto r = normalize_info_hash(c.in);
        ASSERT_EQ(r.ok(), c.ok) << c.in;
        EXPECT_EQ(c.ok ? *r : r.error(), c.out) << c.in;
    }
}

TEST(Magnet, TitleAndTrackersAreEncoded) {
    EXPECT_EQ(build_magnet_uri("h", std::string(""), {"  ", "\t"}), "magnet:?xt=urn:btih:h");
    EXPECT_EQ(build_magnet_uri("h", std::string("A b"), {" udp://t:80/announce "}),
              "magnet:?xt=urn:btih:h&dn=A%20b&tr=udp%3A%2F%2Ft%3A80%2Fannounce");
    EXPECT_EQ(percent_encode_component("Az_0.9~ é"), "Az_0.9~%20%C3%A9");
}

TEST(Readers, IntOrZeroClipAndMask) {
    struct Case {
        json value;
        int64_t out;
    };
    std::vector<Case> cases = {{42, 42},       {"42", 42},     {"+7", 7},   {"-3", -3},  {" 42", 0},
                               {4.5, 0},       {nullptr, 0},   {"+", 0},    {"", 0},     {true, 0},
                               {"99999999999999999999", 0},    {json::array(), 0}};
    for (const auto& c : cases) EXPECT_EQ(json_int_or_zero(&c.value), c.out) << c.value.dump();
    EXPECT_EQ(json_int_or_zero(nullptr), 0);

    std::string exact(200, 'a');
    EXPECT_EQ(clip_debrid_text(exact, 200), exact);
    EXPECT_EQ(clip_debrid_text(exact + "b", 200), exact + "…");
    EXPECT_EQ(clip_debrid_text(std::string(199, 'a') + "é", 200), std::string(199, 'a') + "…");

    EXPECT_EQ(mask_key("bad 12345678 and 12345678", "12345678"), "bad •••• and ••••");
    EXPECT_EQ(mask_key("bad 1234567", "1234567"), "bad 1234567");
    EXPECT_EQ(mask_key("echo k%2Fy%3D12345", "k/y=12345"), "echo ••••");
}

TEST(ProviderErrorMessage, KeysInOrder) {
    struct Case {
        json value;
        std::optional<std::string> out;
    };
    std::vector<Case> cases = {
        {{{"error_description", ""}, {"detail", "x"}}, "x"},
        {{{"error", {{"message", "y"}}}}, "y"},
        {{{"message", {{"code", 1}}}}, std::nullopt},
        {{{"message", {{"code", 1}}}, {"error", "z"}}, "z"},
        {{{"detail", {{"message", ""}}}}, ""},
        {json::array({"a"}), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(provider_error_message(c.value), c.out) << c.value.dump();
}

TEST(PickTorrentFile, IndexNameThenLargestVideo) {
    std::vector<ProviderFile> three = {{"a.mkv", "1", 5}, {"b.mkv", "7", 5}, {"c.mkv", "9", 5}};
    std::vector<ProviderFile> ids = {{"a", "5", 1}, {"b", "7", 1}, {"c", "9", 1}};
    std::vector<ProviderFile> named = {{"Show Episode 01.mkv", "0", 1}, {"Show Episode 02.mkv", "1", 1}};
    std::vector<ProviderFile> kinds = {{"a.mkv", "0", 100}, {"b.nfo", "1", 900}};
    std::vector<ProviderFile> ties = {{"a.mkv", "0", 100}, {"b.mkv", "1", 100}};
    std::vector<ProviderFile> none = {{"x.txt", "0", 3}, {"y.txt", "1", 9}, {"z.txt", "2", 9}};
    struct Case {
        const std::vector<ProviderFile>* files;
        std::optional<uint64_t> idx;
        std::optional<std::string> name;
        std::string picked;
    };
    std::vector<Case> cases = {
        {&three, 1, std::nullopt, "b.mkv"},  // by position even though a.mkv's id is 1
        {&ids, 7, std::nullopt, "b"},        // past the end: by id
        {&ids, 8, std::nullopt, "c"},        // no match: the largest (ties go to the later)
        {&named, std::nullopt, std::string("  EPISODE 02 "), "Show Episode 02.mkv"},
        {&named, std::nullopt, std::string("   "), "Show Episode 02.mkv"},
        {&kinds, std::nullopt, std::nullopt, "a.mkv"},
        {&ties, std::nullopt, std::nullopt, "b.mkv"},
        {&none, std::nullopt, std::nullopt, "z.txt"},
    };
    for (const auto& c : cases) {
        auto r = pick_torrent_file(*c.files, c.idx, c.name);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r->name, c.picked);
    }
    EXPECT_EQ(pick_torrent_file({}, 0, std::nullopt).error(), "Provider returned no files");
}

TEST(VideoFilesAndResults, NamesMimetypesAndLinks) {
    EXPECT_TRUE(is_video_file("MOVIE.MKV", std::nullopt));
    EXPECT_TRUE(is_video_file("clip.ts", std::nullopt));
    EXPECT_TRUE(is_video_file("notes.txt", std::string("video/mp4")));
    EXPECT_FALSE(is_video_file("x.mp3", std::string("Video/mp4")));
    EXPECT_FALSE(is_video_file("", std::nullopt));

    auto r = debrid_result("realdebrid", "  https://x/y ", "f", true, 3);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(to_json(*r).dump(),
              R"({"playUrl":"https://x/y","resolver":"realdebrid","fileName":"f","torrentId":3,"fileId":null,"cached":true})");
    EXPECT_TRUE(debrid_result("p", "http://", "f", false, std::nullopt).ok());
    for (const char* bad : {"HTTPS://x", "magnet:?xt=urn:btih:x", "javascript:alert(1)", "file:///etc/passwd"})
        EXPECT_EQ(debrid_result("offcloud", bad, "f", false, std::nullopt).error(), "offcloud returned a non-HTTP link");
}

TEST(ProviderIds, NamesAndAliases) {
    struct Case {
        const char* name;
        const char* id;
    };
    std::vector<Case> cases = {{"RD", "realdebrid"},          {"  real-debrid  ", "realdebrid"},
                               {"Real Debrid", "realdebrid"}, {"All_Debrid", "alldebrid"},
                               {"Tor Box", "torbox"},         {"PM", "premiumize"},
                               {"debrid-link.com", ""},       {"DebridLinkCom", "debridlink"},
                               {"Real Debrid 2", ""},         {"orion", ""},
                               {"PikPak", "pikpak"},          {"Easy-Debrid", "easydebrid"}};
    for (const auto& c : cases) EXPECT_EQ(canonical_provider_id(c.name), c.id) << c.name;
}

class ProviderRequest : public testing::DebridTest {
protected:
    Result<json> ask(FakeReply reply, std::string key = testing::kKey) {
        fake.reply("GET", "/probe", std::move(reply));
        net::HttpRequest r;
        r.url = fake.cloud.origin() + "/probe";
        return provider_request(*client->http, r, "Probe", key);
    }
};

TEST_F(ProviderRequest, StatusesBodiesAndMasking) {
    struct Case {
        FakeReply reply;
        std::string error;  // empty: success
    };
    const std::string key = testing::kKey;
    std::vector<Case> cases = {
        {FakeReply::raw(204, ""), ""},
        {FakeReply::raw(404, "  "), "Probe HTTP 404 Not Found"},
        {FakeReply::raw(200, "<html>hi</html>", "text/html"), "Probe HTTP 200 OK: <html>hi</html>"},
        {FakeReply::raw(401, R"({"error":"bad_token"})"), "Probe HTTP 401 Unauthorized: bad_token"},
        {FakeReply::raw(599, R"({"error":"x"})"), "Probe HTTP 599 <unknown status code>: x"},
        {FakeReply::raw(500, R"({"error":"key )" + key + R"( refused"})"), "Probe HTTP 500 Internal Server Error: key •••• refused"},
        {FakeReply::raw(500, std::string(150, 'a') + key + std::string(100, 'b'), "text/plain"),
         "Probe HTTP 500 Internal Server Error: " + std::string(150, 'a') + "•••…"},
    };
    for (auto& c : cases) {
        auto r = ask(c.reply);
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_TRUE(r->is_null());
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), c.error);
        }
    }
    auto long_body = ask(FakeReply::raw(500, std::string(300, 'x'), "text/plain"));
    EXPECT_EQ(long_body.error(), "Probe HTTP 500 Internal Server Error: " + std::string(160, 'x') + "…");
    auto short_key = ask(FakeReply::raw(500, R"({"error":"k 1234567"})"), "1234567");
    EXPECT_EQ(short_key.error(), "Probe HTTP 500 Internal Server Error: k 1234567");
}

TEST_F(ProviderRequest, RefusedHeaderValueSendsNothing) {
    net::HttpRequest r;
    r.url = fake.cloud.origin() + "/probe";
    r.headers.push_back(bearer("bad\nkey"));
    EXPECT_EQ(provider_request(*client->http, r, "Probe", "bad\nkey").error(), "failed to parse header value");
    EXPECT_EQ(fake.count("GET", "/probe"), 0u);
}

TEST_F(ProviderRequest, UnknownProviderSendsNothing) {
    for (const char* id : {"orion", "torbox"}) {
        auto r = resolve_with_provider(job(id));
        EXPECT_EQ(r.error(), "No active Debrid resolver");
    }
    EXPECT_TRUE(fake.cloud.requests().empty());
}

TEST(PollDeadline, PausesUntilFortyFiveSeconds) {
    testing::FakePacer pacer;
    PollDeadline deadline(pacer);
    int waits = 0;
    while (!deadline.expired_or_wait()) ++waits;
    EXPECT_EQ(waits, 30);  // 30 pauses of 1.5 s reach the deadline
    EXPECT_EQ(pacer.elapsed, std::chrono::milliseconds(45000));
}

}  // namespace
}  // namespace brivanta::debrid
