// Case tables for the pure decisions of the account code.
#include <gtest/gtest.h>

#include "account/harness.h"
#include "account/auth.h"
#include "account/guest_profiles.h"
#include "account/devices.h"

namespace brivanta::account {
namespace {

TEST(AccountChecks, EmailRule) {
    const std::pair<const char*, bool> cases[] = {
        {"a@b.c", true},         {"a@b@c.d", true},   {"a b@c.d", true},      {"a@b.c.", false},
        {"ab.c", false},         {"@b.c", false},     {"a@bc", false},        {"a@.bc", false},
        {"", false},             {"a@", false},       {"a@b..c", true},       {"\xC3\xA9@d\xC3\xA9.fr", true},
    };
    for (const auto& [email, ok] : cases) EXPECT_EQ(validate_credentials(email), ok) << email;
}

TEST(AccountChecks, ProfileNameAndPinTrimming) {
    EXPECT_EQ(*profile_name_arg("  Kid\xE2\x80\x83"), "Kid");  // an em space is white space too
    EXPECT_EQ(profile_name_arg(" \t ").error(), "Name is required");
    const std::pair<std::optional<std::string>, std::optional<std::string>> pins[] = {
        {std::nullopt, std::nullopt}, {"", std::nullopt}, {"   ", std::nullopt}, {" 12 34 ", "12 34"}, {"abc", "abc"}};
    for (const auto& [in, out] : pins) EXPECT_EQ(trimmed_pin(in), out) << in.value_or("<none>");
}

TEST(AccountChecks, ProfileBodyKeysAndBlanks) {
    EXPECT_EQ(profile_body("Ann", true, std::string("  "), std::nullopt).dump(),
              R"({"avatarId":null,"isKidProfile":true,"language":null,"profileName":"Ann"})");
    EXPECT_EQ(profile_body("Ann", false, std::string(" 07 "), std::string(" de ")).dump(),
              R"({"avatarId":"07","isKidProfile":false,"language":"de","profileName":"Ann"})");
}

TEST(AccountChecks, AvatarPickReadsTheBytesAsOneBigNumber) {
    std::array<uint8_t, 16> b{};
    EXPECT_EQ(pick_avatar(b, false), "01");
    EXPECT_EQ(pick_avatar(b, true), "104");
    b[15] = 17;
    EXPECT_EQ(pick_avatar(b, false), "313");
    b[15] = 0;
    b[14] = 1;  // 256: 256 mod 18 = 4, 256 mod 8 = 0
    EXPECT_EQ(pick_avatar(b, false), "102");
    EXPECT_EQ(pick_avatar(b, true), "104");
    b.fill(0xFF);  // 2^128 - 1: mod 18 = 3, mod 8 = 7
    EXPECT_EQ(pick_avatar(b, false), "101");
    EXPECT_EQ(pick_avatar(b, true), "205");
}

TEST(AccountChecks, AvatarListIsReadLeniently) {
    struct Case {
        const char* data;
        const char* expected;
    } cases[] = {
        {R"([{"id":7,"image":"  http://x/7.png "}])", R"([["7","http://x/7.png"]])"},
        {R"({"avatars":"x","items":[{"avatar_id":"a1"}]})", R"([["a1",""]])"},
        {R"({"avatars":[],"items":[{"id":"a"}]})", "[]"},
        {R"([{"id":"","avatarId":"b"},{"id":1.5},{"id":-3},"text",4,{}])", R"([["-3",""]])"},
        {R"(null)", "[]"},
        {R"({"id":"x"})", "[]"},
    };
    for (const auto& c : cases) {
        json out = json::array();
        for (const auto& a : parse_avatars(json::parse(c.data))) out.push_back({a.id, a.url});
        EXPECT_EQ(out.dump(), c.expected) << c.data;
    }
}

TEST(AccountChecks, DeviceRowsAndTheCurrentMark) {
    auto rows = mark_current_device(
        {json::parse(R"({"device_id":5,"deviceId":"x"})"), json::parse(R"({"deviceId":"x"})"),
         json::parse(R"({"deviceId":"y","deviceInformation":{"deviceName":"A"},"deviceName":"B"})"),
         json::parse(R"({"deviceId":"z","deviceInformation":{"deviceName":7},"deviceName":"B","device_os":"L"})"),
         json::parse(R"({"device_id":"ME","lastLogin":"yesterday","ip":"1.2.3.4"})"), json::parse(R"({"device_id":"me"})"),
         json::parse("[1]")},
        "me");
    DevicesSnapshot s{"me", rows, false, false};
    EXPECT_EQ(devices_snapshot_json(s).dump(),
              R"({"deviceId":"me","devices":[)"
              R"({"deviceId":"x","deviceName":null,"deviceOs":null,"lastLogin":null,"ip":null,"isCurrent":false},)"
              R"({"deviceId":"y","deviceName":"A","deviceOs":null,"lastLogin":null,"ip":null,"isCurrent":false},)"
              R"({"deviceId":"z","deviceName":"B","deviceOs":"L","lastLogin":null,"ip":null,"isCurrent":false},)"
              R"({"deviceId":"ME","deviceName":null,"deviceOs":null,"lastLogin":"yesterday","ip":"1.2.3.4","isCurrent":false},)"
              R"({"deviceId":"me","deviceName":null,"deviceOs":null,"lastLogin":null,"ip":null,"isCurrent":true}],)"
              R"("deviceRevoked":false,"needsEnroll":false})");
}

TEST(AccountChecks, RegistrationBodyIsFixed) {
    EXPECT_EQ(device_registration_body().dump(),
              R"({"audioCodecs":[],"deviceName":"Brivanta","deviceOs":"Linux","formFactor":"desktop","hdrSupports":[],)"
              R"("height":1080,"maxVideoBitrate":0,"memory":0,"version":128,"versionName":"1.0.0","videoCodecs":[],"width":1920})");
}

TEST(AccountChecks, CommandsAreRegisteredWithTheirModes) {
    const std::pair<const char*, dispatch::Mode> table[] = {
        {"auth_create_profile", dispatch::Mode::Task},        {"auth_delete_profile", dispatch::Mode::Task},
        {"auth_get_status", dispatch::Mode::Task},            {"auth_list_avatars", dispatch::Mode::Task},
        {"auth_list_guest_profiles", dispatch::Mode::Sync},   {"auth_list_profiles", dispatch::Mode::Task},
        {"auth_login", dispatch::Mode::Task},                 {"auth_logout", dispatch::Mode::Task},
        {"auth_register", dispatch::Mode::Task},              {"auth_select_guest_profile", dispatch::Mode::Sync},
        {"auth_select_profile", dispatch::Mode::Task},        {"auth_set_profile_pin", dispatch::Mode::Task},
        {"auth_update_profile", dispatch::Mode::Task},        {"devices_enroll", dispatch::Mode::Task},
        {"devices_remove", dispatch::Mode::Task},             {"devices_snapshot", dispatch::Mode::Task},
        {"guest_library_get", dispatch::Mode::Sync},          {"guest_library_toggle_watched", dispatch::Mode::Sync},
        {"guest_library_toggle_watchlist", dispatch::Mode::Sync},
    };
    for (const auto& [name, mode] : table) {
        ASSERT_NE(dispatch::find_command(name), nullptr) << name;
        EXPECT_EQ(testing::command_mode(name), mode) << name;
    }
}

}  // namespace
}  // namespace brivanta::account
