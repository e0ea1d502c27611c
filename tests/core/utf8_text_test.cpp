// Lossy UTF-8 decoding (whole and streamed), Unicode trimming and decimal integer texts.
#include <gtest/gtest.h>

#include "core/text.h"

namespace brivanta {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf8Lossy, ReplacesEachInvalidSequenceOnce) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"Latin-1 caf\xE9!", "Latin-1 caf" + R + "!"},
        {"\xFF\xFE", R + R},
        // A valid start cut short is one replacement, and the next byte is read again.
        {"\xE2\x82" "A", R + "A"},
        {"\xF0\x9F\x98", R},
        // Surrogates and overlong forms are invalid from their second byte.
        {"\xED\xA0\x80", R + R + R},
        {"\xC0\xAF", R + R},
        {"\xF4\x90\x80\x80", R + R + R + R},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_lossy(std::string_view(c.in)), c.out) << c.in;
        EXPECT_EQ(utf8_lossy(std::string(c.in)), c.out) << c.in;  // the form that takes the text over
    }
}

TEST(Utf8Lossy, StreamedDecodingEqualsWholeDecodingAtEverySplit) {
    std::string text = "a\xC3\xA9" "b\xE2\x82\xAC" "c\xF0\x9F\x98\x80" "d\xE2\x82" "e\xFF" "f\xF0\x9F";
    std::string whole = utf8_lossy(text);
    for (size_t a = 0; a <= text.size(); ++a) {
        for (size_t b = a; b <= text.size(); ++b) {
            Utf8LossyDecoder d;
            std::string out;
            d.feed(std::string_view(text).substr(0, a), out);
            d.feed(std::string_view(text).substr(a, b - a), out);
            d.feed(std::string_view(text).substr(b), out);
            d.finish(out);
            ASSERT_EQ(out, whole) << a << "," << b;
        }
    }
    Utf8LossyDecoder d;
    std::string out;
    for (char c : text) d.feed(std::string_view(&c, 1), out);
    d.finish(out);
    EXPECT_EQ(out, whole);
}

TEST(TrimSpace, RemovesUnicodeWhiteSpaceOnly) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"  a b \t\r\n", "a b"},
        {"\xC2\xA0x\xE3\x80\x80", "x"},           // no-break space, ideographic space
        {"\xE2\x80\x8Ax\xE2\x80\xA9", "x"},       // hair space, paragraph separator
        {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},       // a byte-order mark is not white space
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},       // nor is a zero-width space
        {" \xC2\x85 ", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_space(c.in), c.out) << c.in;
}

TEST(ParseDecimalI64, WholeTextWithOptionalSign) {
    struct Case {
        const char* in;
        std::optional<int64_t> out;
    } cases[] = {
        {"42", 42},
        {"+7", 7},
        {"-3", -3},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {" 42", std::nullopt},
        {"42 ", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"1.0", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_decimal_i64(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace brivanta
