// The M3U reader: line rules, attributes, limits, classification, derived records, and the
// download against a loopback list host.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "iptv/m3u.h"
#include "iptv/m3u_download.h"
#include "fakes/iptv_server.h"

namespace brivanta::iptv {
namespace {

using namespace std::chrono_literals;
using testing::FakeIptvServer;

ParsedM3u parse_ok(std::string_view text) {
    auto r = parse_m3u(std::string(text));
    EXPECT_TRUE(r) << r.error();
    return r ? std::move(*r) : ParsedM3u{};
}

TEST(M3uParse, EntriesFromInfoAndLinkLines) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<M3uEntry> entries;
        uint32_t skipped;
    } cases[] = {
        {"attributes with a comma inside the quotes",
         "#EXTM3U\n#EXTINF:-1 tvg-id=\"bbc1\" group-title=\"News, UK\",BBC One\nhttp://s/1.ts\n",
         {{"BBC One", "News, UK", "http://s/1.ts", "bbc1"}}, 0},
        {"title after the last comma", "#EXTINF:-1,Movie, Part 2\nhttp://s/m.mp4",
         {{"Part 2", "", "http://s/m.mp4", ""}}, 0},
        {"no comma, no title", "#EXTINF:-1 group-title=\"G\"\nhttp://s/1", {{"Channel", "G", "http://s/1", ""}}, 0},
        {"empty title", "#EXTINF:-1,   \nhttp://s/1", {{"Channel", "", "http://s/1", ""}}, 0},
        {"bare link", "http://s/1\n", {{"Channel", "", "http://s/1", ""}}, 0},
        {"second info line wins", "#EXTINF:-1 group-title=\"A\",One\n#EXTINF:-1,Two\nhttp://s/2",
         {{"Two", "", "http://s/2", ""}}, 0},
        {"a skipped line uses up the info line", "#EXTINF:-1 group-title=\"A\",One\nrtmp://s/x\nhttp://s/3",
         {{"Channel", "", "http://s/3", ""}}, 1},
        {"lower-case info line is a comment", "#extinf:-1,Lost\nhttp://s/4", {{"Channel", "", "http://s/4", ""}}, 0},
        {"CRLF and blanks", "#EXTM3U\r\n#EXTINF:-1,A\r\n  HTTPS://S/UP  \r\n\r\n",
         {{"A", "", "HTTPS://S/UP", ""}}, 0},
        {"blank after the scheme, short lines", "http:// x\nhttps:// y\nhttp:/\nhttp://\nhttps://",
         {{"Channel", "", "http://", ""}, {"Channel", "", "https://", ""}}, 3},
        {"byte-order marks at a line start", "\xEF\xBB\xBF\xEF\xBB\xBF#EXTINF:-1,B\n\xEF\xBB\xBFhttp://s/5",
         {{"B", "", "http://s/5", ""}}, 0},
        {"non-ASCII comments and titles", "# \xD0\xBA\xD0\xBE\xD0\xBC\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\n\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1\n",
         {}, 1},
        {"other directives pass", "#EXTVLCOPT:http-user-agent=x\n#EXTGRP:News\nhttp://s/6",
         {{"Channel", "", "http://s/6", ""}}, 0},
        {"unicode spaces trimmed", "\xC2\xA0#EXTINF:-1,\xE3\x80\x80T\xC2\xA0\n\xE2\x80\x83http://s/7\xE2\x80\x83",
         {{"T", "", "http://s/7", ""}}, 0},
    };
    for (const auto& c : cases) {
        ParsedM3u m = parse_ok(c.text);
        EXPECT_EQ(m.entries, c.entries) << c.name;
        EXPECT_EQ(m.skipped, c.skipped) << c.name;
    }
}

TEST(M3uParse, GuideUrlFromTheHeader) {
    struct Case {
        std::string text;
        std::optional<std::string> epg;
    } cases[] = {
        {"#extm3u tvg-url=\"http://g/a.xml\" x-tvg-url=\"ftp://g/b.xml\"\n", "http://g/a.xml"},
        // "tvg-url" is found first as the tail of "x-tvg-url".
        {"#EXTM3U x-tvg-url=\"ftp://g/b.xml\" tvg-url=\"http://g/a.xml\"\n", std::nullopt},
        {"#EXTM3U url-tvg=\"https://g/1.xml\" x-tvg-url=\"http://g/2.xml\"\n", "https://g/1.xml"},
        {"#EXTM3U url-tvg=\"HTTP://g/1.xml\"\n", std::nullopt},
        {"#EXTM3U url-tvg=\"http://g/1.xml\"\n#EXTM3U url-tvg=\"http://g/2.xml\"\n", "http://g/1.xml"},
        {"#EXTM3U\n#EXTM3U url-tvg=\"http://g/2.xml\"\n", "http://g/2.xml"},
        {"\xEF\xBB\xBF#EXTM3U url-tvg=\" http://g/3.xml \"\n", "http://g/3.xml"},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_ok(c.text).epg_url, c.epg) << c.text;
}

TEST(M3uParse, NulByteAndLineLimit) {
    auto nul = parse_m3u(std::string("#EXTM3U\nhttp://s/1\n\0", 20));
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error(), "Playlist file is not text");

    auto lines = [](size_t n, bool final_break) {
        std::string text;
        for (size_t i = 0; i < n; ++i) text += (i % 3 == 0) ? "\n" : "http://s/x\n";
        if (!final_break) text.pop_back();
        return text;
    };
    for (bool final_break : {true, false}) {
        EXPECT_TRUE(parse_m3u(lines(200000, final_break))) << final_break;
        auto over = parse_m3u(lines(200001, final_break));
        ASSERT_FALSE(over);
        EXPECT_EQ(over.error(), "Playlist has more than 200000 lines");
    }
    // Blank lines count: 200,000 line breaks end the 200,000th line; one more character starts another.
    EXPECT_TRUE(parse_m3u(std::string(200000, '\n')));
    EXPECT_FALSE(parse_m3u(std::string(200000, '\n') + "x"));
}

TEST(M3uParse, Attributes) {
    struct Case {
        const char* line;
        const char* name;
        const char* value;
    } cases[] = {
        {"#EXTINF:-1 xtvg-id=\"wrong\" tvg-id=\"right\",T", "tvg-id", "wrong"},
        {"#EXTINF:-1 tvg-id=\"open ended", "tvg-id", "open ended"},
        {"#EXTINF:-1 tvg-id=\"  padded  \",T", "tvg-id", "padded"},
        {"#EXTINF:-1 tvg-id='single',T", "tvg-id", ""},
        {"#EXTINF:-1 tvg-id = \"spaced\",T", "tvg-id", ""},
        {"#EXTINF:-1 TVG-ID=\"case\",T", "tvg-id", ""},
        {"#EXTINF:-1 tvg-id=\"\",T", "tvg-id", ""},
        {"tvg-id=\"first\"", "tvg-id", "first"},
        {"#EXTINF:-1 tvg-logo=\"http://l/?a=b&tvg-id=x\" tvg-id=\"real\",T", "tvg-id", "real"},
        {"#EXTINF:-1 tvg-logo=\"http://l/?tvg-id=\"x\",T", "tvg-id", "x"},
        {"#EXTINF:-1 tvg-id=", "tvg-id", ""},
        {"#EXTINF:-1 tvg-id=\"", "tvg-id", ""},
        {"=\"", "tvg-id", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(m3u_attribute(c.line, c.name), c.value) << c.line;
}

// The reader finds an info line's group and tvg id together; each must still be the value
// m3u_attribute gives for that name alone.
TEST(M3uParse, InfoLineValuesAreThoseOfTheAttributeRule) {
    const char* lines[] = {
        R"(#EXTINF:-1 xtvg-id="wrong" tvg-id="right" group-title="News",T)",
        R"(#EXTINF:-1 group-title="a tvg-id="inner" b" tvg-id="outer",T)",
        R"(#EXTINF:-1 tvg-id=bare tvg-id="quoted" xgroup-title="first" group-title="second",T)",
        R"(#EXTINF:-1 group-title="unclosed tvg-id="x",T)",
        "#EXTINF:-1 tvg-id=\"\xC2\xA0 padded \xE3\x80\x80\" group-title=\"  G  \",T",
        R"(#EXTINF:-1 group-title="one" group-title="two" tvg-id="" tvg-id="late",T)",
        R"(#EXTINF:-1 tvg-id="only",T)",
        R"(#EXTINF:-1 group-title="",T)",
        R"(#EXTINF:-1 ="" tvg-id=" group-title=",T)",
        "#EXTINF:-1 tvg-id=\"",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        ParsedM3u parsed = parse_ok(std::string(line) + "\nhttp://h/x\n");
        ASSERT_EQ(parsed.entries.size(), 1u);
        EXPECT_EQ(parsed.entries[0].group, m3u_attribute(line, "group-title"));
        EXPECT_EQ(parsed.entries[0].tvg_id, m3u_attribute(line, "tvg-id"));
    }
}

TEST(M3uParse, Classification) {
    struct Case {
        M3uEntry entry;
        M3uEntryKind kind;
    } cases[] = {
        {{"Any", "TV Shows", "http://s/1", ""}, M3uEntryKind::series},
        {{"Show S01E01", "", "http://s/1", ""}, M3uEntryKind::series},
        {{"Ocean's 11", "", "http://s/1", ""}, M3uEntryKind::series},
        {{"Title 1x01", "", "http://s/1", ""}, M3uEntryKind::series},
        {{"X", "", "http://s/series/u/p/1.mkv", ""}, M3uEntryKind::series},
        {{"Action", "VOD Action", "http://s/1", ""}, M3uEntryKind::movie},
        {{"Film", "", "http://s/1.MKV?token=1", ""}, M3uEntryKind::movie},
        {{"Film", "", "http://s/movie/u/p/1", ""}, M3uEntryKind::movie},
        {{"News 24", "News", "http://s/1.ts", ""}, M3uEntryKind::live},
        // The title tests read it without blanks and without case.
        {{"Tale S 0 1", "", "http://s/1", ""}, M3uEntryKind::series},
        {{"Box 0", "", "http://s/1", ""}, M3uEntryKind::series},
        {{"Max 1", "", "http://s/1", ""}, M3uEntryKind::live},
        {{"Gus 01", "", "http://s/1", ""}, M3uEntryKind::live},  // "s0" without an "e"
        {{"X", "Films", "http://s/SERIES/1", ""}, M3uEntryKind::series},  // series tests come first
        {{"X", "", "http://s/a?next=/Series/", ""}, M3uEntryKind::series},
        {{"X", "", "http://s/a.mp4#t", ""}, M3uEntryKind::movie},
        {{"X", "", "http://s/a?f=b.mp4", ""}, M3uEntryKind::live},
    };
    for (const auto& c : cases) EXPECT_EQ(classify_m3u_entry(c.entry), c.kind) << c.entry.title;

    struct Ext {
        const char* url;
        bool video;
    } exts[] = {
        {"http://s/a.webm#t=1", true}, {"http://s/a.mp4.ts", false}, {"http://s/a?f=.mp4", false},
        {"http://s/A.M4V", true},      {"?x.mp4", false},            {"http://s/a.mov", true},
    };
    for (const auto& e : exts) EXPECT_EQ(url_has_video_extension(e.url), e.video) << e.url;
}

TEST(M3uParse, LiveChannelsAndCatalogueEntries) {
    std::vector<M3uEntry> entries = {
        {"Film", "Movies", "http://s/f.mp4", ""},
        {"News", "", "http://s/n.ts", ""},
        {"Sport", "Sports", "http://s/s.ts", "sport.1"},
    };
    auto channels = m3u_live_channels(entries);
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels[0], (LiveChannelDto{"live:m3u:1", "News", 1, std::nullopt, "http://s/n.ts", {"http://s/n.ts"},
                                           std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(channels[1].id, "live:m3u:2");
    EXPECT_EQ(channels[1].stream_id, 2);
    EXPECT_EQ(channels[1].epg_channel_id, "sport.1");
    EXPECT_EQ(channels[1].group, "Sports");
    EXPECT_EQ(channels[1].category_id, "Sports");
    EXPECT_TRUE(m3u_live_channels({}).empty());

    CatalogEntry e = catalog_entry_from_m3u(4, "Film", "", "http://s/f.mp4");
    EXPECT_EQ(e, (CatalogEntry{4, "Film", std::nullopt, std::nullopt, std::nullopt, "http://s/f.mp4", {}, true}));
}

TEST(M3uParse, OnePassSplitGivesTheRecordsMadeOneByOne) {
    std::vector<M3uEntry> entries = {
        {"Film", "Movies", "http://s/f.mp4", ""},     {"News", "", "http://s/n.ts", "news.1"},
        {"Show S01E02", "", "http://s/e.mkv", ""},     {"Second Film", "", "http://s/movie/u/p/2", ""},
        {"Sport", "Sports", "http://s/s.ts", "sp"},    {"Other Show", "TV Shows", "http://s/o", ""},
    };
    auto channels = m3u_live_channels(entries);
    std::vector<CatalogEntry> movies = {catalog_entry_from_m3u(0, "Film", "Movies", "http://s/f.mp4"),
                                        catalog_entry_from_m3u(1, "Second Film", "", "http://s/movie/u/p/2")};
    std::vector<CatalogEntry> series = {catalog_entry_from_m3u(0, "Show S01E02", "", "http://s/e.mkv"),
                                        catalog_entry_from_m3u(1, "Other Show", "TV Shows", "http://s/o")};
    M3uSplit split = split_m3u_entries(entries);
    EXPECT_EQ(split.channels, (std::vector<uint32_t>{1, 4}));
    EXPECT_EQ(split.movies, (std::vector<uint32_t>{0, 3}));
    EXPECT_EQ(split.series, (std::vector<uint32_t>{2, 5}));
    EXPECT_TRUE(split_m3u_entries({}).channels.empty());
    // The files an import writes hold exactly these records.
    EXPECT_EQ(m3u_channels_text(entries, split.channels),
              live_channels_text(channels.size(), 0, [&](size_t i) -> const LiveChannelDto& { return channels[i]; }));
    EXPECT_EQ(parse_live_channels(m3u_channels_text(entries, split.channels)), channels);
    auto saved_movies = parse_catalog(m3u_catalog_text(entries, split.movies, "movie"));
    ASSERT_TRUE(saved_movies);
    EXPECT_EQ(saved_movies->kind, "movie");
    EXPECT_TRUE(saved_movies->complete);
    EXPECT_EQ(saved_movies->entries, movies);
    EXPECT_EQ(parse_catalog(m3u_catalog_text(entries, split.series, "series"))->entries, series);
    EXPECT_EQ(m3u_live_channel(4, entries[4]), channels[1]);
}

// ---- the download ----------------------------------------------------------------------

net::HttpClient client() { return net::HttpClient({"Brivanta-test", 30000ms}); }

TEST(M3uDownload, AnswersAndFailures) {
    FakeIptvServer host;
    host.server().Get("/ok.m3u", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("#EXTM3U\nhttp://s/1\n", "audio/x-mpegurl");
    });
    host.server().Get("/latin1.m3u", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("#EXTINF:-1,Caf\xE9\nhttp://s/1\n", "audio/x-mpegurl");
    });
    host.server().Get("/missing.m3u", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });

    auto ok = download_m3u(client(), "  " + host.url("/ok.m3u") + " ");
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(*ok, "#EXTM3U\nhttp://s/1\n");
    auto seen = host.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/ok.m3u");
    EXPECT_EQ(seen[0].headers.find("Accept")->second, "*/*");
    EXPECT_EQ(seen[0].headers.find("User-Agent")->second, "Brivanta-test");

    auto latin1 = download_m3u(client(), host.url("/latin1.m3u"));
    ASSERT_TRUE(latin1);
    EXPECT_EQ(*latin1, "#EXTINF:-1,Caf\xEF\xBF\xBD\nhttp://s/1\n");

    std::string hint = "http://127.0.0.1:" + std::to_string(host.port()) + "/…";
    auto missing = download_m3u(client(), host.url("/missing.m3u?password=secret"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Playlist HTTP 404 Not Found (" + hint + ")");

    auto file = download_m3u(client(), "file:///etc/passwd");
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), "Playlist URL must be http or https");
    EXPECT_EQ(host.requests().size(), 3u);  // no request for the file URL
}

TEST(M3uDownload, TransportErrorsAndTimeoutsNeverShowTheUrl) {
    FakeIptvServer host;
    host.server().Get("/slow.m3u", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(2500ms);
        res.set_content("#EXTM3U\n", "audio/x-mpegurl");
    });
    std::string slow = "http://user:secret@127.0.0.1:" + std::to_string(host.port()) + "/slow.m3u?password=secret";
    M3uDownloadLimits limits;
    limits.first_byte = 300ms;
    auto late = download_m3u(client(), slow, limits);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(),
              "Playlist timed out waiting for the first byte (http://127.0.0.1:" + std::to_string(host.port()) + "/…)");

    // A port nothing listens on: the client's own text, without the URL.
    int closed_port;
    {
        FakeIptvServer gone;
        closed_port = gone.port();
    }
    auto refused = download_m3u(client(), "http://127.0.0.1:" + std::to_string(closed_port) + "/list.m3u?password=secret");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().find("secret"), std::string::npos) << refused.error();
    EXPECT_EQ(refused.error().find("list.m3u"), std::string::npos) << refused.error();
}

TEST(M3uDownload, SizeLimitExactlyAndOnePast) {
    std::string exact(kM3uMaxBytes, 'a');
    FakeIptvServer host;
    host.server().Get("/exact.m3u", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(exact, "text/plain");
    });
    host.server().Get("/over.m3u", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(exact + "b", "text/plain");
    });
    // Without a declared length: chunks of 1 MiB, 40 in all.
    host.server().Get("/stream.m3u", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            if (offset >= 40u * 1048576) {
                sink.done();
                return true;
            }
            std::string chunk(1048576, 'c');
            return sink.write(chunk.data(), chunk.size());
        });
    });
    auto ok = download_m3u(client(), host.url("/exact.m3u"));
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->size(), kM3uMaxBytes);
    for (const char* path : {"/over.m3u", "/stream.m3u"}) {
        auto big = download_m3u(client(), host.url(path));
        ASSERT_FALSE(big) << path;
        EXPECT_EQ(big.error(), "Playlist is larger than 32 MB") << path;
    }
}

}  // namespace
}  // namespace brivanta::iptv
