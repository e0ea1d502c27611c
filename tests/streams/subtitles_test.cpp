/*
 * Checks how subtitle entries are read and how a gather across several packages orders, names and
 * reports its groups. The parsing test works on a plain JSON array, while the fixture tests sign
 * in, list fake add-on servers as packages and then call gather_subtitles. Held replies and helper
 * threads decide which server answers first or not at all, so the replies must be set up before
 * the gather starts and a helper thread joined before the results are checked.
 */
#include <gtest/gtest.h>

#include "fixture.h"
#include "streams/packages.h"
#include "streams/subtitles.h"

namespace brivanta::streams {
namespace {

using testing::FakeAddonServer;
using testing::package_row;

// The default id fits the path /subtitles/movie/tt1.json that the fake servers are set up to
// answer; another id would miss those replies.
SourcesResolveRequest movie(std::optional<std::string> imdb = std::string("tt1")) {
    SourcesResolveRequest r;
    r.type = "movie";
    r.imdb = std::move(imdb);
    return r;
}

TEST(SubtitleEntries, ReadingRules) {
    json entries = json::array({
        {{"lang", "en"}},                                           // no url
        {{"url", "http://127.0.0.1:9/a.srt"}},                      // the local relay
        {{"url", "https://s/b.srt"}, {"lang", "fr"}},               // computed id and label
        {{"url", "https://s/c.srt"}, {"id", ""}, {"lang", nullptr}, {"title", "T"}},
        {{"url", "https://s/d.srt"}, {"lang", ""}, {"label", 5}, {"title", "T"}},
        {{"url", "file:///etc/passwd"}},                            // not a web address
        {{"url", "HTTPS://s/e.srt"}, {"label", "L"}},
        "text",
    });
    // Eight entries give four items, from positions 2, 3, 4 and 6. The entry without a url, the
    // loopback address, the file address and the bare text are dropped without failing the rest.
    auto items = parse_subtitle_items("Open Subs+", entries);
    ASSERT_EQ(items.size(), 4u);
    // The number is the position in the input array, not among the kept items, so the two dropped
    // entries before this one still count. The space and the plus of the provider name both become
    // underscores.
    EXPECT_EQ(items[0].id, "sub:Open_Subs_:2");
    EXPECT_EQ(items[0].label, "fr · Open Subs+");
    EXPECT_EQ(items[0].provider, "Open Subs+");
    EXPECT_EQ(items[1].id, "sub:Open_Subs_:3");  // an empty id is no id
    // A null language reads as "und", but the empty language of the next item stays empty.
    EXPECT_EQ(items[1].lang, "und");
    EXPECT_EQ(items[1].label, "T");
    // A label that is present but not text falls to the computed form, and the title "T" is not
    // used. With an empty language that form starts with the separator.
    EXPECT_EQ(items[2].label, " · Open Subs+");
    EXPECT_EQ(items[3].label, "L");
    // The scheme is matched without regard to case, and the address is passed on unchanged.
    EXPECT_EQ(items[3].url, "HTTPS://s/e.srt");
}

class Subtitles : public testing::StreamsTest {};

TEST_F(Subtitles, GroupsFollowTheListingWithAddressErrorsFirst) {
    sign_in();
    FakeAddonServer a, b, c, slow;
    // The hold must be in place before the gather starts, or A could answer before C.
    a.hold("/subtitles/movie/tt1.json");
    a.set("/subtitles/movie/tt1.json", {{"subtitles", {{{"url", "https://s/a.srt"}, {"lang", "en"}}}}});
    c.set("/subtitles/movie/tt1.json", {{"subtitles", {{{"url", "https://s/c.srt"}, {"lang", "de"}}}}});
    json broken = package_row(b, "B", "subtitles");
    broken.erase("url");
    set_packages({package_row(a, "A", "subtitles"), broken, package_row(c, "C", "subtitles"),
                  package_row(slow, "Stream", "stream")});
    // A answers after C: the groups still come in listing order.
    std::thread release([&] {
        while (c.targets().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // A recorded request shows that C was asked, not that its answer was taken in, so the
        // pause gives that answer time to arrive first.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        a.release();
    });
    auto r = gather_subtitles(env(), movie());
    // Joined before the first ASSERT: a failed one returns from the test, and destroying a thread
    // that is still joinable ends the program.
    release.join();
    ASSERT_TRUE(r) << r.error();
    // Four packages give three groups, because the one that offers streams is not asked for
    // subtitles.
    ASSERT_EQ(r->groups.size(), 3u);
    // B is listed between A and C but comes first, since its missing address is an error that
    // needs no request. The order A, B, C becomes B, A, C.
    EXPECT_EQ(r->groups[0].label, "B");
    EXPECT_EQ(r->groups[0].error, "Package missing url");
    EXPECT_EQ(r->groups[1].label, "A");
    EXPECT_EQ(r->groups[2].label, "C");
    EXPECT_EQ(r->groups[2].items.at(0).label, "de · C");
    EXPECT_FALSE(r->message);
    EXPECT_FALSE(r->no_packages);
    std::string text = subtitles_result_json(*r).dump();
    // A search from the end limited to position 0 matches a prefix, so this pins the order of the
    // keys as well as their values.
    EXPECT_EQ(text.rfind("{\"groups\":[{\"kind\":\"SUBTITLES\",\"label\":\"B\",\"items\":[],\"error\":", 0), 0u);
    EXPECT_NE(text.find("],\"message\":null,\"noPackages\":false}"), std::string::npos);
}

TEST_F(Subtitles, TwoPackagesWithOneLabelGiveDistinctIds) {
    sign_in();
    // The same add-on installed twice (two configurations) answers the same ids; a third
    // package's label reads like the second one's disambiguated key.
    FakeAddonServer first, second, alike;
    json answer = {{"subtitles",
                    {{{"url", "https://s/given.srt"}, {"id", "os-1"}},
                     {{"url", "https://s/none.srt"}},
                     {{"url", "https://s/empty.srt"}, {"id", ""}}}}};
    first.set("/subtitles/movie/tt1.json", answer);
    second.set("/subtitles/movie/tt1.json", answer);
    alike.set("/subtitles/movie/tt1.json", {{"subtitles", {{{"url", "https://s/alike.srt"}}}}});
    set_packages({package_row(first, "Open Subs", "subtitles"), package_row(second, "Open Subs", "subtitles"),
                  package_row(alike, "Open_Subs_2", "subtitles")});
    auto r = gather_subtitles(env(), movie());
    ASSERT_TRUE(r) << r.error();
    std::vector<std::string> ids;
    for (const auto& g : r->groups)
        for (const auto& i : g.items) ids.push_back(i.id);
    // The second package cannot reuse Open_Subs, and Open_Subs_2 belongs to the third one's label,
    // so it moves on to Open_Subs_3. The repeated given id os-1 gets its own suffix and becomes
    // os-1_2. Entries 1 and 2 have no usable id, so theirs are built from the package key and the
    // position.
    EXPECT_EQ(ids, (std::vector<std::string>{"os-1", "sub:Open_Subs:1", "sub:Open_Subs:2", "os-1_2",
                                             "sub:Open_Subs_3:1", "sub:Open_Subs_3:2", "sub:Open_Subs_2:0"}));
}

TEST_F(Subtitles, FailuresAndTimeLimits) {
    sign_in();
    FakeAddonServer bad, empty, stuck;
    bad.set_raw("/subtitles/movie/tt1.json", std::string(300, 'b'), 500, "text/plain");
    // A reply without a subtitles list counts as an answer with no items, not as an error.
    empty.set("/subtitles/movie/tt1.json", {{"other", 1}});
    stuck.hold("/subtitles/movie/tt1.json");
    set_packages({package_row(bad, "Bad", "subtitles"), package_row(empty, "Empty", "subtitles"),
                  package_row(stuck, "Stuck", "subtitles")});
    auto e = env();
    e.limits.package_timeout = std::chrono::milliseconds(300);
    auto r = gather_subtitles(e, movie());
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->groups.size(), 3u);
    // The 300 characters of the body are cut to 120 and an ellipsis is added.
    EXPECT_EQ(r->groups[0].error, "HTTP 500 Internal Server Error: " + std::string(120, 'b') + "…");
    EXPECT_FALSE(r->groups[1].error);
    // The text is fixed: it says 8s although this run waits 300 milliseconds.
    EXPECT_EQ(r->groups[2].error, "Package timeout (8s)");
    // The message is set when no group has an item, even if some groups carry errors of their own.
    EXPECT_EQ(r->message, kNoSubtitlesFound);

    // The overall limit drops every answered group: one "Gather" group after the address errors.
    e.limits.package_timeout = std::chrono::seconds(8);
    json no_id = package_row(bad, "NoId", "subtitles");
    // The request from movie() has an imdb id and no tmdb id, so this package fails before it is
    // asked.
    no_id["keywords"] = {"tmdb"};
    set_packages({package_row(empty, "Empty", "subtitles"), package_row(stuck, "Stuck", "subtitles"), no_id});
    // The first gather already left one request at this server, so a second one shows that the new
    // gather is under way. Moving the clock earlier would shift its start too, and no time would
    // seem to pass.
    std::thread clock([&] {
        while (empty.targets().size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Thirteen seconds pass the overall limit of 12 without a real wait, while the held server
        // keeps the gather open.
        steady += 13;
    });
    auto late = gather_subtitles(e, movie());
    clock.join();
    ASSERT_TRUE(late);
    ASSERT_EQ(late->groups.size(), 2u);
    EXPECT_EQ(late->groups[0].error, "Missing preferred id (imdb/tmdb) for package keywords");
    EXPECT_EQ(late->groups[1].label, "Gather");
    EXPECT_EQ(late->groups[1].error, "Subtitles gather timed out (12s)");
    EXPECT_EQ(late->message, kNoSubtitlesFound);
}

TEST_F(Subtitles, NoPackagesNoProfileAndRefusals) {
    sign_in();
    cloud::Endpoints site = cloud::endpoints();
    site.web_site = "https://www.example.org:8443/start";
    cloud::set_endpoints_override(site);
    FakeAddonServer streams_only;
    set_packages({package_row(streams_only, "S", "stream")});
    auto none = gather_subtitles(env(), movie());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->no_packages);
    EXPECT_TRUE(none->groups.empty());
    // The message shows the host alone: the scheme, the port and the path of the configured
    // address are left out.
    EXPECT_EQ(none->message, "No subtitle add-on on this account (e.g. OpenSubtitles). Add one on www.example.org.");

    cloud.script("GET", "/api/v2/sync/thirdparties", testing::FakeReply::refused(401, "unauthorized"), 2);
    auto refused = gather_subtitles(env(), movie());
    ASSERT_FALSE(refused);
    // A refused package listing fails the whole gather instead of becoming the error of one group.
    EXPECT_EQ(refused.error(), std::string(kSessionRevoked));

    sign_in(std::nullopt);
    EXPECT_EQ(gather_subtitles(env(), movie()).error(), "Select a profile before resolving subtitles");
}

}  // namespace
}  // namespace brivanta::streams
