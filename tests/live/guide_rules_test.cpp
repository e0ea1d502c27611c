// Channel ids, programme times and the now-and-next pick, as tables of cases.
#include <gtest/gtest.h>

#include "live/guide_rules.h"

namespace brivanta::live {
namespace {

TEST(LiveChannelIds, StreamPartOfTheId) {
    struct Case {
        std::string id;
        std::optional<int64_t> stream;
    };
    const Case cases[] = {
        {"live:123:456", 456}, {"live:m3u:7", 7}, {"live:9:-5", -5}, {"live:9:+5", 5}, {"live::9", 9},
        {"live:1:9:x", 9}, {"live:1", std::nullopt}, {"live:1:", std::nullopt}, {"live:1:+", std::nullopt},
        {"LIVE:1:2", std::nullopt}, {"live:1:9a", std::nullopt}, {"live:1: 9", std::nullopt},
        {"live:1:99999999999999999999", std::nullopt}, {"live:1:-9223372036854775808", INT64_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_live_channel_id(c.id), c.stream) << c.id;
}

TEST(LiveChannelIds, M3uKindsAndIds) {
    EXPECT_TRUE(is_m3u_playlist_type("M3U_Local"));
    EXPECT_TRUE(is_m3u_playlist_type("  Generic_M3U "));
    EXPECT_FALSE(is_m3u_playlist_type(" m3u_local"));
    EXPECT_FALSE(is_m3u_playlist_type("xc_api"));
    EXPECT_TRUE(has_m3u_channel_id({"live:1:2", "live:m3u:3"}));
    EXPECT_FALSE(has_m3u_channel_id({"live:1:3", "live:M3U:3"}));
    EXPECT_EQ(parse_live_channel_id("live:m3u:3"), parse_live_channel_id("live:1:3"));
}

TEST(ProgrammeTimes, TextsReadAsUnixSeconds) {
    const int64_t moment = 1714593600;  // 2024-05-01 20:00:00 UTC
    struct Case {
        std::optional<std::string> text;
        std::optional<int64_t> time;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"   ", std::nullopt},
        {"1714593600", moment},
        {"1714593600999", moment},
        {"1000000000000", 1000000000000},
        {"-5", -5},
        {" 2024-05-01T20:00:00Z ", moment},
        {"2024-05-01 20:00:00", moment},
        {"2024/05/01 20.00.00", moment},
        {"2024-05-01 20:00:00 +0200", moment},
        {"2024-05-01", std::nullopt},
        {"2024-13-01 00:00:00", std::nullopt},
        {"2024-05-00 00:00:00", std::nullopt},
        {"programme title text", std::nullopt},
        {"1970-01-01 00:00:00", 0},
        {"1969-12-31 23:59:59", -1},
        {"2024-02-30 00:00:00", 1709251200},  // as 2024-03-01
        {"2024-05-01 25:61:00", 1714615260},
        {"+024-01-01 00:00:00", -61409836800},
        {"2024-05-01 2\xc3\xa9:00:00", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_epg_timestamp(c.text), c.time) << c.text.value_or("<none>");
}

// The year may carry either sign before three digits; month, day, hour, minute and second
// take a "+" before one digit but never a "-".
TEST(ProgrammeTimes, OnlyTheYearTakesAMinusSign) {
    const int64_t moment = 1714593600;  // 2024-05-01 20:00:00 UTC
    struct Case {
        const char* text;
        std::optional<int64_t> time;
    };
    const Case cases[] = {
        {"2024--5-01 20:00:00", std::nullopt},
        {"2024-05--1 20:00:00", std::nullopt},
        {"2024-05-01 -1:00:00", std::nullopt},
        {"2024-05-01 20:-1:00", std::nullopt},
        {"2024-05-01 20:00:-1", std::nullopt},
        {"2024-05-01 20:00:-0", std::nullopt},
        {"2024-05-01 20:00:+-", std::nullopt},
        {"2024-+5-01 20:00:00", moment},
        {"2024-05-+1 +8:+0:+0", 1714550400},  // 2024-05-01 08:00:00
        {"-024-01-01 00:00:00", -62924601600},
        {"+024-01-01 00:00:00", -61409836800},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_epg_timestamp(std::string(c.text)), c.time) << c.text;
}

TEST(ProgrammeTimes, CivilDays) {
    EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
    EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
    EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
    EXPECT_EQ(days_from_civil(2024, 4, 31), days_from_civil(2024, 5, 1));
    EXPECT_EQ(days_from_civil(-1, 1, 1), -719893);
    EXPECT_EQ(days_from_civil(2024, 0, 1), std::nullopt);
    EXPECT_EQ(days_from_civil(2024, 1, 32), std::nullopt);
}

LiveEpgProgramDto prog(std::string title, std::optional<int64_t> start, std::optional<int64_t> end = std::nullopt) {
    LiveEpgProgramDto p;
    p.title = std::move(title);
    if (start) p.start = std::to_string(*start);
    if (end) p.end = std::to_string(*end);
    return p;
}

std::string title_of(const std::optional<LiveEpgProgramDto>& p) { return p ? p->title : "-"; }

TEST(NowAndNext, PickTable) {
    struct Case {
        std::string name;
        std::vector<LiveEpgProgramDto> list;
        int64_t now;
        std::string current;
        std::string following;
    };
    const std::vector<Case> cases = {
        {"end exclusive", {prog("a", 10, 20), prog("b", 20, 30)}, 20, "b", "-"},
        {"inside first", {prog("a", 10, 20), prog("b", 20, 30)}, 15, "a", "b"},
        {"open ends, first", {prog("a", 10), prog("b", 20)}, 15, "a", "b"},
        {"open ends, last", {prog("a", 10), prog("b", 20)}, 25, "b", "-"},
        {"all ended", {prog("a", 10, 20), prog("b", 20, 30)}, 100, "-", "-"},
        {"all ended, open end overtaken", {prog("a", 10), prog("b", 20, 30)}, 100, "-", "-"},
        {"all future", {prog("a", 50, 60), prog("b", 60, 70)}, 10, "a", "b"},
        {"gap", {prog("a", 10, 20), prog("b", 30, 40), prog("c", 40, 50)}, 25, "b", "c"},
        {"one ended", {prog("a", 10, 20)}, 1000, "-", "-"},
        {"no start, ended by its end", {prog("x", std::nullopt, 50), prog("a", 10, 20)}, 100, "-", "-"},
        {"no start first", {prog("x", std::nullopt), prog("a", 10, 20)}, 15, "a", "-"},
        {"no start follows", {prog("a", 10, 20), prog("x", std::nullopt)}, 15, "a", "x"},
        {"fallback picks no-start, the ended one after it is no next", {prog("x", std::nullopt), prog("a", 10, 20)}, 100, "x", "-"},
        {"fallback picks no-start, another no-start follows", {prog("x", std::nullopt), prog("y", std::nullopt), prog("a", 10, 20)}, 100, "x", "y"},
        {"overlap: the short one inside has ended", {prog("a", 10, 40), prog("b", 12, 15), prog("c", 40, 50)}, 20, "a", "c"},
        {"overlap: both on air", {prog("a", 10, 40), prog("b", 12, 30), prog("c", 40, 50)}, 20, "a", "b"},
        {"empty", {}, 15, "-", "-"},
    };
    for (const auto& c : cases) {
        auto pick = pick_now_next(c.list, c.now);
        EXPECT_EQ(title_of(pick.now), c.current) << c.name;
        EXPECT_EQ(title_of(pick.next), c.following) << c.name;
    }
}

TEST(NowAndNext, StartOrderIsStableWithUnknownStartsFirst) {
    std::vector<LiveEpgProgramDto> list = {prog("c", 30), prog("x", std::nullopt), prog("a", 10), prog("b1", 20),
                                           prog("b2", 20)};
    list[1].start = "soon";
    sort_by_start(list);
    std::vector<std::string> titles;
    for (const auto& p : list) titles.push_back(p.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"x", "a", "b1", "b2", "c"}));
}

}  // namespace
}  // namespace brivanta::live
