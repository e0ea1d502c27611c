// The XMLTV reader: times, attributes and element texts, the window and the cap, chunks cut
// anywhere, the buffer bound, and the streaming guide download.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "iptv/xmltv.h"
#include "fakes/iptv_server.h"

namespace brivanta::iptv {
namespace {

using namespace std::chrono_literals;
using testing::FakeIptvServer;

// 2024-03-01 18:30:00 UTC
constexpr int64_t kT = 1709317800;

// "YYYYMMDDhhmmss +0000" of a Unix time.
std::string xmltv_time(int64_t t) {
    time_t tt = static_cast<time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S +0000", &tm);
    return buf;
}

std::string programme(std::string_view channel, int64_t start, int64_t stop, std::string_view title,
                      std::string_view extra = "") {
    return "<programme start=\"" + xmltv_time(start) + "\" stop=\"" + xmltv_time(stop) + "\" channel=\"" +
           std::string(channel) + "\"><title lang=\"en\">" + std::string(title) + "</title>" + std::string(extra) +
           "</programme>\n";
}

TEST(XmltvTime, Table) {
    struct Case {
        const char* text;
        std::optional<int64_t> t;
    } cases[] = {
        {"20240301183000 +0100", kT - 3600},
        {"20240301183000", kT},
        {"20240301183000 Z", kT},
        {"  20240301183000-0230  ", kT + 9000},
        {"20240301183000 +01", kT},  // too short for an offset
        {"20241301183000", std::nullopt},
        {"20240300183000", std::nullopt},
        {"20240231000000", 1709337600},  // 31 February counts as 2 March
        {"2024030118750", std::nullopt},
        {"20240301187500", kT - 30 * 60 + 75 * 60},  // minute 75 counts as 75 minutes
        {"2024+3011830+0", kT},  // a field may begin with "+"
        {"2024030118300\xC3\xA9", std::nullopt},
        {"20240301183000 +\xC3\xA9" "00", std::nullopt},
        {"20240301183000 +01x0", std::nullopt},
        {"19700101000000", 0},
        {"19691231235959", -1},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_xmltv_time(c.text), c.t) << c.text;
    EXPECT_EQ(parse_xmltv_time("-0010101000000"), *days_from_civil(-1, 1, 1) * 86400);
    EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
    EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
    EXPECT_EQ(days_from_civil(-1, 12, 31), -719529);
    EXPECT_EQ(days_from_civil(2024, 0, 1), std::nullopt);
    EXPECT_EQ(days_from_civil(2024, 1, 32), std::nullopt);
}

TEST(XmltvText, ElementsAndAttributes) {
    struct Case {
        const char* block;
        const char* name;
        std::optional<std::string> text;
    } cases[] = {
        {"<title lang=\"en\">  <![CDATA[ News &amp; Weather ]]>  </title>", "title", "News & Weather"},
        {"<title>Tom &amp;amp; Jerry</title>", "title", "Tom &amp; Jerry"},
        {"<title>Caf&#233; &lt;b&gt; &quot;q&quot; &apos;a&apos; &nbsp;</title>", "title",
         "Caf&#233; <b> \"q\" 'a' &nbsp;"},
        {"<desc/>", "desc", std::nullopt},
        {"<desc></desc>", "desc", std::nullopt},
        {"<desc>   </desc>", "desc", std::nullopt},
        {"<title>x</title>", "desc", std::nullopt},
        {"<desc lang=\"fr\">Un <b>film</b></desc>", "desc", "Un <b>film</b>"},
        {"<title><![CDATA[]]></title>", "title", std::nullopt},  // an empty section
        {"<title>no end", "title", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(xmltv_element_text(c.block, c.name), c.text) << c.block;

    struct Attr {
        const char* tag;
        const char* name;
        std::optional<std::string> value;
    } attrs[] = {
        {"<programme channel=\" one.tv \"", "channel", "one.tv"},
        {"<programme channel='one.tv'", "channel", std::nullopt},
        {"<programme channel = \"one.tv\"", "channel", std::nullopt},
        {"<programme channel=\"open", "channel", "open"},
        {"<programme channel=\"\"", "channel", ""},
        {"<programme xchannel=\"a\" channel=\"b\"", "channel", "b"},  // whole names only
        {"<programme channel=\"a&amp;b\"", "channel", "a&amp;b"},
    };
    for (const auto& a : attrs) EXPECT_EQ(xmltv_attribute(a.tag, a.name), a.value) << a.tag;
}

TEST(XmltvReader, WindowCapAndDroppedBlocks) {
    std::string doc = "<?xml version=\"1.0\"?><tv><channel id=\"a\"><display-name>A</display-name></channel>";
    doc += programme("a", kT - 9000, kT - 7200, "ends at the window's start");
    doc += programme("a", kT - 9000, kT - 7201, "ends one second before");
    doc += programme("a", kT + 43200, kT + 46800, "starts at the window's end");
    doc += programme("a", kT + 43201, kT + 46800, "starts one second after");
    doc += "<programme start=\"20240301183000\" stop=\"2024030119\" channel=\"a\"><title>short stop</title></programme>";
    doc += "<programme start=\"x\" channel=\"a\"><title>no times</title><desc>d</desc></programme>";
    doc += "<programme channel='a'><title>single quotes</title></programme>";
    doc += "<programme channel=\"  \"><title>blank channel</title></programme>";
    doc += "<programme channel=\"a\"><title> </title></programme>";
    doc += "<programme channel=\" b \"><title>trimmed channel</title></programme>";
    for (int i = 0; i < 50; ++i) doc += programme("c", kT + i * 60, kT + i * 60 + 60, "c" + std::to_string(i));
    doc += "</tv>";

    XmltvReader reader(kT);
    feed_xmltv_chunk(reader, doc);
    parse_xmltv(reader);
    const auto& map = reader.programmes();
    ASSERT_EQ(map.count("a"), 1u);
    std::vector<std::string> titles;
    for (const auto& p : map.at("a")) titles.push_back(p.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"ends at the window's start", "starts at the window's end",
                                                 "short stop", "no times"}));
    const auto& short_stop = map.at("a")[2];
    EXPECT_EQ(short_stop.start, kT);
    EXPECT_FALSE(short_stop.stop);
    EXPECT_FALSE(short_stop.description);
    EXPECT_EQ(map.at("a")[3].description, "d");
    EXPECT_EQ(map.at("b").size(), 1u);
    EXPECT_EQ(map.at("b")[0].channel, "b");
    ASSERT_EQ(map.at("c").size(), 48u);
    EXPECT_EQ(map.at("c").back().title, "c47");
    EXPECT_EQ(map.size(), 3u);

    EXPECT_TRUE(guide_covers_channel(reader, "c", kT + 47 * 60 + 60));
    EXPECT_FALSE(guide_covers_channel(reader, "c", kT + 47 * 60 + 61));
    EXPECT_FALSE(guide_covers_channel(reader, "missing", 0));
    XmltvReader no_stop(kT);
    feed_xmltv_chunk(no_stop, "<programme channel=\"x\"><title>t</title></programme>");
    EXPECT_TRUE(guide_covers_channel(no_stop, "x", 0));
    EXPECT_FALSE(guide_covers_channel(no_stop, "x", 1));

    // Without a reference time nothing is dropped for its times.
    XmltvReader timeless(0);
    feed_xmltv_chunk(timeless, programme("a", 0, 60, "1970") + programme("a", kT * 2, kT * 2 + 1, "far"));
    EXPECT_EQ(timeless.programmes().at("a").size(), 2u);
}

// The programmes of a document fed in the given pieces.
XmltvProgrammes read_in_pieces(std::string_view doc, const std::vector<size_t>& cuts) {
    XmltvReader reader(kT);
    size_t at = 0;
    for (size_t cut : cuts) {
        feed_xmltv_chunk(reader, doc.substr(at, cut - at));
        at = cut;
    }
    feed_xmltv_chunk(reader, doc.substr(at));
    parse_xmltv(reader);
    return reader.take_programmes();
}

TEST(XmltvReader, ChunksCutAnywhereReadTheSame) {
    std::string doc = "<tv>" + programme("ch\xC3\xA9", kT, kT + 60, "Caf\xC3\xA9 \xE2\x82\xAC", "<desc>\xF0\x9F\x98\x80</desc>") +
                      programme("two", kT, kT + 60, "Second") + "<programme channel=\"x\">" +
                      programme("three", kT, kT + 60, "Third &amp; last") + "</tv>";
    XmltvProgrammes whole = read_in_pieces(doc, {});
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_EQ(whole.at("ch\xC3\xA9")[0].title, "Caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(whole.at("ch\xC3\xA9")[0].description, "\xF0\x9F\x98\x80");
    for (size_t cut = 1; cut < doc.size(); ++cut) ASSERT_EQ(read_in_pieces(doc, {cut}), whole) << cut;
    std::vector<size_t> every_byte;
    for (size_t i = 1; i < doc.size(); ++i) every_byte.push_back(i);
    EXPECT_EQ(read_in_pieces(doc, every_byte), whole);
}

TEST(XmltvReader, CompleteBlocksEnterAtOnce) {
    std::string one = programme("a", kT, kT + 60, "1"), two = programme("a", kT + 60, kT + 120, "2"),
                three = programme("a", kT + 120, kT + 180, "3");
    XmltvReader reader(kT);
    feed_xmltv_chunk(reader, one + two + three.substr(0, three.size() / 2));
    EXPECT_EQ(reader.programmes().at("a").size(), 2u);
    EXPECT_LT(reader.buffered(), three.size());
    feed_xmltv_chunk(reader, three.substr(three.size() / 2));
    EXPECT_EQ(reader.programmes().at("a").size(), 3u);
}

TEST(XmltvReader, UnconsumedTextStaysBounded) {
    // A long channel list and no programme at all.
    XmltvReader reader(kT);
    std::string chunk;
    while (chunk.size() < 16384) chunk += "<channel id=\"c\"><display-name>Channel</display-name></channel>\n";
    size_t most = 0;
    for (int i = 0; i < 400; ++i) {
        feed_xmltv_chunk(reader, chunk);
        most = std::max(most, reader.buffered());
    }
    EXPECT_LE(most, kXmltvBufferLimit + chunk.size());
    // Text without any "<" is dropped whole.
    XmltvReader plain(kT);
    for (int i = 0; i < 40; ++i) feed_xmltv_chunk(plain, std::string(16384, 'x'));
    EXPECT_LE(plain.buffered(), kXmltvBufferLimit + 16384);
    // A block that outgrows the bound is cut from its last "<" on; later blocks still read.
    XmltvReader cut(kT);
    feed_xmltv_chunk(cut, "<programme channel=\"a\"><title>huge</title><desc>");
    for (int i = 0; i < 40; ++i) feed_xmltv_chunk(cut, std::string(16384, 'd'));
    feed_xmltv_chunk(cut, "</desc></programme>" + programme("b", kT, kT + 60, "after"));
    parse_xmltv(cut);
    EXPECT_EQ(cut.programmes().count("a"), 0u);
    EXPECT_EQ(cut.programmes().at("b").size(), 1u);
}

// ---- the guide download -----------------------------------------------------------------

net::HttpClient client() { return net::HttpClient({"Brivanta-test", 30000ms}); }

// A guide of `channels` channels with one programme an hour for `hours` hours from now - 1h,
// served in chunks of 64 KiB a few milliseconds apart; `served` counts the bytes handed to
// the server.
struct GuideHost {
    std::string doc;
    std::atomic<size_t> served{0};
    FakeIptvServer server;  // last, so that it stops before the document goes

    GuideHost(int channels, int hours) {
        int64_t now = static_cast<int64_t>(unix_now_seconds());
        doc = "<tv>";
        for (int h = 0; h < hours; ++h)
            for (int c = 0; c < channels; ++c)
                doc += programme("ch" + std::to_string(c), now - 3600 + h * 3600, now + h * 3600, "p" + std::to_string(h));
        doc += "</tv>";
        server.server().Get("/guide.xml", [this](const httplib::Request&, httplib::Response& res) {
            // A type the server does not compress, so that `served` counts what went out.
            res.set_chunked_content_provider("application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
                if (offset >= doc.size()) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(5ms);
                size_t n = std::min<size_t>(65536, doc.size() - offset);
                served += n;
                return sink.write(doc.data() + offset, n);
            });
        });
        server.server().Get("/missing.xml", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    }
};

LiveChannelDto channel_for(std::string epg, int64_t stream) {
    LiveChannelDto c;
    if (!epg.empty()) c.epg_channel_id = std::move(epg);
    c.stream_id = stream;
    return c;
}

TEST(XmltvGuide, ReadsWhileArrivingAndStopsEarly) {
    GuideHost host(40, 24 * 14);
    ASSERT_GT(host.doc.size(), 1048576u);
    // No channel list: the whole guide is read.
    auto all = fetch_xmltv_guide(client(), host.server.url("/guide.xml"), 60s, {});
    ASSERT_TRUE(all) << all.error();
    EXPECT_EQ(all->programmes.size(), 40u);
    EXPECT_GT(all->fetched_at, 0);
    auto seen = host.server.requests();
    EXPECT_EQ(seen.back().headers.find("Accept")->second, "application/xml, text/xml, */*");

    // Every channel covered twelve hours ahead after the first hours: the rest is not read.
    std::vector<LiveChannelDto> channels;
    for (int c = 0; c < 40; ++c) channels.push_back(channel_for("ch" + std::to_string(c), 0));
    host.served = 0;
    auto early = fetch_xmltv_guide(client(), host.server.url("/guide.xml"), 60s, channels);
    ASSERT_TRUE(early) << early.error();
    EXPECT_EQ(early->programmes.size(), 40u);
    EXPECT_LT(host.served.load(), host.doc.size() / 2);

    // A channel the guide never covers (looked up by its stream id's text): no early end.
    channels.push_back(channel_for("", 7));
    host.served = 0;
    auto full = fetch_xmltv_guide(client(), host.server.url("/guide.xml"), 60s, channels);
    ASSERT_TRUE(full);
    EXPECT_GE(host.served.load(), host.doc.size());
}

TEST(XmltvGuide, SizeStopAndFailures) {
    GuideHost host(50, 24 * 14);
    XmltvGuideLimits limits;
    limits.max_bytes = 262144;
    host.served = 0;
    auto capped = fetch_xmltv_guide(client(), host.server.url("/guide.xml"), 60s, {}, limits);
    ASSERT_TRUE(capped) << capped.error();
    EXPECT_FALSE(capped->programmes.empty());
    EXPECT_LT(host.served.load(), host.doc.size() / 2);

    auto missing = fetch_xmltv_guide(client(), host.server.url("/missing.xml?password=secret"), 60s, {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().find("secret"), std::string::npos);
    EXPECT_FALSE(fetch_xmltv_guide(client(), host.server.url("/guide.xml"), 0ms, {}));
}

}  // namespace
}  // namespace brivanta::iptv
