#include "cloud/tokens.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace brivanta::cloud {
namespace {

constexpr int64_t kNow = 1'700'000'000;
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

store::StoredSession stored() {
    store::StoredSession s;
    s.email = "a@b.c";
    s.access_token = "old-a";
    s.refresh_token = "old-r";
    s.token_type = "Bearer";
    s.expires_at = 5;
    s.profile_id = "p1";
    s.device_enrolled = true;
    return s;
}

TEST(ApplyAccessToken, ExpiresInBothWays) {
    struct Case {
        int64_t expires_in;
        int64_t now;
        int64_t expires_at;
    };
    const Case cases[] = {
        {3600, kNow, kNow + 3600},
        {1'000'000'000, kNow, kNow + 1'000'000'000},
        {1'000'000'001, kNow, 1'000'000'001},
        {-60, kNow, kNow - 60},
        {1'000'000'000, kMax - 10, kMax},
        {0, 0, 0},
    };
    for (const auto& c : cases) {
        store::StoredSession s = stored();
        AccessTokenData t;
        t.access_token = "new-a";
        t.expires_in = c.expires_in;
        apply_access_token(s, t, c.now);
        EXPECT_EQ(s.expires_at, c.expires_at) << c.expires_in;
    }
}

TEST(ApplyAccessToken, FieldRules) {
    struct Case {
        std::optional<std::string> refresh, type, profile;
        std::optional<std::string> want_refresh, want_type, want_profile;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, "old-r", "Bearer", "p1"},
        {"new-r", "mac", "p2", "new-r", "mac", "p2"},
        {"", "", "", std::nullopt, "", "p1"},
    };
    for (const auto& c : cases) {
        store::StoredSession s = stored();
        AccessTokenData t;
        t.access_token = "";
        t.refresh_token = c.refresh;
        t.token_type = c.type;
        t.profile_id = c.profile;
        apply_access_token(s, t, kNow);
        EXPECT_EQ(s.access_token, std::optional<std::string>(""));  // always taken, also empty
        EXPECT_EQ(s.refresh_token, c.want_refresh);
        EXPECT_EQ(s.token_type, c.want_type);
        EXPECT_EQ(s.profile_id, c.want_profile);
        EXPECT_EQ(s.expires_at, 5);  // no expires_in: kept
        EXPECT_EQ(s.email, std::optional<std::string>("a@b.c"));
        EXPECT_EQ(s.device_enrolled, std::optional<bool>(true));
    }
}

TEST(ApplyAccessToken, LifetimeCountsFromTheClock) {
    using std::chrono::system_clock;
    auto secs = [] { return std::chrono::duration_cast<std::chrono::seconds>(system_clock::now().time_since_epoch()).count(); };
    store::StoredSession s = stored();
    AccessTokenData t;
    t.access_token = "a";
    t.expires_in = 3600;
    int64_t before = secs();
    apply_access_token(s, t);
    int64_t after = secs();
    ASSERT_TRUE(s.expires_at);
    EXPECT_GE(*s.expires_at, before + 3600);
    EXPECT_LE(*s.expires_at, after + 3600);
}

}  // namespace
}  // namespace brivanta::cloud
