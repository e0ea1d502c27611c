// watchlist_toggle, watchlist_status and the automatic removal of watched or played titles.
#include <gtest/gtest.h>

#include "library/fixture.h"
#include "library/watchlist.h"
#include "library/watchlist_ops.h"

namespace brivanta::library {
namespace {

using testing::FakeReply;
using testing::pending;

class Watchlist : public testing::WatchState {
protected:
    Result<ordered_json> toggle(json request) {
        return testing::run_command("watchlist_toggle", {{"request", std::move(request)}});
    }
    json entry(int64_t id, int64_t tmdb, const char* type = "movie") {
        return {{"item", {{"ids", {{"tmdb", tmdb}}}}}, {"type", type}, {"id", id}};
    }
};

TEST_F(Watchlist, AddingSendsTheNormalisedTitleAndQueuesAnAdd) {
    auto added = toggle({{"type", "Series"}, {"tmdb", " 1399 "}, {"imdb", nullptr}, {"watchlistId", nullptr}, {"add", true}});
    ASSERT_TRUE(added.ok()) << added.error();
    EXPECT_EQ(added->dump(), R"({"inWatchlist":true,"watchlistId":"wl-1"})");
    EXPECT_EQ(bodies("POST", "/api/v2/sync/watchlist"), std::vector<json>{json::parse(R"({"ids":{"tmdb":"1399"},"type":"tv"})")});
    EXPECT_EQ(actions(), std::vector<PendingAction>{pending("wl-add", "1399", "tv")});

    fake.script("POST", "/api/v2/sync/watchlist", FakeReply::ok({{"status", false}, {"id", "7"}}));
    EXPECT_EQ(toggle(json::array({"movie", "5", "tt5", nullptr, true}))->dump(), R"({"inWatchlist":true,"watchlistId":"7"})");
    fake.script("POST", "/api/v2/sync/watchlist", FakeReply::ok({{"id", 8}}));
    EXPECT_EQ(toggle({{"type", "movie"}, {"tmdb", "6"}, {"add", true}})->dump(), R"({"inWatchlist":true,"watchlistId":null})");

    EXPECT_EQ(toggle({{"type", "movie"}, {"tmdb", " "}, {"add", true}}).error(), "tmdb id required");
    EXPECT_NE(toggle(json::array({"movie", "5", nullptr, true})).error().find(
                  "invalid length 4, expected struct WatchlistToggleRequest with 5 elements"),
              std::string::npos);
}

// A watchlist change is queued for the profile whose list it changed, also when another profile
// is chosen while the request is out: that one's tracker does not get it.
TEST_F(Watchlist, AChangeOvertakenByAProfileChoiceIsQueuedForTheProfileItChanged) {
    trackers.add_watchlist_entry(entry(5, 603));
    auto choose_another = [](const testing::CloudRequest&) {
        store::StoredSession s = *store::load_session();
        s.profile_id = "someone-else";
        EXPECT_TRUE(store::save_session(s).ok());
        return FakeReply::ok_without_data();
    };
    fake.on("DELETE", "/api/v2/sync/watchlist/{}", choose_another);
    ASSERT_TRUE(toggle({{"type", "movie"}, {"tmdb", "603"}, {"add", false}}).ok());
    EXPECT_EQ(actions(), std::vector<PendingAction>{pending("wl-remove", "603")});
    EXPECT_EQ(action_profiles(), std::vector<std::optional<std::string>>{profile});
}

TEST_F(Watchlist, RemovingDeletesEveryMatchingEntry) {
    trackers.add_watchlist_entry(entry(5, 603));
    trackers.add_watchlist_entry(entry(9, 604));
    trackers.add_watchlist_entry(entry(6, 603));
    auto removed = toggle({{"type", "movie"}, {"tmdb", "603"}, {"add", false}});
    ASSERT_TRUE(removed.ok()) << removed.error();
    EXPECT_EQ(removed->dump(), R"({"inWatchlist":false,"watchlistId":null})");
    auto deletes = fake.requests("DELETE", "/api/v2/sync/watchlist/{}");
    ASSERT_EQ(deletes.size(), 2u);
    EXPECT_EQ(deletes[0].segments.back(), "5");
    EXPECT_EQ(deletes[1].segments.back(), "6");
    EXPECT_EQ(actions(), std::vector<PendingAction>{pending("wl-remove", "603")});

    // Neither the list nor the status query knows the title: the page's id, else a refusal.
    clear_actions();
    EXPECT_EQ(toggle({{"type", "tv"}, {"tmdb", "77"}, {"add", false}}).error(), "Not on watchlist (no id)");
    EXPECT_TRUE(actions().empty());
    fake.script("DELETE", "/api/v2/sync/watchlist/{}", FakeReply::ok_without_data());
    ASSERT_TRUE(toggle({{"type", "tv"}, {"tmdb", "77"}, {"watchlistId", "a/b"}, {"add", false}}).ok());
    EXPECT_EQ(fake.requests("DELETE", "/api/v2/sync/watchlist/{}").back().path, "/api/v2/sync/watchlist/a%2Fb");
    EXPECT_EQ(actions(), std::vector<PendingAction>{pending("wl-remove", "77", "tv")});
}

TEST_F(Watchlist, WatchedTitlesLeaveTheWatchlistOncePerRun) {
    trackers.add_watchlist_entry(entry(5, 700));
    auto mark = [&] {
        return testing::run_command("watched_toggle", {{"request", {{"type", "movie"}, {"tmdb", "700"}, {"add", true}}}});
    };
    ASSERT_TRUE(mark().ok());
    EXPECT_EQ(fake.count("DELETE", "/api/v2/sync/watchlist/{}"), 1u);
    EXPECT_EQ(actions(), (std::vector<PendingAction>{pending("wl-remove", "700"), pending("watched-add", "700")}));

    fake.clear_requests();
    ASSERT_TRUE(mark().ok());
    EXPECT_EQ(fake.count("GET", "/api/v2/sync/watchlists"), 0u);

    // Put back on the watchlist, it can leave it once more.
    ASSERT_TRUE(toggle({{"type", "movie"}, {"tmdb", "700"}, {"add", true}}).ok());
    ASSERT_TRUE(mark().ok());
    EXPECT_EQ(fake.count("DELETE", "/api/v2/sync/watchlist/{}"), 1u);
    EXPECT_TRUE(trackers.watchlist().empty());
}

TEST_F(Watchlist, ATitleNotOnTheWatchlistIsRecordedAndAFailedRemovalIsNot) {
    fake.clear_requests();
    ASSERT_TRUE(auto_remove_from_watchlist(*cloud, "movie", " 701 ", std::nullopt).ok());
    EXPECT_EQ(fake.count("GET", "/api/v2/sync/watchlists"), 1u);
    EXPECT_EQ(fake.count("GET", "/api/v2/sync/watchlist"), 1u);
    EXPECT_EQ(fake.count("DELETE", "/api/v2/sync/watchlist/{}"), 0u);
    EXPECT_TRUE(actions().empty());
    ASSERT_TRUE(auto_remove_from_watchlist(*cloud, "movie", "701", std::nullopt).ok());
    EXPECT_EQ(fake.count("GET", "/api/v2/sync/watchlists"), 1u);

    trackers.add_watchlist_entry(entry(8, 702));
    fake.script("DELETE", "/api/v2/sync/watchlist/{}", FakeReply::raw(500, "down"));
    EXPECT_FALSE(auto_remove_from_watchlist(*cloud, "movie", "702", std::nullopt).ok());
    EXPECT_TRUE(actions().empty());
    ASSERT_TRUE(auto_remove_from_watchlist(*cloud, "movie", "702", std::nullopt).ok());
    EXPECT_EQ(actions(), std::vector<PendingAction>{pending("wl-remove", "702")});

    // Signed out: nothing is asked.
    ASSERT_TRUE(store::clear_stored_session().ok());
    fake.clear_requests();
    EXPECT_TRUE(auto_remove_from_watchlist(*cloud, "movie", "703", std::nullopt).ok());
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(Watchlist, StatusAnswersTheServicesFlagAndTextId) {
    struct Case {
        FakeReply reply;
        const char* answer;
    };
    const Case cases[] = {
        {FakeReply::ok({{"status", true}}), R"({"inWatchlist":true,"watchlistId":null})"},
        {FakeReply::ok({{"status", true}, {"id", 42}}), R"({"inWatchlist":true,"watchlistId":null})"},
        {FakeReply::ok({{"status", false}, {"id", "42"}}), R"({"inWatchlist":false,"watchlistId":"42"})"},
        {FakeReply::ok("x"), R"({"inWatchlist":false,"watchlistId":null})"},
    };
    for (const auto& c : cases) {
        fake.script("GET", "/api/v2/sync/watchlist", c.reply);
        auto r = testing::run_command("watchlist_status", {{"mediaType", "Series"}, {"tmdb", " 1 "}, {"imdb", ""}});
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->dump(), c.answer);
    }
    auto sent = fake.requests("GET", "/api/v2/sync/watchlist").back();
    EXPECT_EQ(sent.target, "/api/v2/sync/watchlist?tmdb=%201%20&type=tv");
    fake.script("GET", "/api/v2/sync/watchlist", FakeReply::refused(200, "Quota"));
    EXPECT_EQ(testing::run_command("watchlist_status", {{"mediaType", "movie"}, {"tmdb", "1"}}).error(), "Quota");
}

TEST(WatchlistReaders, MatchKeysAndEntryIds) {
    struct Case {
        const char* element;
        std::optional<std::string> key;
        std::optional<std::string> id;
    };
    const Case cases[] = {
        {R"({"item":{"ids":{"tmdb":603}},"type":"movie","id":9})", "tmdb:movie:603", "9"},
        {R"({"item":{"ids":{"tmdb":603}},"type":"TV","id":"x"})", "tmdb:movie:603", "x"},
        {R"({"metaObject":{"id":"1399","type":"show"}})", "tmdb:tv:1399", std::nullopt},
        {R"({"item":null,"meta_object":{"id":5},"ids":{"tmdb":6}})", "tmdb:movie:6", std::nullopt},
        {R"({"item":{"id":5},"type":"show"})", "tmdb:tv:5", std::nullopt},
        {R"({"tmdb":"77","type":"series","id":""})", "tmdb:tv:77", std::nullopt},
        {R"({"type":"movie"})", std::nullopt, std::nullopt},
        {R"("text")", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        json e = json::parse(c.element);
        EXPECT_EQ(library::parse_watchlist_item(e), c.key) << c.element;
        EXPECT_EQ(library::watchlist_item_id(e), c.id) << c.element;
    }
}

}  // namespace
}  // namespace brivanta::library
