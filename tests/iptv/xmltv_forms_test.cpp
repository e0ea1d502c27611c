// Guide forms real XMLTV files use: attributes ending in "start" before the start time,
// empty title elements, comments holding programme markers, guides served gzip-compressed
// without saying so, and the reading budget that stops and keeps what was read.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <thread>

#include "iptv/xmltv.h"
#include "fakes/loopback_server.h"
#include "import/iptv_world.h"

namespace brivanta::iptv {
namespace {

using namespace std::chrono_literals;

// 2024-03-01 18:30:00 UTC
constexpr int64_t kT = 1709317800;

// Feeds the document in pieces of the given size and then parses what is still held in the reader.
// The size must not be 0, or the loop would never advance; the last piece may be shorter, as
// substr stops at the end.
XmltvProgrammes read_all(std::string_view doc, size_t chunk) {
    XmltvReader reader(kT);
    for (size_t at = 0; at < doc.size(); at += chunk) feed_xmltv_chunk(reader, doc.substr(at, chunk));
    parse_xmltv(reader);
    return reader.take_programmes();
}

TEST(XmltvForms, WholeNamesEmptyElementsAndComments) {
    std::string start = testing::guide_time(kT), stop = testing::guide_time(kT + 3600);
    // The first comment opens a programme and never closes it, so a reader that looked inside
    // would carry "ghost" into the next entry. The element "titles" checks that a tag is matched
    // by its whole name.
    std::string doc =
        "<tv><!-- an old entry: <programme start=\"" + start + "\" channel=\"ghost\"><title>Ghost</title> -->\n"
        "<programme pdc-start=\"" + testing::guide_time(kT - 86400) + "\" vps-start=\"19990101000000 +0000\" start=\"" +
        start + "\" stop=\"" + stop + "\" channel=\"a\"><title lang=\"en\"/><title lang=\"de\">Nachrichten</title>"
        "<titles>x</titles></programme>\n"
        "<!-- <programme channel=\"b\"> --><programme start=\"" + start + "\" stop=\"" + stop +
        "\" channel=\"b\"><title>Real</title></programme></tv>";
    // The whole text at once, then 7 bytes and 1 byte at a time, so tags, attributes and comment
    // marks are split at every possible place.
    for (size_t chunk : {doc.size(), size_t{7}, size_t{1}}) {
        XmltvProgrammes p = read_all(doc, chunk);
        // Checked before the lookups below, because operator[] adds a missing channel and would
        // change the size.
        ASSERT_EQ(p.size(), 2u) << chunk;
        EXPECT_FALSE(p.count("ghost"));
        ASSERT_EQ(p["a"].size(), 1u);
        // Neither pdc-start, a day earlier, nor vps-start, in 1999, is taken for the start time,
        // although both come first.
        EXPECT_EQ(p["a"][0].start, kT);
        // The empty English title does not count, so the next one with text is used.
        EXPECT_EQ(p["a"][0].title, "Nachrichten");
        ASSERT_EQ(p["b"].size(), 1u);
        EXPECT_EQ(p["b"][0].title, "Real");
    }
    EXPECT_EQ(xmltv_attribute("<programme xstart=\"1\" start=\"2\"", "start"), "2");
    EXPECT_FALSE(xmltv_attribute("<programme pdc-start=\"1\"", "start"));
}

std::string gzip(std::string_view text) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own
    // format.
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest size the output can have, so the single deflate call with
    // Z_FINISH has room to complete.
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer to the bytes really written. total_out is read before deflateEnd releases
    // the stream.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The order of the members matters: the time, the guide and its packed form exist before the
// server whose handlers read them, and are destroyed after it has stopped.
class GuideFiles : public ::testing::Test {
protected:
    int64_t now = unix_now_seconds();
    std::string guide = testing::guide_for({"a", "b", "c"}, now, 24 * 40);
    std::string packed = gzip(guide);
    testing::LoopbackServer host{"127.0.0.1", [this](httplib::Server& s) {
        s.Get("/guide.xml.gz", [this](const httplib::Request&, httplib::Response& res) {
            // Sent as plain bytes with no Content-Encoding header, so only the content shows that
            // it is gzip.
            res.set_content(packed, "application/octet-stream");
        });
        // A guide that trickles in slowly, far past any reading budget.
        s.Get("/slow.xml", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
                if (offset >= guide.size()) {
                    sink.done();
                    return true;
                }
                // At most 2048 bytes every 20 ms: a guide of more than 262144 bytes, as the size
                // test requires, takes over 2.5 seconds.
                std::this_thread::sleep_for(20ms);
                return sink.write(guide.data() + offset, std::min<size_t>(2048, guide.size() - offset));
            });
        });
    }};
    std::shared_ptr<net::HttpClient> http = net::make_http_client({"test", 30000ms}).value();
};

TEST_F(GuideFiles, AGzipFileWithoutContentEncodingIsDecompressedWithinTheSizeStop) {
    auto all = fetch_xmltv_guide(*http, host.url("/guide.xml.gz"), 60s, {});
    ASSERT_TRUE(all) << all.error();
    EXPECT_EQ(all->programmes.size(), 3u);
    EXPECT_EQ(all->programmes["a"].size(), 14u);  // the window of two hours back, twelve ahead

    XmltvGuideLimits limits;
    limits.max_bytes = 65536;  // counted on the decoded text
    // Makes sure that the cap really bites: a guide smaller than the limit would be read whole and
    // the check below would mean nothing.
    ASSERT_GT(guide.size(), 4 * limits.max_bytes);
    auto capped = fetch_xmltv_guide(*http, host.url("/guide.xml.gz"), 60s, {}, limits);
    ASSERT_TRUE(capped) << capped.error();
    // Reaching the limit is not an error. The guide is returned with what was read, and the last
    // channel lacks programmes.
    EXPECT_LT(capped->programmes["c"].size(), 14u);
}

TEST_F(GuideFiles, ASpentBudgetStopsTheReadingAndKeepsWhatWasRead) {
    // In 400 ms about 20 pieces arrive, some 40 KB, which is enough for programmes of the first
    // channel but far from the whole guide.
    auto read = fetch_xmltv_guide(*http, host.url("/slow.xml"), 400ms, {});
    ASSERT_TRUE(read) << read.error();
    EXPECT_FALSE(read->programmes.empty());
    EXPECT_TRUE(read->programmes.count("a"));
}

}  // namespace
}  // namespace brivanta::iptv
