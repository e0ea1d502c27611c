/*
 * Checks how the JSON elements of an add-on's answer become stream items, and how info hashes are
 * brought to one form. The helper named one passes a single element to normalize_addon_stream with
 * a default label and position, and an empty result means the element was dropped. Field rules are
 * listed as tables of small elements, each with its own check. The end covers trackers and whole
 * lists, where the position in the list becomes part of the id.
 */
#include <gtest/gtest.h>

#include "streams/addon_streams.h"
#include "streams/info_hash.h"

namespace brivanta::streams {
namespace {

const std::string kHash = "0123456789abcdef0123456789abcdef01234567";
std::string upper(std::string s) {
    // toupper is undefined for negative values, hence the cast to unsigned char first.
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST(InfoHash, CanonicalForms) {
    struct Case {
        std::string in;
        std::string out;  // the hash or the error
    };
    // Repeated prefixes are all removed, and 32 letters pass as well as 40 hex digits. The prefix
    // match is case-sensitive: MAGNET:?xt=urn:btih: stays on, and its 20 characters plus the 40 of
    // the hash give the reported length of 60. The text of 40 g has a valid length and fails on
    // its characters.
    std::vector<Case> cases = {
        {"magnet:?xt=urn:btih:" + upper(kHash) + "&dn=x&tr=y", kHash},
        {"magnet:?xt=urn:btih:magnet:?xt=urn:btih:" + kHash, kHash},
        {"  urn:btih:" + std::string(32, 'Z') + " ", std::string(32, 'z')},
        {"MAGNET:?xt=urn:btih:" + kHash, "Invalid infoHash length 60"},
        {std::string(39, 'g') + "g", "Invalid infoHash characters"},
        {std::string(39, 'a'), "Invalid infoHash length 39"},
        {"", "Invalid infoHash length 0"},
    };
    for (const auto& c : cases) {
        auto r = normalize_info_hash(c.in);
        EXPECT_EQ(r ? *r : r.error(), c.out) << c.in;
    }
}

std::optional<StreamItem> one(const json& element, const std::string& label = "Hub", size_t at = 0) {
    return normalize_addon_stream(label, at, element);
}

TEST(AddonStreams, Classes) {
    // A web address wins over everything else in the element: the hash is kept, but trackers and
    // the external page are dropped. The scheme is matched in either case, and the address is only
    // trimmed, not lowercased.
    auto direct = one({{"url", "  HTTPS://cdn.example/a.mkv "}, {"infoHash", kHash}, {"sources", {"udp://t"}},
                       {"externalUrl", "https://page"}});
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->play_url, "HTTPS://cdn.example/a.mkv");
    EXPECT_TRUE(direct->playable);
    EXPECT_FALSE(direct->needs_debrid);
    EXPECT_EQ(direct->info_hash, kHash);
    EXPECT_TRUE(direct->trackers.empty());
    EXPECT_FALSE(direct->external_url);

    auto magnet = one({{"url", "magnet:?xt=urn:btih:" + upper(kHash)}});
    ASSERT_TRUE(magnet);
    EXPECT_EQ(magnet->info_hash, kHash);
    EXPECT_FALSE(magnet->play_url);
    // A magnet link alone cannot be played directly; it yields a hash and a need for debrid, but
    // no play_url.
    EXPECT_TRUE(magnet->needs_debrid);
    EXPECT_FALSE(magnet->playable);

    // A refused hash falls back to the magnet link; a blank one to "info_hash".
    EXPECT_EQ(one({{"infoHash", std::string(39, 'a')}, {"url", "magnet:?xt=urn:btih:" + kHash}})->info_hash, kHash);
    EXPECT_EQ(one({{"infoHash", "  "}, {"info_hash", kHash}})->info_hash, kHash);

    auto external = one({{"externalUrl", " https://site/page "}});
    ASSERT_TRUE(external);
    EXPECT_EQ(external->external_url, "https://site/page");
    EXPECT_FALSE(external->playable || external->needs_debrid);

    // Dropped: another scheme, only a name, a page that is no web page, not an object.
    for (const json& e : {json{{"url", "rtsp://cam"}}, json{{"name", "x"}}, json{{"externalUrl", "javascript:alert(1)"}},
                          json{{"external_url", "file:///etc/passwd"}}, json("text")})
        EXPECT_FALSE(one(e)) << e.dump();
}

TEST(AddonStreams, Fields) {
    // The second header has a number as its value and is left out below, because only text values
    // are taken.
    json hints = {{"videoSize", 700}, {"filename", "a.mkv"}, {"proxyHeaders", {{"request", {{"Referer", "r"}, {"X", 1}}}}}};
    auto item = one({{"url", "http://x"}, {"name", ""}, {"description", "d"}, {"behaviorHints", hints}, {"fileIdx", 3}},
                    "Torrent+ HD", 4);
    ASSERT_TRUE(item);
    // The plus sign and the space each become an underscore, and the position 4 is added at the
    // end. The provider field keeps the label unchanged.
    EXPECT_EQ(item->id, "addon:Torrent__HD:4");
    // An empty name that is present stays empty; the label steps in only when there is no name at
    // all.
    EXPECT_EQ(item->name, "");
    EXPECT_EQ(item->title, "d");
    EXPECT_EQ(item->description, "d");
    EXPECT_EQ(item->size_bytes, 700);
    EXPECT_EQ(item->file_idx, 3);
    EXPECT_EQ(item->file_name, "a.mkv");
    EXPECT_EQ(item->headers, (std::map<std::string, std::string>{{"Referer", "r"}}));
    EXPECT_EQ(item->provider, "Torrent+ HD");
    EXPECT_TRUE(item->candidates.empty());

    struct Case {
        json element;
        std::function<bool(const StreamItem&)> check;
        const char* what;
    };
    // A fallback is used when the first field is missing, not when its value is unusable: a title
    // of 5 hides the description, a fileIdx of "1" hides file_idx, and an empty filename hides
    // fileName. Sizes must be JSON integers, so 700.0 is ignored while -5 is kept.
    std::vector<Case> cases = {
        {{{"url", "http://x"}}, [](const StreamItem& i) { return i.name == "Hub" && i.title.empty(); }, "label as name"},
        {{{"url", "http://x"}, {"title", 5}, {"description", "d"}}, [](const StreamItem& i) { return i.title.empty(); },
         "non-text title"},
        {{{"url", "http://x"}, {"behaviorHints", {{"videoSize", 700.0}}}},
         [](const StreamItem& i) { return !i.size_bytes; }, "fractional size"},
        {{{"url", "http://x"}, {"behaviorHints", {{"videoSize", -5}}}},
         [](const StreamItem& i) { return i.size_bytes == -5; }, "negative size"},
        {{{"url", "http://x"}, {"fileIdx", "1"}, {"file_idx", 3}}, [](const StreamItem& i) { return !i.file_idx; },
         "text fileIdx"},
        {{{"url", "http://x"}, {"file_idx", 3}}, [](const StreamItem& i) { return i.file_idx == 3; }, "file_idx"},
        {{{"url", "http://x"}, {"fileIdx", -1}}, [](const StreamItem& i) { return !i.file_idx; }, "negative index"},
        {{{"url", "http://x"}, {"behaviorHints", {{"filename", ""}}}, {"fileName", "f"}},
         [](const StreamItem& i) { return !i.file_name; }, "empty filename"},
        {{{"url", "http://x"}, {"fileName", "f"}}, [](const StreamItem& i) { return i.file_name == "f"; }, "fileName"},
    };
    for (const auto& c : cases) {
        auto i = one(c.element);
        ASSERT_TRUE(i) << c.what;
        EXPECT_TRUE(c.check(*i)) << c.what;
    }
}

TEST(AddonStreams, TrackersAndPositions) {
    // Seven sources leave two trackers. The first loses its prefix, whatever its case, and the
    // third is then a duplicate of it; the dht entry, the blank ones and the number are skipped.
    auto t = one({{"infoHash", kHash},
                  {"sources", {"Tracker:udp://t:80", "dht:" + kHash, "udp://t:80", "tracker:  ", 5, "  ", "http://u"}}});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->trackers, (std::vector<std::string>{"udp://t:80", "http://u"}));

    // The text element is dropped but still counts, so the object after it keeps position 1 in its
    // id.
    auto items = collect_addon_streams("Hub", json::array({"text", {{"url", "http://x"}}}));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, "addon:Hub:1");
    EXPECT_EQ(collect_addon_streams("", json::array({{{"url", "http://x"}}}))[0].id, "addon::0");
}

}  // namespace
}  // namespace brivanta::streams
