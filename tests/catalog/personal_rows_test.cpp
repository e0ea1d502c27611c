/*
 * Exercises the three rows built from a viewer's own data: what is half watched, what is on the
 * watchlist and what has been watched. The first tests hand JSON histories straight to the card
 * builder and compare ids, order and progress. The fixture tests go through a client that talks to
 * a fake TMDB and a fake cloud, so they check the requests sent as well as the cards. There the
 * replies and account data must be set up before the row is built, and recorded requests are
 * cleared before a second phase that counts them.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include "catalog_fixture.h"
#include "catalog/continue_watching.h"
#include "catalog/home.h"
#include "library/watched_items.h"
#include "library/watchlist.h"

namespace brivanta::catalog {
namespace {

using testing::FakeReply;

// Builds a history entry with a nested title object; the name "T" plus the id lets a test tell
// where a card's title came from. The extra keys are merged at the top level, beside "item", and
// replace a key of the same name.
json entry(int64_t tmdb, json extra, const char* poster = "https://p") {
    json e = {{"item", {{"ids", {{"tmdb", tmdb}}}, {"name", "T" + std::to_string(tmdb)}, {"poster", poster}}}};
    e.update(extra);
    return e;
}

// Keeps the order of the cards, so one comparison checks which cards are there, their order and
// that none is repeated.
std::vector<std::string> ids_of(const std::vector<TitleCard>& cards) {
    std::vector<std::string> ids;
    for (auto& c : cards) ids.push_back(c.id);
    return ids;
}

// Runs the comparator alone on bare candidates. A later timestamp goes first, a missing one goes
// last, and equal or missing timestamps fall back to the position in the list.
TEST(ContinueWatching, OrderIsNewestFirstThenListOrder) {
    auto cand = [](std::optional<int64_t> t, size_t pos) {
        ContinueWatchingCandidate c;
        c.timestamp = t;
        c.position = pos;
        // The id is the original position, so the expected lists read as where each candidate
        // stood before sorting.
        c.card.id = std::to_string(pos);
        return c;
    };
    struct Case {
        std::vector<ContinueWatchingCandidate> in;
        std::vector<std::string> out;
    };
    // In the last case the timestamp -5 still beats a missing one: a time before 1970 counts as a
    // real time, not as absent.
    std::vector<Case> cases = {
        {{cand(100, 0), cand(300, 1), cand(200, 2)}, {"1", "2", "0"}},
        {{cand({}, 0), cand({}, 1), cand(5, 2)}, {"2", "0", "1"}},
        {{cand(7, 0), cand(7, 1)}, {"0", "1"}},
        {{cand(-5, 0), cand({}, 1)}, {"0", "1"}},
    };
    for (auto& c : cases) {
        std::stable_sort(c.in.begin(), c.in.end(), continue_watching_order);
        std::vector<std::string> got;
        for (auto& x : c.in) got.push_back(x.card.id);
        EXPECT_EQ(got, c.out);
    }
}

// Each entry tries one rule for films. Progress 90 still gives a card and 91 does not; 45.5 is not
// a whole number, so entry 4 gives none. The text id "550" and the number 550 are one title. An
// empty poster drops entry 8, and the stray array is passed over.
TEST(ContinueWatching, CardsFromTheHistory) {
    json history = json::array({
        entry(1, {{"progress", 2}, {"last_update", 100}}),
        entry(2, {{"progress", 90}, {"last_update", 300}}),
        entry(3, {{"progress", 91}, {"last_update", 400}}),
        entry(4, {{"progress", 45.5}}),
        entry(5, {{"progress", 4294967336LL}, {"last_update", 500}}),  // outside 32 bits: absent, not 40
        entry(6, {{"progress", 95}, {"last_update", 900}}),             // newest entry of 6 decides
        entry(6, {{"progress", 40}, {"last_update", 800}}),
        {{"media_type", "movie"}, {"item", {{"type", "tv"}, {"id", "7"}, {"poster", "https://p"}}}, {"progress", 50}},
        {{"item", {{"ids", {{"tmdb", "550"}}}, {"poster", "https://p"}}}, {"progress", 10}, {"updated_at", 50}},
        {{"item", {{"ids", {{"tmdb", 550}}}, {"poster", "https://p"}}}, {"progress", 20}, {"updated_at", 60}},
        {{"item", {{"id", 8}, {"poster", ""}}}, {"progress", 50}},
        json::array(),
        {{"item", {{"id", 9}, {"poster", "https://p"}}}, {"progress", 30}, {"paused_at", "1970-01-01T00:00:00.150Z"}},
    });
    // The scaling shows in the order: 1 has the time 100 and becomes 100000 ms, ahead of the 150
    // ms of 9. Unscaled, 9 would come before 1. Title 7 has no time at all and ends the row.
    auto cards = continue_watching_cards(history);
    // Times in seconds count as seconds (x1000); the date text of 9 is 150 ms after 1970.
    EXPECT_EQ(ids_of(cards), (std::vector<std::string>{"tmdb:movie:2", "tmdb:movie:1", "tmdb:movie:550",
                                                        "tmdb:movie:9", "tmdb:movie:7"}));
    // Title 550 has two entries, at 50 and 60, and the later one supplies the progress, 20 rather
    // than 10.
    EXPECT_EQ(cards[2].progress, 20);
    // This is title 7, whose entry says "movie" while its nested item says "tv": the outer
    // media_type decides.
    EXPECT_EQ(cards[4].type, "movie");
    EXPECT_TRUE(continue_watching_cards(json::array()).empty());
}

// For 1399 the newest entry of all, at 900, is in season 0 and is ignored. Season 1 episode 2 is
// finished by its 95 at time 300, which overrides the 40 at 100. That leaves season 2 episode 1 at
// time 200. Title 88 has nothing but a season 0 episode and gets no card.
TEST(ContinueWatching, SeriesTakeTheirLatestUnfinishedEpisode) {
    json history = json::array({
        entry(1399, {{"media_type", "tv"}, {"season", 1}, {"episode", 2}, {"progress", 40}, {"last_update", 100}}),
        entry(1399, {{"media_type", "tv"}, {"season", 1}, {"episode", 2}, {"progress", 95}, {"last_update", 300}}),
        entry(1399, {{"media_type", "tv"}, {"season", 2}, {"episode", 1}, {"progress", 60}, {"last_update", 200}}),
        entry(1399, {{"media_type", "tv"}, {"season", 0}, {"episode", 1}, {"progress", 60}, {"last_update", 900}}),
        entry(77, {{"media_type", "series"}, {"season", 1}, {"episode", 1}, {"progress", 50}}),
        entry(88, {{"media_type", "show"}, {"season", 0}, {"episode", 3}, {"progress", 50}}),
    });
    auto cards = continue_watching_cards(history);
    ASSERT_EQ(ids_of(cards), (std::vector<std::string>{"tmdb:tv:1399", "tmdb:movie:77"}));
    // The card repeats the season, episode and progress of the chosen episode at its top level,
    // and the finished episode is absent from the list. Comparing the dumped text pins the key
    // order too.
    EXPECT_EQ(to_json(cards[0]).dump(),
              R"({"id":"tmdb:tv:1399","title":"T1399","poster":"https://p","type":"series","overview":"",)"
              R"("tmdb":"1399","progress":60,"season":2,"episode":1,"episodeProgress":[)"
              R"({"season":2,"episode":1,"progress":60}]})");
}

// A history entry as the program posts it (playback_insert's body): no "item".
json bare(const char* kind, int season, int number, int progress, int64_t at) {
    // Differs from entry() in more than the missing title: the tmdb id and last_update are text.
    // Cases that mix both helpers therefore also check that a text time such as "200" ranks after
    // the number 100 and that both ids meet in one title.
    return {{"ids", {{"tmdb", "1399"}, {"playlist", nullptr}, {"trakt", nullptr}}}, {"media_type", kind},
            {"season", season}, {"episode", number}, {"progress", progress}, {"last_update", std::to_string(at)}};
}

// The newest entry of an episode decides its state, wherever it stands in the list: progress 0
// clears it, 95 finishes it, and anything in between that is accepted brings it back.
TEST(ContinueWatching, AnEpisodeFollowsItsLatestEntry) {
    auto episode = [](int season, int number, int progress, int64_t at) {
        return entry(1399, {{"media_type", "tv"}, {"season", season}, {"episode", number}, {"progress", progress},
                            {"last_update", at}});
    };
    struct Case {
        std::string name;
        json history;
        std::string episodes;  // the card's episodeProgress, or "-" for no card
    };
    // A bare post can change the progress but carries nothing to show, so the card takes its title
    // and poster from an older full entry. With bare entries alone there is no poster to take and
    // no card.
    const std::vector<Case> cases = {
        {"cleared after 40", json::array({episode(1, 1, 40, 100), episode(1, 1, 0, 200)}), "-"},
        {"finished after 40", json::array({episode(1, 1, 40, 100), episode(1, 1, 95, 200)}), "-"},
        {"cleared, listed newest first", json::array({episode(1, 1, 0, 200), episode(1, 1, 40, 100)}), "-"},
        {"resumed after clearing", json::array({episode(1, 1, 0, 100), episode(1, 1, 30, 200)}),
         R"([{"episode":1,"progress":30,"season":1}])"},
        {"finished, the next one started",
         json::array({episode(1, 1, 40, 100), episode(1, 1, 95, 200), episode(1, 2, 10, 300)}),
         R"([{"episode":2,"progress":10,"season":1}])"},
        // As the program posts them: ids and numbers, no title object nor poster.
        {"cleared by a bare post", json::array({episode(1, 1, 40, 100), bare("tv", 1, 1, 0, 200)}), "-"},
        {"a bare later progress", json::array({episode(1, 1, 40, 100), bare("tv", 1, 1, 60, 200)}),
         R"([{"episode":1,"progress":60,"season":1}])"},
        {"only bare entries", json::array({bare("tv", 1, 1, 60, 200)}), "-"},
    };
    for (const auto& c : cases) {
        auto cards = continue_watching_cards(c.history);
        if (c.episodes == "-") {
            EXPECT_TRUE(cards.empty()) << c.name;
            continue;
        }
        // ASSERT leaves the test on a wrong count, so the cards[0] reads below cannot run on an
        // empty list.
        ASSERT_EQ(cards.size(), 1u) << c.name;
        // Parsing the text again into json sorts the keys by name, which is why the expected
        // strings start with "episode" although the card itself writes "season" first.
        EXPECT_EQ(json::parse(to_json(cards[0]).dump())["episodeProgress"].dump(), c.episodes) << c.name;
        EXPECT_EQ(cards[0].poster, "https://p") << c.name;
        EXPECT_EQ(cards[0].title, "T1399") << c.name;
    }
}

// The bare film post carries season 1 and episode 1 as well, yet it still joins the film's history
// because its media_type is "movie". A later 0 removes the film; a later 70 replaces the 40 while
// the older entry goes on supplying the poster.
TEST(ContinueWatching, AFilmClearedByABarePostLeavesTheRow) {
    auto film = [](int progress, int64_t at) { return entry(1399, {{"progress", progress}, {"last_update", at}}); };
    EXPECT_TRUE(continue_watching_cards(json::array({film(40, 100), bare("movie", 1, 1, 0, 200)})).empty());
    auto cards = continue_watching_cards(json::array({film(40, 100), bare("movie", 1, 1, 70, 200)}));
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].progress, 70);
    EXPECT_EQ(cards[0].poster, "https://p");
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class Personal : public testing::CatalogTest {};

// Series titles come from TMDB with the outer spaces trimmed, and a blank name gives way to
// original_name. The film keeps the title from its history entry. No entry has a time, so the row
// stays in list order and can be checked by index.
TEST_F(Personal, SeriesNamesComeFromTmdbAtOnce) {
    tmdb.reply("tv/1399", {{"name", " Game of Thrones "}});
    tmdb.reply("tv/42", {{"name", "  "}, {"original_name", " Orig "}});
    tmdb.delay("tv/1399", std::chrono::milliseconds(200));
    tmdb.delay("tv/42", std::chrono::milliseconds(200));
    json history = json::array({entry(1399, {{"media_type", "tv"}, {"season", 1}, {"episode", 1}, {"progress", 5}}),
                                entry(42, {{"media_type", "tv"}, {"season", 1}, {"episode", 1}, {"progress", 5}}),
                                entry(5, {{"progress", 5}})});
    auto row = continue_watching_row(history, *client);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->items[0].title, "Game of Thrones");
    EXPECT_EQ(row->items[1].title, "Orig");
    EXPECT_EQ(row->items[2].title, "T5");
    EXPECT_EQ(tmdb.requests_for("tv/1399")[0].target, "tv/1399?api_key=KEY123secret&language=en-US");
    // Without a key the row is still built, with titles from the history, and TMDB is not
    // contacted. The requests are cleared first so that the final check sees just this second
    // call.
    client->tmdb_key.reset();
    tmdb.clear_requests();
    EXPECT_EQ(continue_watching_row(history, *client)->items[0].title, "T1399");
    EXPECT_TRUE(tmdb.requests().empty());
}

// Reads the list from the fake cloud page by page, turns it into cards, then fails the first and a
// later page in turn.
TEST_F(Personal, WatchlistRowFromPagedList) {
    auto t = sign_in();
    // The first entry shows that a present but unusable key hides its alternative: name is 42, so
    // the title is "Untitled" despite "title", and the null background leaves no backdrop despite
    // "backdrop". Its outer type "series" beats the inner "movie", which makes the second entry
    // the same title, tmdb:tv:1. The fourth has no poster and gives no card.
    json items = json::array({
        {{"type", "series"}, {"item", {{"type", "movie"}, {"ids", {{"tmdb", 1}}}, {"poster", "https://p"}, {"name", 42},
                                       {"title", "T"}, {"background", nullptr}, {"backdrop", "https://b"}}}},
        {{"id", 2}, {"metaObject", {{"ids", {{"tmdb", 1}}}, {"poster", "https://p"}}}, {"type", "tv"}},
        {{"id", 3}, {"meta_object", {{"id", 5}, {"poster", "https://q"}, {"description", ""}, {"year", 2019}}}},
        {{"id", 4}, {"item", {{"id", 6}}}},
    });
    catalog.set_watchlist(items, 2);
    auto list = library::fetch_watchlist_page(*client, t.access_token);
    ASSERT_TRUE(list.ok()) << list.error();
    // Reading keeps all four raw entries; repeats and titles without a poster are dropped later,
    // by watchlist_row, which leaves two.
    EXPECT_EQ(list->items.size(), 4u);
    EXPECT_FALSE(list->incomplete);
    EXPECT_EQ(cloud.count("GET", "/api/v2/sync/watchlists"), 2u);
    auto row = watchlist_row(list->items);
    ASSERT_TRUE(row);
    ASSERT_EQ(row->items.size(), 2u);
    EXPECT_EQ(to_json(row->items[0]).dump(),
              R"({"id":"tmdb:tv:1","title":"Untitled","poster":"https://p","type":"series","overview":"","tmdb":"1"})");
    EXPECT_EQ(row->items[1].year, 2019);

    cloud.script("GET", "/api/v2/sync/watchlists", FakeReply::raw(500, "later page down"));
    catalog.set_watchlist(items, 2);
    // Page 1 is scripted to fail first: the reading fails.
    EXPECT_EQ(library::fetch_watchlist_page(*client, t.access_token).error(), "HTTP 500 Internal Server Error: later page down");
    // Page 1 succeeds and announces more, then page 2 fails. What was read is kept and marked
    // incomplete, whereas a failure of page 1 is an error for the whole reading.
    cloud.on("GET", "/api/v2/sync/watchlists", [](const testing::CloudRequest& r) {
        if (r.query.at("page") == "2") return FakeReply::raw(500, "x");
        return FakeReply::raw(200, R"({"success":true,"data":[{"id":1}],"has_more":true})");
    });
    auto partial = library::fetch_watchlist_page(*client, t.access_token);
    ASSERT_TRUE(partial.ok());
    EXPECT_TRUE(partial->incomplete);
    EXPECT_EQ(partial->items.size(), 1u);
}

// Covers repeated titles, ids that are not numbers and posters fetched from TMDB.
TEST_F(Personal, WatchedRowCompletesPostersFromTmdb) {
    sign_in();
    json watched = json::array();
    for (int i = 1; i <= 30; ++i) {
        json e = {{"ids", {{"tmdb", i}}}, {"title", "W" + std::to_string(i)}, {"poster", "https://p/" + std::to_string(i)}};
        if (i == 3) e.erase("poster");
        watched.push_back(e);
    }
    watched.push_back({{"ids", {{"tmdb", 1}}}, {"title", "dup"}, {"poster", "https://dup"}});
    // Each insert goes to the front, so the last one, series 900, ends up first, followed by the
    // two entries with unusable ids. Those two have no poster either, yet they cause no TMDB
    // request.
    watched.insert(watched.begin(), json{{"tmdb", "12a"}, {"title", "letters"}});
    watched.insert(watched.begin(), json{{"tmdb", ""}, {"title", "empty id"}});
    watched.insert(watched.begin(), json{{"ids", {{"tmdb", 900}}}, {"type", "series"}, {"season", "2"}});
    account([&](testing::CloudAccount& a) { a.watched = watched; });
    tmdb.reply("tv/900", {{"poster_path", "/s.jpg"}, {"backdrop_path", "/b.jpg"}, {"title", nullptr}, {"name", "Show"}});
    // TMDB answers without a poster for 3, so the card must survive with an empty one.
    tmdb.reply("movie/3", {{"poster_path", nullptr}});

    WatchedRow w = watched_row(*client);
    ASSERT_FALSE(w.failed);
    ASSERT_TRUE(w.row);
    const auto& items = w.row->items;
    // The season arrives as the text "2" and leaves as a number. TMDB supplies poster and
    // backdrop, but the title stays "Untitled" even though the reply has a name.
    EXPECT_EQ(to_json(items[0]).dump(),
              R"({"id":"tmdb:tv:900","title":"Untitled","poster":")" + img("/t/p/w500/s.jpg") + R"(","backdrop":")" +
                  img("/t/p/w1280/b.jpg") + R"(","type":"series","overview":"","tmdb":"900","season":2})");
    auto at = std::find_if(items.begin(), items.end(), [](const TitleCard& c) { return c.id == "tmdb:movie:1"; });
    ASSERT_NE(at, items.end());
    EXPECT_EQ(at->poster, "https://p/1");  // the first entry of a title stands
    auto three = std::find_if(items.begin(), items.end(), [](const TitleCard& c) { return c.id == "tmdb:movie:3"; });
    ASSERT_NE(three, items.end());  // no poster anywhere, still watched
    EXPECT_EQ(three->poster, "");
    EXPECT_EQ(items.back().id, "tmdb:movie:30");
    std::vector<std::string> asked;
    for (auto& r : tmdb.requests()) asked.push_back(r.path);
    EXPECT_EQ(asked, (std::vector<std::string>{"tv/900", "movie/3"}));

    // A refused read sets failed, which lets a caller tell an error from an account with nothing
    // to show.
    cloud.script("GET", "/api/v1/meta/watched", FakeReply::refused(500, "down"));
    EXPECT_TRUE(watched_row(*client).failed);
}

// Unlike the watchlist, this row keeps titles without a poster, so all 40 stay in order while the
// lookups stop early.
TEST_F(Personal, WatchedRowHoldsEveryWatchedTitleAndAsksTmdbOnlyForTheFirstPosters) {
    sign_in();
    // 40 watched titles; every fifth has no poster, and TMDB knows one for 5 only
    json watched = json::array();
    std::vector<std::string> expected;
    for (int i = 1; i <= 40; ++i) {
        json e = {{"ids", {{"tmdb", i}}}, {"title", "W" + std::to_string(i)}};
        if (i % 5 != 0) e["poster"] = "https://p/" + std::to_string(i);
        watched.push_back(e);
        expected.push_back("tmdb:movie:" + std::to_string(i));
    }
    account([&](testing::CloudAccount& a) { a.watched = watched; });
    tmdb.reply("movie/5", {{"poster_path", "/five.jpg"}});
    // Replies exist for 30, 35 and 40 too, so their absence from the requests comes from the
    // limit. Up to title 28 there are 23 posters of their own, plus the one found for 5, which
    // makes 24.
    for (int i : {10, 15, 20, 25, 30, 35, 40}) tmdb.reply("movie/" + std::to_string(i), {{"poster_path", nullptr}});

    WatchedRow w = watched_row(*client);
    ASSERT_TRUE(w.row);
    const auto& items = w.row->items;
    EXPECT_EQ(ids_of(items), expected);
    EXPECT_EQ(items[4].poster, img("/t/p/w500/five.jpg"));
    EXPECT_EQ(items[9].poster, "");
    EXPECT_EQ(items[39].poster, "");
    // the 24th card with a poster is title 28: later posterless titles are not asked for
    std::vector<std::string> asked;
    for (auto& r : tmdb.requests()) asked.push_back(r.path);
    EXPECT_EQ(asked, (std::vector<std::string>{"movie/5", "movie/10", "movie/15", "movie/20", "movie/25"}));
}

// The reader accepts wrapped and flat entries and both spellings of season and episode keys, with
// numbers as text. An empty title becomes "Untitled" and a plain http poster is blanked while its
// entry stays. The entry without an id and the bare 7 are skipped, leaving three of five.
TEST(WatchedItems, TolerantReader) {
    auto items = library::parse_watched_items(json::parse(R"({"items": [
        {"item": {"name": "M", "type": "movie", "id": 603, "poster": "https://p"}},
        {"ids": {"tmdb": 1399}, "type": "tv", "season_number": "2", "episodeNumber": 5, "title": ""},
        {"ids": {"tmdb": 1}, "poster": "http://insecure"},
        {"title": "no id"}, 7]})"));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].id, "tmdb:movie:603");
    EXPECT_EQ(items[0].title, "M");
    EXPECT_EQ(items[1].id, "tmdb:tv:1399");
    EXPECT_EQ(items[1].title, "Untitled");
    EXPECT_EQ(items[1].season, 2);
    EXPECT_EQ(items[1].episode, 5);
    EXPECT_EQ(items[2].poster, "");
    // An "items" key of the wrong kind gives an empty list; the reader does not go on to "data".
    EXPECT_TRUE(library::parse_watched_items(json::parse(R"({"items": {}, "data": [{"tmdb": 1}]})")).empty());
}

}  // namespace
}  // namespace brivanta::catalog
