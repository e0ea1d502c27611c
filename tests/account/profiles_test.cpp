// Profile selection, creation, change, deletion, PINs and avatars against the fake service.
#include <gtest/gtest.h>

#include <functional>

#include "account/fixture.h"
#include "account/devices.h"
#include "cloud/session.h"
#include "trackers/pending_login.h"

namespace brivanta::account {
namespace {

using testing::run_command;

class Profiles : public testing::AccountFlow {
protected:
    void SetUp() override {
        add_family();
        ASSERT_TRUE(login().ok());
        fake.clear_requests();
    }
    Result<ordered_json> select(const std::string& id, const json& pin = nullptr) {
        return run_command("auth_select_profile", {{"profileId", id}, {"pin", pin}});
    }
    testing::FakeProfile profile(const std::string& id) {
        for (const auto& p : fake.account("ann@example.com").profiles)
            if (p.id == id) return p;
        return {};
    }
};

TEST_F(Profiles, SelectionAppliesTheProfileToTheSession) {
    auto status = select("main", "ignored");
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ((*status)["profileId"], "main");
    EXPECT_EQ((*status)["displayName"], "Ann");
    EXPECT_EQ((*status)["language"], "de");
    EXPECT_FALSE(status->contains("guestHandoffNote"));
    const auto sel = fake.requests_to("/select")[0];
    EXPECT_EQ(sel.body, R"({"deviceId":")" + *load_device_id() + R"(","token":null})");
    EXPECT_TRUE(fake.requests_to("/verify-pin").empty());

    auto kid = select("kid");
    ASSERT_TRUE(kid.ok()) << kid.error();
    store::StoredSession s = stored();
    EXPECT_EQ(s.profile_id, "kid");
    EXPECT_EQ(s.profile_name, "Kiddo");
    EXPECT_EQ(s.display_name, "Kiddo");
    EXPECT_FALSE(s.language.has_value());
    EXPECT_TRUE(s.is_kid_profile);
    EXPECT_EQ(s.email, "ann@example.com");

    EXPECT_EQ(select("Main").error(), "Profile not found: Main");
    EXPECT_EQ(select(" main").error(), "Profile not found:  main");
}

TEST_F(Profiles, ProtectedProfileNeedsTheRightPin) {
    for (const json& pin : {json(nullptr), json(""), json("   ")})
        EXPECT_EQ(select("locked", pin).error(), "PIN required for this profile");
    EXPECT_TRUE(fake.requests_to("/verify-pin").empty());
    EXPECT_EQ(select("locked", "9999").error(), "Incorrect PIN");
    EXPECT_EQ(stored().profile_id, std::nullopt);
    auto ok = select("locked", " 1234 ");
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ((*ok)["profileId"], "locked");
    const auto verify = fake.requests_to("/verify-pin").back();
    EXPECT_EQ(verify.body, R"({"deviceId":")" + *load_device_id() + R"(","pin":"1234"})");
}

TEST_F(Profiles, ListingNeedsASignedInSession) {
    auto list = run_command("auth_list_profiles");
    ASSERT_TRUE(list.ok());
    EXPECT_EQ(list->size(), 3u);
    ASSERT_TRUE(run_command("auth_logout").ok());
    EXPECT_EQ(run_command("auth_list_profiles").error(), "Not signed in");
    EXPECT_EQ(run_command("auth_create_profile", {{"name", " "}, {"isKid", false}}).error(), "Not signed in");
}

// A computer left on the profile choice past the token's lifetime: every profile, PIN, avatar
// and device command renews the session once and answers as with a fresh token.
TEST_F(Profiles, AnExpiredTokenIsRenewedOnceByTheProfileAndDeviceCommands) {
    struct Case {
        const char* command;
        json args;
    } cases[] = {
        {"auth_list_profiles", json::object()},
        {"auth_select_profile", {{"profileId", "kid"}, {"pin", nullptr}}},
        {"auth_create_profile", {{"name", "Guest room"}, {"isKid", false}, {"avatarId", nullptr}}},
        {"auth_update_profile", {{"profileId", "kid"}, {"name", "Kiddo 2"}, {"isKid", true}, {"avatarId", nullptr}, {"pin", nullptr}}},
        {"auth_set_profile_pin", {{"profileId", "kid"}, {"currentPin", nullptr}, {"newPin", "4321"}}},
        {"auth_delete_profile", {{"profileId", "kid"}, {"pin", "4321"}}},
        {"auth_list_avatars", json::object()},
        {"devices_snapshot", json::object()},
        {"devices_enroll", json::object()},
    };
    for (const auto& c : cases) {
        fake.expire_access_tokens();
        fake.clear_requests();
        auto answer = run_command(c.command, c.args);
        ASSERT_TRUE(answer.ok()) << c.command << ": " << answer.error();
        EXPECT_EQ(fake.requests_to("/refresh", "POST").size(), 1u) << c.command;
    }
}

TEST_F(Profiles, AProfileListRefusedWithoutAMessageFailsWithTheFallbackText) {
    fake.intercept([](const testing::RecordedRequest& r, httplib::Response& res) {
        if (r.path != "/api/v2/account/profiles") return false;
        res.status = 200;
        res.set_content(R"({"success":false,"message":""})", "application/json");
        return true;
    });
    EXPECT_EQ(run_command("auth_list_profiles").error(), "Cloud request failed");
    EXPECT_EQ(select("main").error(), "Cloud request failed");
}

// A tracker sign-in under way belongs to the session that started it: choosing a profile or
// signing out ends it, so its approval is never picked up by the next profile or account.
TEST_F(Profiles, AProfileChoiceAndASignOutEndTheTrackerSignInUnderWay) {
    auto start_sign_in = [] {
        trackers::PendingDeviceLogin login;
        login.provider = "trakt";
        login.device_code = "dev";
        login.user_code = "ABCD";
        login.expires_at = trackers::login_clock_now() + std::chrono::minutes(10);
        login.login_id = trackers::next_login_id();
        trackers::store_pending_login(login);
    };
    start_sign_in();
    ASSERT_TRUE(select("main").ok());
    EXPECT_FALSE(trackers::pending_login_snapshot().has_value()) << "after a profile choice";
    start_sign_in();
    ASSERT_TRUE(run_command("auth_logout").ok());
    EXPECT_FALSE(trackers::pending_login_snapshot().has_value()) << "after a sign-out";
}

TEST_F(Profiles, CreateChangeAndDeleteWithAndWithoutPin) {
    EXPECT_EQ(run_command("auth_create_profile", {{"name", "  "}, {"isKid", true}}).error(), "Name is required");
    auto created = run_command("auth_create_profile", {{"name", "  Teen "}, {"isKid", true}, {"avatarId", " "}});
    ASSERT_TRUE(created.ok()) << created.error();
    EXPECT_EQ((*created)["reselectRequired"], false);
    EXPECT_EQ((*created)["profiles"].size(), 4u);
    EXPECT_EQ(fake.requests_to("/profile/create")[0].body,
              R"({"avatarId":null,"isKidProfile":true,"language":null,"profileName":"Teen"})");

    // Renaming the selected profile follows into the session; the language is kept.
    ASSERT_TRUE(select("main").ok());
    auto renamed = run_command("auth_update_profile", {{"profileId", "main"}, {"name", "Annie"}, {"isKid", false}});
    ASSERT_TRUE(renamed.ok()) << renamed.error();
    EXPECT_EQ(fake.requests_to("/profile/main", "PUT")[0].body,
              R"({"avatarId":null,"isKidProfile":false,"language":"de","profileName":"Annie"})");
    EXPECT_EQ(stored().display_name, "Annie");
    EXPECT_EQ(stored().profile_name, "Annie");

    // A protected profile: no PIN refused before any change request; with the PIN the token goes along.
    EXPECT_EQ(run_command("auth_update_profile", {{"profileId", "locked"}, {"name", "B"}, {"isKid", false}}).error(),
              "PIN required for this profile");
    EXPECT_TRUE(fake.requests_to("/profile/locked", "PUT").empty());
    auto locked = run_command("auth_update_profile",
                              {{"profileId", "locked"}, {"name", "Big Boss"}, {"isKid", false}, {"pin", "1234"}});
    ASSERT_TRUE(locked.ok()) << locked.error();
    EXPECT_EQ(profile("locked").name, "Big Boss");
    EXPECT_FALSE(fake.requests_to("/profile/locked", "PUT")[0].header("X-Profile-Pin-Token").empty());
    EXPECT_EQ(stored().profile_name, "Annie");  // another profile leaves the session alone

    EXPECT_EQ(run_command("auth_delete_profile", {{"profileId", "locked"}}).error(), "PIN required for this profile");
    auto other = run_command("auth_delete_profile", {{"profileId", "locked"}, {"pin", "1234"}});
    ASSERT_TRUE(other.ok()) << other.error();
    EXPECT_EQ((*other)["reselectRequired"], false);
    auto selected = run_command("auth_delete_profile", {{"profileId", "main"}});
    ASSERT_TRUE(selected.ok()) << selected.error();
    EXPECT_EQ((*selected)["reselectRequired"], true);
    store::StoredSession s = stored();
    EXPECT_FALSE(s.profile_id.has_value());
    EXPECT_EQ(s.display_name, "ann@example.com");
    EXPECT_TRUE(s.access_token.has_value());
}

TEST_F(Profiles, TheLastProfileStays) {
    fake.edit_account("ann@example.com", [](testing::FakeAccount& a) { a.profiles.resize(1); });
    EXPECT_EQ(run_command("auth_delete_profile", {{"profileId", "nope"}}).error(), "Keep at least one profile");
}

TEST_F(Profiles, PinSetChangeAndRemove) {
    auto pin = [](const std::string& id, const json& current, const json& next) {
        return run_command("auth_set_profile_pin", {{"profileId", id}, {"currentPin", current}, {"newPin", next}});
    };
    EXPECT_EQ(pin("main", nullptr, "  ").error(), "This profile has no PIN");
    EXPECT_TRUE(fake.requests_to("/pin", "PUT").empty());
    ASSERT_TRUE(pin("main", "ignored", " 42 ").ok());
    EXPECT_EQ(fake.requests_to("/profile/main/pin")[0].body, R"({"pin":"42"})");
    EXPECT_EQ(profile("main").pin, "42");

    EXPECT_EQ(pin("main", nullptr, "77").error(), "PIN required for this profile");
    EXPECT_EQ(pin("main", "41", "77").error(), "Incorrect PIN");
    ASSERT_TRUE(pin("main", "42", "77").ok());
    EXPECT_EQ(profile("main").pin, "77");
    auto removed = pin("main", "77", nullptr);
    ASSERT_TRUE(removed.ok()) << removed.error();
    EXPECT_EQ(fake.requests_to("/profile/main/pin").back().body, R"({"pin":""})");
    EXPECT_FALSE(profile("main").pin.has_value());
    EXPECT_EQ((*removed)["profiles"][0]["pinEnabled"], false);
}

TEST_F(Profiles, AvatarsComeBackAsIdAndUrl) {
    auto avatars = run_command("auth_list_avatars");
    ASSERT_TRUE(avatars.ok()) << avatars.error();
    EXPECT_EQ(avatars->dump(), R"([{"id":"01","url":"https://img.example/01.png"},{"id":"104","url":"k.png"}])");
}

// Ids from the page become one percent-encoded path segment each, so no id can reach
// another endpoint with the user's token; an empty id is refused before anything is sent.
TEST_F(Profiles, IdsInCloudPathsAreEncoded) {
    fake.edit_account("ann@example.com", [](testing::FakeAccount& a) {
        a.profiles.push_back({"x/../../v1/meta?y#z", "Odd", false, false});
    });
    auto odd = select("x/../../v1/meta?y#z");
    EXPECT_TRUE(odd.ok()) << odd.error();
    auto sel = fake.requests_to("/select");
    ASSERT_EQ(sel.size(), 1u);
    EXPECT_EQ(sel[0].target, "/api/v2/account/profile/x%2F..%2F..%2Fv1%2Fmeta%3Fy%23z/select");

    fake.clear_requests();
    auto removed = run_command("devices_remove", {{"deviceId", "../thirdparties"}});
    EXPECT_FALSE(removed.ok());
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests()[0].target, "/api/account/devices/..%2Fthirdparties");

    fake.clear_requests();
    EXPECT_FALSE(run_command("devices_remove", {{"deviceId", ""}}).ok());
    EXPECT_TRUE(fake.requests().empty());
}

// A selection re-reads the stored session under the session lock before it writes, so a
// change another command stored while the selection waited for the service is kept.
TEST_F(Profiles, SelectionKeepsAChangeStoredWhileItWaited) {
    store::StoredSession s = stored();
    s.device_enrolled = false;
    ASSERT_TRUE(store::save_session(s).ok());
    fake.intercept([](const testing::RecordedRequest& r, httplib::Response& res) {
        if (r.path.ends_with("/select")) set_device_enrolled(true);  // another command, meanwhile
        if (r.path == "/api/account/devices") {  // the device check fails and changes nothing
            res.status = 500;
            return true;
        }
        return false;
    });
    ASSERT_TRUE(select("main").ok());
    EXPECT_EQ(stored().device_enrolled, true);
    EXPECT_EQ(stored().profile_id, "main");
}

TEST_F(Profiles, ChangeKeepsAChangeStoredWhileItWaited) {
    ASSERT_TRUE(select("main").ok());
    store::StoredSession s = stored();
    s.device_enrolled = false;
    ASSERT_TRUE(store::save_session(s).ok());
    fake.intercept([](const testing::RecordedRequest& r, httplib::Response&) {
        if (r.method == "PUT") set_device_enrolled(true);
        return false;
    });
    ASSERT_TRUE(run_command("auth_update_profile", {{"profileId", "main"}, {"name", "Annie"}, {"isKid", false}}).ok());
    EXPECT_EQ(stored().device_enrolled, true);
    EXPECT_EQ(stored().display_name, "Annie");
}

// A selection belongs to the account it was started in: when that account was signed out, or
// another one signed in, while the service answered, the reply's tokens are not stored over
// what is there now.
TEST_F(Profiles, ASelectionOvertakenByASignOutOrAnotherAccountStoresNothing) {
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        std::optional<std::string> email_after;
    } cases[] = {
        {"signed out", [] { (void)store::clear_stored_session(); }, std::nullopt},
        {"another account",
         [] {
             store::StoredSession other;
             other.email = "bob@example.com";
             other.access_token = "bob-token";
             other.profile_id = "bob-main";
             (void)store::save_session(other);
         },
         "bob@example.com"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(login().ok()) << c.name;
        fake.intercept([&](const testing::RecordedRequest& r, httplib::Response&) {
            if (r.path.ends_with("/select")) c.meanwhile();
            return false;
        });
        auto answer = select("kid");
        fake.intercept(nullptr);
        ASSERT_FALSE(answer.ok()) << c.name;
        EXPECT_EQ(answer.error(), cloud::kSessionMovedOn) << c.name;
        store::StoredSession s = stored();
        EXPECT_EQ(s.email, c.email_after) << c.name;
        EXPECT_NE(s.profile_id, "kid") << c.name;
        EXPECT_EQ(s.access_token.has_value(), c.email_after.has_value()) << c.name;
    }
}

}  // namespace
}  // namespace brivanta::account
