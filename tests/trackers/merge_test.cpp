// The library merge: what each side lacks of the other, as tables of small libraries.
#include "trackers/merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brivanta::trackers {
namespace {

// Small libraries are written with the shorthand builders below, passed through run() to
// merge_tracker_library, and the lists it returns are flattened to short strings by name() and
// names(). Whole lists are compared, so both the titles and their order count. The table test
// covers which side receives a title and which title is held back. The tests after it cover
// limits, ordering under a limit and large inputs. They share no state, as every test builds its
// own Library.
TrackerItem mv(std::string tmdb) { return {std::move(tmdb), "movie", std::nullopt, 0, 0}; }
TrackerItem show(std::string tmdb) { return {std::move(tmdb), "tv", std::nullopt, 0, 0}; }
TrackerItem ep(std::string tmdb, int32_t s, int32_t e) { return {std::move(tmdb), "tv", std::nullopt, s, e}; }
// Progress comes before time in the parameters but after it in ProgressItem, so take care when
// adding arguments. A time left out is 0, which the table below treats as unknown.
ProgressItem at(TrackerItem item, int32_t progress, int64_t time = 0) { return {std::move(item), time, progress}; }

// The prefix keeps kinds apart: movie 40 is "m40" and show 40 is "s40". A show counts as whole
// only when season and episode are both 0, so a special such as season 0 episode 3 of show 7 still
// reads "e7x0x3".
std::string name(const TrackerItem& i) {
    if (i.kind == "movie") return "m" + i.tmdb;
    if (i.season == 0 && i.episode == 0) return "s" + i.tmdb;
    return "e" + i.tmdb + "x" + std::to_string(i.season) + "x" + std::to_string(i.episode);
}
std::vector<std::string> names(const std::vector<TrackerItem>& list) {
    std::vector<std::string> out;
    for (const auto& i : list) out.push_back(name(i));
    return out;
}
// The time is left out of the string, so these tests do not check which timestamp a merged record
// carries.
std::vector<std::string> names(const std::vector<ProgressItem>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(name(p.item) + "=" + std::to_string(p.progress));
    return out;
}

// The table fills this by position, so the order of the fields is part of every case.
struct Library {
    std::vector<TrackerItem> cloud_watchlist, tracker_watchlist, cloud_watched, tracker_watched;
    std::vector<ProgressItem> cloud_progress, tracker_progress;
    std::vector<TrackerItem> watching;
};
// An empty Expected, written {}, means that nothing may travel in either direction.
struct Expected {
    std::vector<std::string> cloud_watchlist, tracker_watchlist, cloud_watched, tracker_history, cloud_progress,
        tracker_progress;
};

// Several neighbouring parameters have the same type, so two swapped lists would still compile.
// Keep the order here in step with merge_tracker_library.
LibraryMergeResult run(const Library& l) {
    return merge_tracker_library(l.cloud_watchlist, l.tracker_watchlist, l.cloud_watched, l.tracker_watched,
                                 l.cloud_progress, l.tracker_progress, l.watching);
}

TEST(LibraryMerge, DecidesWhatEachSideLacks) {
    struct Case {
        const char* what;
        Library in;
        Expected out;
    };
    // When both times are known and differ, the newer record wins even if it is lower: 80 at 1000
    // against 60 at 2000 gives the account 60. Otherwise the higher progress wins, unless the two
    // are close: 40 against 43 sends nothing, 40 against 60 sends 60.
    const Case cases[] = {
        {"both sides agree", {{mv("1")}, {mv("1")}, {mv("2")}, {mv("2")}, {at(ep("3", 1, 1), 50)},
                              {at(ep("3", 1, 1), 52)}, {}}, {}},
        {"a movie watched on the tracker only: watched, and out of progress and watchlists",
         {{mv("603")}, {}, {}, {mv("603")}, {at(mv("603"), 40)}, {at(mv("603"), 60)}, {}},
         {{}, {}, {"m603"}, {}, {}, {}}},
        {"an episode watched in the account only keeps its show out of the watchlists",
         {{show("1399")}, {}, {ep("1399", 1, 1)}, {}, {}, {}, {}}, {{}, {}, {}, {"e1399x1x1"}, {}, {}}},
        {"specials and whole shows never travel as watched or progress",
         {{}, {}, {ep("7", 0, 3), show("8")}, {ep("9", 2, 0)}, {at(ep("7", 0, 3), 50)}, {at(show("8"), 50)}, {}},
         {{}, {}, {}, {}, {}, {}}},
        {"a newer tracker record wins over a higher account one",
         {{}, {}, {}, {}, {at(ep("5", 1, 2), 80, 1000)}, {at(ep("5", 1, 2), 60, 2000)}, {}},
         {{}, {}, {}, {}, {"e5x1x2=60"}, {}}},
        {"a newer account record goes to the tracker",
         {{}, {}, {}, {}, {at(ep("5", 1, 2), 40, 3000)}, {at(ep("5", 1, 2), 60, 2000)}, {}},
         {{}, {}, {}, {}, {}, {"e5x1x2=40"}}},
        {"equal times: 40 against 43 is too close", {{}, {}, {}, {}, {at(mv("1"), 40, 5)}, {at(mv("1"), 43, 5)}, {}},
         {}},
        {"equal times: the higher tracker progress wins", {{}, {}, {}, {}, {at(mv("1"), 40, 5)}, {at(mv("1"), 60, 5)}, {}},
         {{}, {}, {}, {}, {"m1=60"}, {}}},
        {"an unknown time: the higher account progress wins",
         {{}, {}, {}, {}, {at(mv("1"), 60, 9)}, {at(mv("1"), 40, 0)}, {}}, {{}, {}, {}, {}, {}, {"m1=60"}}},
        {"50 against 50 sends nothing", {{}, {}, {}, {}, {at(mv("1"), 50)}, {at(mv("1"), 50)}, {}}, {}},
        {"progress outside 2 to 90 takes no part and keeps nothing out of the watchlists",
         {{mv("1")}, {mv("2")}, {}, {}, {at(mv("2"), 1), at(mv("9"), 95)}, {at(mv("1"), 91)}, {}},
         {{"m2"}, {"m1"}, {}, {}, {}, {}}},
        {"a title twice on the tracker's watchlist is added once",
         {{}, {mv("4"), show("4"), mv("4")}, {}, {}, {}, {}, {}}, {{"m4", "s4"}, {}, {}, {}, {}, {}}},
        {"a show being watched stays out of both watchlist directions",
         {{show("10")}, {show("11")}, {}, {}, {}, {}, {show("10"), show("11")}}, {}},
        {"a title in progress stays out of the watchlists, on either side",
         {{mv("20"), show("21")}, {}, {}, {}, {at(mv("20"), 30)}, {at(ep("21", 1, 1), 30)}, {}},
         {{}, {}, {}, {}, {"e21x1x1=30"}, {"m20=30"}}},
        {"a progress entry without an id counts nowhere", {{mv(" ")}, {}, {}, {}, {at(mv(" "), 30)}, {}, {}}, {}},
        {"ids compare trimmed", {{mv(" 30")}, {mv("30 ")}, {ep("31 ", 1, 1)}, {ep("31", 1, 1)}, {}, {}, {}}, {}},
        {"kinds keep titles apart", {{mv("40")}, {show("40")}, {}, {}, {}, {}, {}}, {{"s40"}, {"m40"}, {}, {}, {}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto got = run(c.in);
        // These are non-fatal checks, so one wrong list does not hide the others of the same case.
        EXPECT_EQ(names(got.cloud_watchlist_adds), c.out.cloud_watchlist);
        EXPECT_EQ(names(got.tracker_watchlist_adds), c.out.tracker_watchlist);
        EXPECT_EQ(names(got.cloud_watched_adds), c.out.cloud_watched);
        EXPECT_EQ(names(got.tracker_history_adds), c.out.tracker_history);
        EXPECT_EQ(names(got.cloud_progress), c.out.cloud_progress);
        EXPECT_EQ(names(got.tracker_progress), c.out.tracker_progress);
    }
}

TEST(LibraryMerge, TrackerDirectionsAreCapped) {
    Library l;
    for (int i = 0; i < 250; ++i) l.cloud_watchlist.push_back(mv(std::to_string(1000 + i)));
    // Episodes count from 1, because an entry with episode 0 does not travel and would spoil the
    // totals. Show 77 shares no id with the movies above, so it holds none of them back.
    for (int i = 0; i < 150; ++i) l.cloud_progress.push_back(at(ep("77", 1, i + 1), 30));
    for (int i = 0; i < 300; ++i) l.cloud_watched.push_back(ep("88", 2, i + 1));
    auto got = run(l);
    // This is fatal on failure because front() and back() below need a list that is not empty.
    ASSERT_EQ(got.tracker_watchlist_adds.size(), 200u);
    EXPECT_EQ(got.tracker_watchlist_adds.front().tmdb, "1000");
    // The limit keeps the head of the input: 250 titles from 1000 up are cut to 1000 through 1199.
    EXPECT_EQ(got.tracker_watchlist_adds.back().tmdb, "1199");
    EXPECT_EQ(got.tracker_progress.size(), 100u);
    EXPECT_EQ(got.tracker_history_adds.size(), 300u);  // watched additions have no limit
}

TEST(LibraryMerge, ConflictWinnersComeBeforeOneSidedRecords) {
    Library l;
    for (int i = 0; i < 120; ++i) l.cloud_progress.push_back(at(mv(std::to_string(i)), 30));
    // The conflict goes in last, behind 120 one-sided records. Were the 100 places filled in input
    // order, it would be cut off.
    l.cloud_progress.push_back(at(mv("conflict"), 80, 9000));
    l.tracker_progress.push_back(at(mv("conflict"), 20, 1000));
    auto got = run(l);
    ASSERT_EQ(got.tracker_progress.size(), 100u);
    EXPECT_EQ(got.tracker_progress.front().item.tmdb, "conflict");
}

TEST(LibraryMerge, LargeLibrariesKeepEveryKeyAsTheirTablesGrow) {
    // Watched movies far beyond the first size of the watched table, and repeated titles.
    Library l;
    for (int i = 0; i < 3000; ++i) l.cloud_watched.push_back(mv(std::to_string(i)));
    // Odd positions give their own number and even ones their half, so position 1 and position 2
    // both give movie 1. The halves stop at 2999, which the account has watched, so they add
    // nothing to its watchlist.
    for (int i = 0; i < 6000; ++i) l.tracker_watchlist.push_back(mv(std::to_string(i % 2 ? i : i / 2)));
    for (int i = 0; i < 3000; ++i) l.tracker_watched.push_back(mv(std::to_string(i * 2)));
    auto got = run(l);
    // Odd ids from 3001 up are neither watched nor listed twice.
    std::vector<std::string> expected;
    for (int i = 3001; i < 6000; i += 2) expected.push_back("m" + std::to_string(i));
    EXPECT_EQ(names(got.cloud_watchlist_adds), expected);
    EXPECT_EQ(got.cloud_watched_adds.size(), 1500u);    // the even ids 3000 to 5998
    EXPECT_EQ(got.tracker_history_adds.size(), 1500u);  // the odd ids below 3000
}

}  // namespace
}  // namespace brivanta::trackers
