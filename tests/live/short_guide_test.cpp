// The short guide: its request, the lenient listing reader and base64 titles, against a
// loopback panel.
#include <gtest/gtest.h>

#include "core/base64.h"
#include "fakes/iptv_server.h"
#include "live/guide_rules.h"
#include "live/short_guide.h"
#include "net/http_client.h"

namespace brivanta::live {
namespace {

iptv::PlaylistSource panel_at(std::string base) {
    iptv::PlaylistSource s;
    s.base_url = std::move(base);
    // The space and the "&" would break the query string if they were not escaped.
    s.username = "a b&c";
    s.password = "pw";
    return s;
}

TEST(ShortGuide, RequestUrl) {
    // The two trailing slashes of the base must not end up in the path.
    auto source = panel_at("http://h:1//");
    EXPECT_EQ(short_epg_url(source, 5, 0),
              "http://h:1/player_api.php?username=a%20b%26c&password=pw&action=get_short_epg&stream_id=5&limit=1");
    // The limit is held between 1 and 12: 0 and -3 become 1, 4 passes and 50 becomes 12. The
    // stream id is not restricted, so -5 is sent as it is.
    EXPECT_TRUE(short_epg_url(source, 5, -3).ends_with("limit=1"));
    EXPECT_TRUE(short_epg_url(source, 5, 4).ends_with("limit=4"));
    EXPECT_TRUE(short_epg_url(source, -5, 50).ends_with("stream_id=-5&limit=12"));
}

TEST(ShortGuide, Base64Titles) {
    struct Case {
        std::string in, out;
    };
    // A title is replaced only when it is complete, padded base64 that decodes to UTF-8 text which
    // isn't blank; the result is then trimmed. In every other case the input comes back unchanged.
    // "News" has the right length and alphabet for base64, but its bytes are not valid UTF-8, so
    // the plain title survives.
    const Case cases[] = {
        {base64_encode("Evening News"), "Evening News"},
        {" " + base64_encode(" Spaced ") + " ", "Spaced"},
        {"News", "News"},
        {base64_encode("   "), base64_encode("   ")},
        {"TGF0ZXI", "TGF0ZXI"},  // no closing "="
        {"TGF0 ZXI=", "TGF0 ZXI="},
        {base64_encode("\xff\xfe"), base64_encode("\xff\xfe")},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_base64_text(c.in), c.out) << c.in;
}

TEST(ShortGuide, ListingKeys) {
    // A timestamp that reads as a time comes ahead of the texts; the texts stand in without one.
    auto p = parse_short_epg_listing(json::parse(R"({"title":"A","start":"s","start_timestamp":5,"stop":7,"description":""})"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->start, "5");
    EXPECT_EQ(p->end, "7");
    // A blank description counts as none.
    EXPECT_FALSE(p->description);
    auto null_start = parse_short_epg_listing(json::parse(R"({"title":"A","start":null,"start_timestamp":5,"stop_timestamp":"9","end":"3"})"));
    ASSERT_TRUE(null_start);
    EXPECT_EQ(null_start->start, "5");
    // The end follows the same order as the start: stop_timestamp "9" is taken ahead of the text
    // "3".
    EXPECT_EQ(null_start->end, "9");
    auto unusable_stamp = parse_short_epg_listing(json::parse(R"({"title":"A","start":"12","start_timestamp":"","stop_timestamp":null,"end":"13"})"));
    ASSERT_TRUE(unusable_stamp);
    // An empty or null timestamp doesn't count as a time, so the texts 12 and 13 are used.
    EXPECT_EQ(unusable_stamp->start, "12");
    EXPECT_EQ(unusable_stamp->end, "13");
    // A listing needs a title that is a string and not blank, and must itself be an object;
    // otherwise it yields nothing.
    EXPECT_FALSE(parse_short_epg_listing(json::parse(R"({"title":"   "})")));
    EXPECT_FALSE(parse_short_epg_listing(json::parse(R"({"title":5})")));
    EXPECT_FALSE(parse_short_epg_listing(json::parse(R"(["A"])")));
}

// Serves one canned answer over loopback HTTP. The handler reads status and body at request time,
// so a test sets them first and may change them between fetches.
class ShortGuidePanel : public ::testing::Test {
protected:
    testing::FakeIptvServer panel;
    std::shared_ptr<net::HttpClient> http = net::make_http_client({}).value();
    int status = 200;
    std::string body;
    ShortGuidePanel() {
        panel.server().Get("/player_api.php", [this](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, "application/json");
        });
    }
    Result<std::vector<iptv::LiveEpgProgramDto>> fetch() { return fetch_short_epg(*http, panel_at(panel.url()), 1, 4); }
};

TEST_F(ShortGuidePanel, ShapesOfTheAnswer) {
    struct Case {
        std::string body;
        std::vector<std::string> titles;
    };
    // The listings may sit under epg_listings or form the top-level array. A null, a missing key
    // or a bare number is an empty guide and no error. Programmes are sorted by start, and one
    // whose start can't be read, like "later", goes to the front; the listing with the blank title
    // is dropped.
    const Case cases[] = {
        {R"({"epg_listings":[]})", {}},
        {R"({"epg_listings":null})", {}},
        {R"({})", {}},
        {R"(5)", {}},
        {R"([{"title":"B","start":"20"},{"title":"A","start":"10"},{"title":"X","start":"later"}])", {"X", "A", "B"}},
        {R"({"epg_listings":[{"title":"B","start":20},{"title":""},{"title":"A","start":10}]})", {"A", "B"}},
    };
    for (const auto& c : cases) {
        body = c.body;
        auto got = fetch();
        ASSERT_TRUE(got.ok()) << c.body << ": " << got.error();
        std::vector<std::string> titles;
        for (const auto& p : *got) titles.push_back(p.title);
        // Comparing the titles in order checks the filtering and the sorting together.
        EXPECT_EQ(titles, c.titles) << c.body;
    }
}

TEST_F(ShortGuidePanel, TimesComeFromTheTimestampsNotThePanelsLocalTexts) {
    // A panel two hours east of UTC: its texts read 22:00 and 23:00 for programmes that run
    // from 20:00 to 21:00 and 21:00 to 22:00 UTC (2024-05-01).
    body = R"({"epg_listings":[)"
           R"({"title":"Late","start":"2024-05-01 23:00:00","end":"2024-05-02 00:00:00","start_timestamp":"1714597200","stop_timestamp":"1714600800"},)"
           R"({"title":"Early","start":"2024-05-01 22:00:00","end":"2024-05-01 23:00:00","start_timestamp":"1714593600","stop_timestamp":"1714597200"}]})";
    auto got = fetch();
    ASSERT_TRUE(got.ok()) << got.error();
    ASSERT_EQ(got->size(), 2u);
    // The panel sent the late programme first; sorting by timestamp puts 1714593600 ahead of
    // 1714597200.
    EXPECT_EQ(got->at(0).title, "Early");
    EXPECT_EQ(parse_epg_timestamp(got->at(0).start), 1714593600);
    EXPECT_EQ(parse_epg_timestamp(got->at(0).end), 1714597200);
    EXPECT_EQ(parse_epg_timestamp(got->at(1).start), 1714597200);
    // At 20:30 UTC the early programme is on air and the late one follows.
    auto pick = pick_now_next(*got, 1714595400);
    // Read as UTC, the local texts would put both programmes after 20:30, and nothing would be on
    // air.
    ASSERT_TRUE(pick.now && pick.next);
    EXPECT_EQ(pick.now->title, "Early");
    EXPECT_EQ(pick.next->title, "Late");
}

TEST_F(ShortGuidePanel, FailuresQuoteTheStatusAndACutBody) {
    status = 500;
    body = std::string(400, 'x');
    auto cut = fetch();
    ASSERT_FALSE(cut.ok());
    // The error quotes at most 160 characters of the body and marks the cut with an ellipsis; the
    // 100 characters below fit and get no mark.
    EXPECT_EQ(cut.error(), "get_short_epg HTTP 500 Internal Server Error: " + std::string(160, 'x') + "…");
    body = std::string(100, 'y');
    EXPECT_EQ(fetch().error(), "get_short_epg HTTP 500 Internal Server Error: " + std::string(100, 'y'));
    status = 200;
    body = "not json";
    auto bad = fetch();
    ASSERT_FALSE(bad.ok());
    // With status 200 the fault lies in the body, so the message gives the parser's position and
    // no HTTP status.
    EXPECT_NE(bad.error().find(" at line "), std::string::npos) << bad.error();
    // A number past the double range and a nesting past 128 levels are faults of the answer
    // like any other, told in the same form.
    body = R"([{"title":"A","start":1e400}])";
    // Column 27 is the last digit of 1e400, where the number is complete.
    EXPECT_EQ(fetch().error(), "number out of range at line 1 column 27");
    body = std::string(129, '[') + std::string(129, ']');
    // The column is that of the 129th opening bracket, the first one past the limit.
    EXPECT_EQ(fetch().error(), "JSON nested deeper than 128 levels at line 1 column 129");
    body = std::string(128, '[') + std::string(128, ']');
    // Exactly 128 levels still parse. The nested array is no listing, so the fetch succeeds
    // without a programme from it.
    EXPECT_TRUE(fetch().ok());
}

}  // namespace
}  // namespace brivanta::live
