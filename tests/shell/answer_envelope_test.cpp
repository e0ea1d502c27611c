/*
 * Checks the JSON strings that carry an answer to the page. A text answer goes out as its value
 * plus a tag, or as the tag alone when the page already holds that answer, while value answers and
 * rejections carry no tag. The tag from answer_tag feeds both text_answer_envelope and
 * plausible_answer_tag, so the cases derive their input from it.
 */
#include "shell/answer_envelope.h"

#include <gtest/gtest.h>

namespace brivanta::shell {
namespace {

TEST(AnswerEnvelope, TextAnswersCarryTheirTagAndComeKeptWhenThePageHoldsIt) {
    const std::string list = R"({"channels":[{"id":"live:m3u:1","name":"Caf\u00e9"}],"groups":["News"]})";
    const std::string tag = answer_tag(list);
    ASSERT_TRUE(plausible_answer_tag(tag)) << tag;
    EXPECT_EQ(answer_tag(list), tag);
    // One added space has to change the tag, otherwise the page would be told to keep text that
    // differs.
    EXPECT_NE(answer_tag(list + " "), tag);

    struct Case {
        const char* name;
        std::string held;
        bool kept;
    } cases[] = {
        {"nothing held", "", false},
        {"the same answer held", tag, true},
        {"another answer held", answer_tag("[]"), false},
    };
    for (const auto& c : cases) {
        const json envelope = json::parse(text_answer_envelope(list, c.held));
        if (c.kept) {
            EXPECT_EQ(envelope, json({{"kept", tag}})) << c.name;
        } else {
            EXPECT_EQ(envelope.at("ok"), json::parse(list)) << c.name;
            EXPECT_EQ(envelope.at("tag"), tag) << c.name;
            EXPECT_EQ(envelope.size(), 2u) << c.name;
        }
    }
}

TEST(AnswerEnvelope, ValueAnswersAndRejectionsAreUntagged) {
    EXPECT_EQ(json::parse(answer_envelope(ordered_json{{"b", 1}, {"a", "x"}})), json({{"ok", {{"b", 1}, {"a", "x"}}}}));
    // Compared as raw text, because parsing into json sorts the keys and would hide a lost build
    // order.
    EXPECT_EQ(answer_envelope(ordered_json{{"b", 1}, {"a", 2}}), R"({"ok":{"b":1,"a":2}})");
    EXPECT_EQ(json::parse(rejection_envelope("Session expired \"now\"")), json({{"err", "Session expired \"now\""}}));
    // Text that is not UTF-8 is replaced rather than refused: the page still gets its answer.
    EXPECT_NO_THROW(json::parse(rejection_envelope("bad \xff byte")));
}

TEST(AnswerEnvelope, OnlyWellFormedTagsAreTaken) {
    const std::string tag = answer_tag("x");
    struct Case {
        std::string tag;
        // A full-length run of 'A' fails, so the right length alone is not enough.
        bool taken;
    } cases[] = {
        {tag, true},
        {"", false},
        {tag.substr(1), false},
        {tag + "0", false},
        {std::string(tag.size(), 'G'), false},
        {std::string(tag.size(), 'A'), false},
        {std::string(tag.size() - 1, 'a') + '"', false},
    };
    for (const auto& c : cases) EXPECT_EQ(plausible_answer_tag(c.tag), c.taken) << c.tag;
}

}  // namespace
}  // namespace brivanta::shell
