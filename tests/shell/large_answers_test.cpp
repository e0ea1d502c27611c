// Large answers kept for the page to fetch: taken once, by their own path only, dropped after a
// minute and beyond the newest four.
#include "shell/large_answers.h"

#include <gtest/gtest.h>

#include <vector>

namespace brivanta::shell {
namespace {

using std::chrono::seconds;

TEST(LargeAnswers, TakenOnceByTheirOwnPath) {
    // One fixed time is used throughout, so no answer ages while the test runs.
    const auto now = AnswerClock::now();
    std::string a = keep_large_answer("{\"ok\":1}", now);
    std::string b = keep_large_answer("{\"ok\":2}", now);
    EXPECT_NE(a, b);
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(a.rfind(kAnswerPathPrefix, 0), 0u) << a;
    EXPECT_EQ(a.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789/_", 0), std::string::npos) << a;
    EXPECT_FALSE(take_large_answer(std::string(kAnswerPathPrefix), now));
    // A failed attempt uses nothing up: the answer at this path is still taken below.
    EXPECT_FALSE(take_large_answer(a + "x", now));
    EXPECT_EQ(take_large_answer(b, now).value_or(""), "{\"ok\":2}");
    EXPECT_EQ(take_large_answer(a, now).value_or(""), "{\"ok\":1}");
    EXPECT_FALSE(take_large_answer(a, now)) << "taken twice";
}

TEST(LargeAnswers, DroppedAfterAMinuteAndBeyondTheNewestFour) {
    const auto now = AnswerClock::now();
    std::string early = keep_large_answer("early", now);
    std::string late = keep_large_answer("late", now + seconds(30));
    // Exactly 60 seconds old already counts as expired, while the later answer, kept at 30 and
    // asked for at 89, is 59 seconds old and still there.
    EXPECT_FALSE(take_large_answer(early, now + seconds(60)));
    EXPECT_EQ(take_large_answer(late, now + seconds(89)).value_or(""), "late");

    std::vector<std::string> paths;
    // The fifth answer pushes out the first, so paths 1 to 4 remain.
    for (int i = 0; i < 5; ++i) paths.push_back(keep_large_answer(std::to_string(i), now));
    EXPECT_FALSE(take_large_answer(paths[0], now));
    for (int i = 1; i < 5; ++i) EXPECT_EQ(take_large_answer(paths[i], now).value_or(""), std::to_string(i));
}

}  // namespace
}  // namespace brivanta::shell
