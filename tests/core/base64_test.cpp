#include "core/base64.h"

#include <gtest/gtest.h>

namespace brivanta {
namespace {

TEST(Base64, RoundTripsEveryTailLength) {
    std::string bytes;
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(base64_decode(base64_encode(bytes)), bytes) << i;
        bytes.push_back(static_cast<char>(i * 37 + 200));
    }
    EXPECT_EQ(base64_encode("Ed"), "RWQ=");
    EXPECT_EQ(base64_encode("any carnal pleas"), "YW55IGNhcm5hbCBwbGVhcw==");
}

TEST(Base64, DecodingRefusesAnythingButStrictGroups) {
    const std::string bad[] = {"RWQ",  "RWQ=\n", " RWQ=", "RW=Q", "RWR=", "YQ=a",
                               "YR==", "Y===",   "RW-_",  "RWQ=RWQ=", std::string("R\0Q=", 4)};
    for (const auto& text : bad) EXPECT_FALSE(base64_decode(text).has_value()) << text;
    EXPECT_EQ(base64_decode("RWQARWQA").value(), std::string("Ed\0Ed\0", 6));
    EXPECT_EQ(base64_decode("").value(), "");
}

}  // namespace
}  // namespace brivanta
