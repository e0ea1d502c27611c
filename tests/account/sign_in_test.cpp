// Sign-in, registration, status, guest profiles and sign-out against the fake service.
#include <gtest/gtest.h>

#include "account/fixture.h"
#include "app/setup.h"
#include "platform/folders.h"
#include "account/auth.h"
#include "account/guest_profiles.h"
#include "account/devices.h"
#include "library/guest_library.h"
#include "trackers/tracker_sync.h"
#include "core/files.h"

namespace brivanta::account {
namespace {

namespace fs = std::filesystem;
using testing::run_command;

class SignIn : public testing::AccountFlow {
protected:
    // Both guest libraries hold one watchlist title.
    void seed_guest_libraries() {
        for (std::string_view id : {library::kGuestMainId, library::kGuestKidId}) {
            library::GuestLibraryFile lib;
            lib.watchlist.push_back({"t1", "Title", "", std::nullopt, std::nullopt, "movie", "", "11", std::nullopt, 1});
            ASSERT_TRUE(library::save_guest_library(id, lib).ok());
        }
    }
    bool guest_files_exist() {
        return fs::exists(*library::guest_library_path(library::kGuestMainId)) && fs::exists(*library::guest_library_path(library::kGuestKidId));
    }
};

TEST_F(SignIn, SignsInRegistersThisComputerAndListsTheProfiles) {
    add_family();
    auto answer = run_command("auth_login", {{"email", "  ann@example.com "}, {"password", "secret"}});
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ((*answer)["email"], "ann@example.com");
    EXPECT_EQ((*answer)["displayName"], "Ann");
    ASSERT_EQ((*answer)["profiles"].size(), 3u);
    EXPECT_EQ((*answer)["profiles"][2].dump(),
              R"({"profileId":"locked","profileName":"Boss","isKidProfile":false,"isDefault":false,"pinEnabled":true,"language":null,"avatarId":null})");

    // login -> account information -> device registration -> device list -> profiles
    std::vector<std::string> order;
    for (const auto& r : fake.requests()) order.push_back(r.method + " " + r.path);
    const std::string id = *load_device_id();
    EXPECT_EQ(order, (std::vector<std::string>{"POST /api/v2/login", "GET /api/v2/account/information",
                                               "POST /api/account/devices/" + id, "GET /api/account/devices",
                                               "GET /api/v2/account/profiles"}));
    const auto login = fake.requests_to("/login")[0];
    EXPECT_EQ(login.body, R"({"device_id":")" + id + R"(","email":"ann@example.com","password":"secret","version":128})");
    EXPECT_EQ(login.header("Authorization"), "");
    EXPECT_EQ(login.header("Version"), "");
    EXPECT_EQ(fake.requests_to("/information")[0].header("Version"), "128");
    EXPECT_EQ(fake.requests_to("/devices/" + id)[0].header("Version"), "128");

    store::StoredSession s = stored();
    EXPECT_EQ(s.email, "ann@example.com");
    EXPECT_EQ(s.display_name, "Ann");
    EXPECT_TRUE(s.access_token && s.access_token->rfind("tok-", 0) == 0);
    EXPECT_EQ(s.device_enrolled, true);
    EXPECT_FALSE(s.guest_handoff_pending);

    auto status = run_command("auth_get_status");
    ASSERT_TRUE(status.ok());
    EXPECT_EQ((*status)["sessionKind"], "account");
    EXPECT_EQ((*status)["profileId"], nullptr);
    EXPECT_EQ((*status)["deviceId"], id);
    EXPECT_EQ((*status)["appVersion"], 128);
}

TEST_F(SignIn, RefusesBadCredentialsBeforeAnyRequest) {
    add_family();
    for (const char* email : {"ann", "@x.y", "ann@xy", "ann@.xy", "ann@x.y."}) {
        EXPECT_EQ(login(email).error(), "Enter a valid email and a password") << email;
    }
    EXPECT_EQ(login("ann@example.com", "").error(), "Enter a valid email and a password");
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_EQ(login("ann@example.com", "wrong").error(), "HTTP 401 Unauthorized: " +
                                                           testing::FakeAccountService::envelope(false, nullptr, "Invalid email or password"));
    EXPECT_EQ(run_command("auth_login", {{"email", "a@b.c"}}).error(),
              "invalid args `password` for command `auth_login`: command auth_login missing required key password");
}

TEST_F(SignIn, DisplayNameFallsBackToTheTypedEmail) {
    fake.add_account({"bo@example.com", "pw", std::nullopt, {{"m", "Bo", false, true}}, {}, {}, {}});
    fake.intercept([](const testing::RecordedRequest& r, httplib::Response& res) {
        if (r.path != "/api/v2/account/information") return false;
        res.status = 500;
        return true;
    });
    auto answer = login("bo@example.com", "pw");
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ((*answer)["displayName"], "bo@example.com");
}

TEST_F(SignIn, SignInDropsTheGuestLibrariesButRegistrationKeepsThemForTheHandOver) {
    add_family();
    seed_guest_libraries();
    ASSERT_TRUE(login().ok());
    EXPECT_FALSE(fs::exists(*library::guest_library_path(library::kGuestMainId)));
    EXPECT_FALSE(fs::exists(*library::guest_library_path(library::kGuestKidId)));

    ASSERT_TRUE(run_command("auth_logout").ok());
    seed_guest_libraries();
    auto reg = run_command("auth_register", {{"email", "new@example.com"}, {"password", "pw"}});
    ASSERT_TRUE(reg.ok()) << reg.error();
    EXPECT_TRUE(guest_files_exist());
    EXPECT_TRUE(stored().guest_handoff_pending);
    EXPECT_EQ(fake.requests_to("/register")[0].body,
              R"({"device_id":")" + *load_device_id() + R"(","email":"new@example.com","password":"pw","syncAddons":false,"version":128})");
    EXPECT_EQ(fake.account("new@example.com").email, "new@example.com");

    auto again = run_command("auth_register", {{"email", "new@example.com"}, {"password", "pw"}});
    EXPECT_EQ(again.error(), "Email already registered");
}

TEST_F(SignIn, RegistrationWhoseSignInFailsSaysSoAndStoresNothing) {
    seed_guest_libraries();
    fake.intercept([](const testing::RecordedRequest& r, httplib::Response& res) {
        if (r.path != "/api/v2/login") return false;
        res.status = 401;
        res.set_content("no", "text/plain");
        return true;
    });
    auto reg = run_command("auth_register", {{"email", "x@example.com"}, {"password", "pw"}});
    EXPECT_EQ(reg.error(), "Account created, but sign-in failed: HTTP 401 Unauthorized: no. Use Sign in. A separate "
                           "sign-in does not upload the Guest library.");
    EXPECT_FALSE(stored().access_token.has_value());
    EXPECT_TRUE(guest_files_exist());
}

// The session is stored before the guest libraries go: a save that fails loses nothing.
TEST_F(SignIn, AFailedSaveKeepsTheGuestLibraries) {
    add_family();
    seed_guest_libraries();
    ASSERT_TRUE(load_device_id().ok());  // the id file exists before writes are capped
    Result<ordered_json> answer = fail("not run");
    {
        testing::FileSizeLimit limit(8);
        answer = login();
    }
    ASSERT_FALSE(answer.ok());
    EXPECT_TRUE(guest_files_exist());
    EXPECT_FALSE(stored().access_token.has_value());
}

TEST_F(SignIn, GuestProfilesAreSeededAndChosenWithoutAnAccount) {
    auto status = run_command("auth_get_status");
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ((*status)["sessionKind"], "none");
    EXPECT_FALSE((*status).contains("language"));
    auto guests = run_command("auth_list_guest_profiles");
    ASSERT_TRUE(guests.ok());
    ASSERT_EQ(guests->size(), 2u);
    EXPECT_EQ((*guests)[0]["id"], "guest_main");
    EXPECT_EQ((*guests)[0]["name"], "Main");
    EXPECT_EQ((*guests)[1]["name"], "Kids");
    const std::string kid_avatar = (*guests)[1]["avatar"];
    EXPECT_NE(std::find(kKidsAvatars.begin(), kKidsAvatars.end(), kid_avatar), kKidsAvatars.end());
    EXPECT_EQ(run_command("auth_list_guest_profiles")->dump(), guests->dump());  // stable avatars

    for (const char* bad : {"GUEST_MAIN", " guest_main", "main"})
        EXPECT_EQ(run_command("auth_select_guest_profile", {{"profileId", bad}}).error(), "Unknown Guest profile");
    const uint64_t generation = trackers::tracker_sync_generation();
    auto kid = run_command("auth_select_guest_profile", {{"profileId", "guest_kid"}});
    ASSERT_TRUE(kid.ok()) << kid.error();
    EXPECT_EQ(trackers::tracker_sync_generation(), generation + 1);
    EXPECT_EQ((*kid)["sessionKind"], "guest");
    EXPECT_EQ((*kid)["profileName"], "Kids");
    EXPECT_EQ((*kid)["isKidProfile"], true);
    EXPECT_EQ((*kid)["signedIn"], false);

    // A signed-out session that still names an account profile loses it at the next status.
    store::StoredSession s = stored();
    s.profile_id = "acct-profile";
    s.profile_name = "Old";
    s.is_kid_profile = true;
    ASSERT_TRUE(store::save_session(s).ok());
    ASSERT_TRUE(run_command("auth_get_status").ok());
    EXPECT_FALSE(stored().profile_id.has_value());
    EXPECT_FALSE(stored().is_kid_profile);
}

TEST_F(SignIn, GuestChoiceWhileSignedInIsRefusedAndAccountsHaveNoGuests) {
    add_family();
    ASSERT_TRUE(login().ok());
    EXPECT_EQ(run_command("auth_select_guest_profile", {{"profileId", "guest_main"}}).error(),
              "Sign out before choosing a Guest profile");
    EXPECT_EQ(run_command("auth_list_guest_profiles")->dump(), "[]");
}

TEST_F(SignIn, SignOutEndsTheCloudSessionAndClearsEverythingLocal) {
    add_family();
    ASSERT_TRUE(login().ok());
    ASSERT_TRUE(run_command("auth_select_profile", {{"profileId", "main"}}).ok());
    const fs::path cache = *platform::cache_dir();
    for (const char* name : {"home.v4_main.json", "home.v4_other.json", "detail.v1_x.json"})
        ASSERT_TRUE(write_file_atomic(cache / name, "{}").ok());
    seed_guest_libraries();
    auto out = run_command("auth_logout");
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ((*out)["sessionKind"], "none");
    EXPECT_EQ((*out)["signedIn"], false);
    EXPECT_EQ(fake.requests_to("/account/logout", "POST").size(), 1u);
    EXPECT_FALSE(fs::exists(cache / "home.v4_main.json"));
    EXPECT_FALSE(fs::exists(cache / "detail.v1_x.json"));
    EXPECT_TRUE(fs::exists(cache / "home.v4_other.json"));
    EXPECT_FALSE(fs::exists(*library::guest_library_path(library::kGuestMainId)));
    EXPECT_FALSE(fs::exists(*store::secure_dir() / "session.vault"));
    EXPECT_TRUE(fs::exists(*store::secure_dir() / "device_id.txt"));
}

// Only "not there" is ignored when the vault is deleted: when it cannot be deleted the
// command fails instead of answering a signed-out status for a computer still signed in.
TEST_F(SignIn, SignOutThatCannotDeleteTheVaultFails) {
    add_family();
    ASSERT_TRUE(login().ok());
    const fs::path vault = *store::secure_dir() / "session.vault";
    ASSERT_TRUE(fs::remove(vault));
    fs::create_directories(vault / "stuck");  // a non-empty folder cannot be removed
    auto out = run_command("auth_logout");
    ASSERT_FALSE(out.ok());
    EXPECT_NE(out.error().find("session.vault"), std::string::npos) << out.error();
}

}  // namespace
}  // namespace brivanta::account
