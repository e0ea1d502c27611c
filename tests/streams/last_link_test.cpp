/*
 * Stores a link per profile and title through put_last_link and reads it back through
 * get_last_link at times the tests choose, so expiry is checked without a real clock. Requests
 * start as JSON and must pass their reader before the store sees them. The tests share a temporary
 * cache root, and one of them rewrites the record on disk to see how damaged or unusual content is
 * read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "core/files.h"
#include "streams/cache_paths.h"
#include "streams/last_link.h"
#include "support/test_support.h"

namespace brivanta::streams {
namespace {

class LastLinks : public ::testing::Test {
protected:
    // Lays extra over a complete movie request; update() keeps a null as a null field instead of
    // removing it. The default url has a blank on each side, which the link read back must not
    // have.
    LastLinkPut put(json extra = json::object()) {
        json o = {{"type", "movie"}, {"imdb", "tt1"}, {"url", " https://cdn/x.mkv "}, {"fingerprint", "fp"}};
        o.update(extra);
        auto p = read_last_link_put(o);
        EXPECT_TRUE(p) << p.error();
        return *p;
    }
    LastLinkQuery query(json extra = json::object()) {
        json o = {{"type", "movie"}, {"imdb", "tt1"}, {"fingerprint", "fp"}};
        o.update(extra);
        auto q = read_last_link_query(o);
        EXPECT_TRUE(q) << q.error();
        return *q;
    }
    std::optional<LastLink> get(const LastLinkQuery& q, uint64_t at) { return get_last_link(root, profile, q, at); }

    testing::TempHome home;
    // Must stay declared after home: members are initialised in declaration order, and this one
    // calls home.root().
    std::filesystem::path root = home.root() / "cache";
    std::optional<std::string> profile = std::string("p1");
};

TEST_F(LastLinks, StoredPerProfileAndTitleAndOfferedWhileFresh) {
    ASSERT_TRUE(put_last_link(root, profile, put({{"headers", {{"Referer", "r"}}},
                                                  {"candidates", {"https://b", " ", "magnet:?x", "ftp://c", "https://b"}},
                                                  {"provider", "Hub"}, {"title", "T"}, {"id", "addon:Hub:0"}}),
                              1000)
                    .ok());
    // The lifetime here is 7200 seconds with an exclusive end: a record of age 7199 answers, one
    // of age 7200 does not.
    auto link = get(query(), 1000 + 7199);
    ASSERT_TRUE(link);
    EXPECT_EQ(last_link_json(*link).dump(),
              "{\"url\":\"https://cdn/x.mkv\",\"headers\":{\"Referer\":\"r\"},\"candidates\":[\"https://b\","
              "\"https://b\"],\"provider\":\"Hub\",\"lane\":\"addon\",\"title\":\"T\",\"id\":\"addon:Hub:0\"}");
    EXPECT_FALSE(get(query(), 1000 + 7200));
    EXPECT_TRUE(get(query(), 10));  // a record from the future counts as new
    EXPECT_FALSE(get(query({{"fingerprint", "other"}}), 1001));
    // Movies ignore season and episode; another profile sees nothing.
    EXPECT_TRUE(get(query({{"season", 4}, {"episode", 9}}), 1001));
    EXPECT_FALSE(get_last_link(root, std::string("p2"), query(), 1001));

    auto file = root / "playback" / "p1" / "links" / title_cache_file_name("movie|tt1|0|0");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(read_file(file)->rfind("{\"saved_at\":1000,\"ttl_secs\":7200,\"fingerprint\":\"fp\",\"link\":{", 0), 0u);

    // Episodes of a show are separate records.
    ASSERT_TRUE(put_last_link(root, profile, put({{"type", "tv"}, {"season", 1}, {"episode", 2}}), 1000).ok());
    EXPECT_TRUE(get(query({{"type", "tv"}, {"season", 1}, {"episode", 2}}), 1001));
    EXPECT_FALSE(get(query({{"type", "tv"}, {"season", 1}, {"episode", 3}}), 1001));
}

TEST_F(LastLinks, Lanes) {
    struct Case {
        std::string lane;
        std::string word;
        uint64_t ttl;
    };
    // Each pass overwrites the same title's record. Letter case is ignored but blanks are not
    // trimmed, so "PlayList" lasts 259200 seconds (three days), while "playlist " falls back to
    // the addon lane and its 7200 seconds.
    for (const Case& c : std::vector<Case>{{"PlayList", "playlist", 259200},
                                           {"playlist ", "addon", 7200},
                                           {"", "addon", 7200},
                                           {"iptv", "addon", 7200}}) {
        ASSERT_TRUE(put_last_link(root, profile, put({{"lane", c.lane}}), 1000).ok());
        auto l = get(query(), 1000 + c.ttl - 1);
        ASSERT_TRUE(l) << c.lane;
        EXPECT_EQ(l->lane, c.word);
        EXPECT_FALSE(get(query(), 1000 + c.ttl)) << c.lane;
    }
}

TEST_F(LastLinks, RefusalsInOrder) {
    struct Case {
        std::optional<std::string> profile;
        json changes;
        std::string error;
    };
    // The first row breaks two rules and must report the profile, which pins that check ahead of
    // the url check. A null imdb passes the reader, as put() expects, and is refused only by the
    // store.
    std::vector<Case> cases = {
        {std::nullopt, {{"url", "ftp://x"}}, "Select a profile"},
        {std::string(""), json::object(), "Select a profile"},
        {std::string("p1"), {{"url", "ftp://x"}}, "Last link must be http or https"},
        {std::string("p1"), {{"url", "magnet:?xt=1"}}, "Last link must be http or https"},
        {std::string("p1"), {{"imdb", nullptr}}, "Missing title id"},
    };
    for (const auto& c : cases) {
        auto s = put_last_link(root, c.profile, put(c.changes), 1);
        ASSERT_FALSE(s.ok()) << c.error;
        EXPECT_EQ(s.error(), c.error);
    }
    // Nothing is coerced: a missing type, a season of 2.0, a null fingerprint and a season given
    // as text each fail the whole query.
    for (const json& bad : {json{{"imdb", "tt1"}}, json{{"type", "movie"}, {"season", 2.0}},
                            json{{"type", "movie"}, {"fingerprint", nullptr}}, json{{"type", "movie"}, {"season", "1"}}})
        EXPECT_FALSE(read_last_link_query(bad)) << bad.dump();
    EXPECT_EQ(read_last_link_put({{"type", "movie"}}).error(), "missing field `url`");
}

TEST_F(LastLinks, FingerprintsAndDamagedRecords) {
    // Storing keeps the first 400 characters of a fingerprint, but a query's is compared as given:
    // 400 match, the full 500 do not.
    std::string long_print(500, 'f');
    ASSERT_TRUE(put_last_link(root, profile, put({{"fingerprint", long_print}}), 1000).ok());
    EXPECT_TRUE(get(query({{"fingerprint", std::string(400, 'f')}}), 1001));
    EXPECT_FALSE(get(query({{"fingerprint", long_print}}), 1001));

    auto file = root / "playback" / "p1" / "links" / title_cache_file_name("movie|tt1|0|0");
    // Writes the record directly, bypassing put_last_link. ASSERT_TRUE leaves only the lambda, so
    // the test carries on after a failed write.
    auto record = [&](json link) {
        json f = {{"saved_at", 1000}, {"ttl_secs", 7200}, {"fingerprint", "fp"}, {"link", link}, {"extra", 1}};
        ASSERT_TRUE(write_file(file, f.dump()).ok());
    };
    json link = {{"url", "https://x"}, {"headers", json::object()}, {"provider", ""}, {"lane", "addon"},
                 {"title", ""}, {"id", ""}, {"more", true}};
    // Unknown fields (extra, more) are tolerated and absent candidates read as an empty list;
    // title, by contrast, must be present even if empty.
    record(link);
    auto ok = get(query(), 1001);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->candidates.empty());
    json no_title = link;
    no_title.erase("title");
    record(no_title);
    EXPECT_FALSE(get(query(), 1001));
    // The scheme is checked on reading as well as on storing, so this otherwise complete record
    // answers nothing.
    json not_web = link;
    not_web["url"] = "file:///etc/passwd";
    record(not_web);
    EXPECT_FALSE(get(query(), 1001));
    ASSERT_TRUE(write_file(file, "{\"saved_at\":1000,").ok());
    EXPECT_FALSE(get(query(), 1001));

    // A read for a profile without a folder yet makes it and answers nothing.
    EXPECT_FALSE(get_last_link(root, std::string("fresh"), query(), 1));
    EXPECT_TRUE(std::filesystem::is_directory(root / "playback" / "fresh" / "links"));
}

}  // namespace
}  // namespace brivanta::streams
