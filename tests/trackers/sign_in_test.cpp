// Starting a tracker sign-in, reading the tracker's code answer, and the pending sign-in that
// the page can ask for and cancel.
#include "trackers/sign_in.h"

#include <gtest/gtest.h>

#include "platform/folders.h"

#include "trackers/credentials.h"
#include "trackers/fixture.h"
#include "trackers/pending_login.h"

namespace brivanta::trackers {
namespace {

using testing::CloudRequest;
using testing::FakeReply;
using testing::run_command;

// A clock the tests move by hand.
LoginClock::time_point fake_now = LoginClock::time_point{} + std::chrono::hours(1000);
// Reads fake_now at the time of the call, so a test moves the login clock by adding to that
// variable. The variable is not put back between tests, so times are set relative to it and not as
// fixed points.
LoginClock::time_point read_fake_now() { return fake_now; }

// The clock and the pending sign-in live outside the fixture object and would carry over from one
// test to the next, so both are set up and taken down here.
class ClockedFlow : public testing::TrackerFlow {
protected:
    // The TrackerFlow constructor has finished by now, as a base is built first. Dropping the
    // pending sign-in gives each test an empty start, whatever ran before it.
    ClockedFlow() {
        set_login_clock(read_fake_now);
        cancel_pending_login();
    }
    // This body runs before the TrackerFlow destructor, so the hand-moved clock is gone before the
    // rest of the fixture is taken down.
    ~ClockedFlow() override {
        set_login_clock(nullptr);
        cancel_pending_login();
    }
};

TEST(LoginStartReply, IntervalsLifetimesAndPages) {
    // The time is handed in as an argument, so this test needs neither the fixture nor the fake
    // clock.
    const auto now = LoginClock::time_point{} + std::chrono::hours(5);
    struct Case {
        json extra;
        int64_t interval;
        int64_t lifetime;
        std::string url;
    };
    const std::string trakt_page(kTraktActivatePage);
    const std::string long_ok = "https://" + std::string(291, 'a');  // 299 bytes
    // Numbers out of range are moved to the nearest limit: interval 0 gives 1, 61 gives 60, a
    // lifetime of 10 gives 30 and 90000 gives 86400. Fractions are cut, so 2.9 gives 2, while a
    // negative or text interval gives the default 5. A negative expires_in lets expiresIn be read
    // instead. For the page, a blank value passes on to the next spelling, but a filled-in value
    // that is refused, such as the ftp one, ends the search with the default page, even with a
    // good verification_uri beside it.
    const Case cases[] = {
        {json::object(), 5, 600, trakt_page},
        {{{"interval", 0}}, 1, 600, trakt_page},
        {{{"interval", 61}}, 60, 600, trakt_page},
        {{{"interval", 2.9}}, 2, 600, trakt_page},
        {{{"interval", -3}}, 5, 600, trakt_page},
        {{{"interval", "7"}}, 5, 600, trakt_page},
        {{{"expires_in", 10}}, 5, 30, trakt_page},
        {{{"expires_in", 90000}}, 5, 86400, trakt_page},
        {{{"expires_in", -1}, {"expiresIn", 120}}, 5, 120, trakt_page},
        {{{"expires_in", 1e30}}, 5, 86400, trakt_page},
        {{{"verification_url", "http://trakt.tv/activate"}}, 5, 600, trakt_page},
        {{{"verification_url", "https://"}}, 5, 600, "https://"},
        {{{"verification_url", long_ok}}, 5, 600, long_ok},
        {{{"verification_url", long_ok + "a"}}, 5, 600, trakt_page},
        {{{"verification_url", "https://a b"}}, 5, 600, trakt_page},
        {{{"verification_url", "https://a\u00a0b"}}, 5, 600, trakt_page},
        {{{"verification_url", "  https://x.example/go  "}}, 5, 600, "https://x.example/go"},
        {{{"verification_url", "ftp://x"}, {"verification_uri", "https://good.example"}}, 5, 600, trakt_page},
        {{{"verification_url", "   "}, {"verificationUrl", "https://good.example"}}, 5, 600, "https://good.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra.dump());
        json body = {{"user_code", "AB-12"}, {"device_code", "dev"}};
        // The row's fields are laid over a body with valid codes, so only the interval, lifetime
        // or page can change the outcome.
        body.update(c.extra);
        auto login = read_login_start_reply("trakt", body, now);
        ASSERT_TRUE(login.ok()) << login.error();
        EXPECT_EQ(login->poll_interval.count(), c.interval);
        EXPECT_EQ(login->expires_at - now, std::chrono::seconds(c.lifetime));
        EXPECT_EQ(login->verification_url, c.url);
    }
}

TEST(LoginStartReply, CodesMustBePlainWords) {
    const auto now = LoginClock::time_point{};
    struct Case {
        std::string provider;
        json body;
        std::string result;  // the user code / device code, or the error
    };
    // Codes are trimmed and may hold "_" and "-", but not an inner space or "/". A blank user_code
    // falls through to userCode. Simkl has no separate device code, so PIN9 fills both places. The
    // user code error starts with the provider as passed in, the device code error with a
    // capitalised "Trakt".
    const Case cases[] = {
        {"trakt", {{"user_code", " AB_12 "}, {"device_code", "d-1"}}, "AB_12/d-1"},
        {"trakt", {{"user_code", "  "}, {"userCode", "XY"}, {"deviceCode", "dd"}}, "XY/dd"},
        {"trakt", {{"user_code", "A B"}, {"device_code", "d"}}, "trakt did not return a user code."},
        {"trakt", json::object(), "trakt did not return a user code."},
        {"trakt", json::array({1}), "trakt did not return a user code."},
        {"trakt", {{"user_code", "AB"}}, "Trakt did not return a device code."},
        {"trakt", {{"user_code", "AB"}, {"device_code", "x/y"}}, "Trakt did not return a device code."},
        {"simkl", {{"user_code", "PIN9"}}, "PIN9/PIN9"},
        {"simkl", {{"user_code", 12}}, "simkl did not return a user code."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.dump());
        auto login = read_login_start_reply(c.provider, c.body, now);
        // Folds both outcomes into one string, so a row that wrongly succeeds or fails shows the
        // codes or the error in the failure message.
        EXPECT_EQ(login ? login->user_code + "/" + login->device_code : login.error(), c.result);
    }
    // With no page in the answer, the default depends on the provider: Simkl gets its own PIN
    // page.
    auto simkl = read_login_start_reply("simkl", {{"user_code", "P"}}, now);
    EXPECT_EQ(simkl->verification_url, kSimklPinPage);
}

TEST_F(ClockedFlow, TraktStartAsksForACodeAndKeepsTheSignIn) {
    fake.on("POST", "/oauth/device/code", [](const CloudRequest&) {
        return FakeReply::raw(200, R"({"device_code":"secret-dev","user_code":"ABCD","verification_url":)"
                                   R"("https://trakt.tv/activate","expires_in":600,"interval":5})");
    });
    // The blanks and the capital are deliberate: the answer below names the provider as "trakt",
    // so the input is trimmed and lowercased first.
    auto started = run_command("metadata_connect_start", {{"provider", " Trakt "}});
    ASSERT_TRUE(started.ok()) << started.error();
    // Comparing the dumped text fixes the field order too, and shows that the device code is not
    // among the fields.
    EXPECT_EQ(started->dump(), R"({"provider":"trakt","userCode":"ABCD","verificationUrl":"https://trakt.tv/activate",)"
                               R"("intervalSecs":5,"expiresIn":600})");
    auto sent = fake.requests("POST", "/oauth/device/code");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json_body(), (json{{"client_id", "trakt-cid"}}));
    EXPECT_EQ(sent[0].header("trakt-api-key"), "trakt-cid");
    EXPECT_EQ(sent[0].header("trakt-api-version"), "2");
    EXPECT_FALSE(sent[0].has_header("Authorization"));

    // The page finds it again, without the device code, and the seconds left count down.
    fake_now += std::chrono::milliseconds(509300);  // 90.7 s left
    auto pending = run_command("metadata_connect_pending");
    ASSERT_TRUE(pending.ok());
    // Whole seconds are cut, not rounded: 90.7 s left is reported as 90.
    EXPECT_EQ((*pending)["expiresIn"], 90);
    EXPECT_EQ(pending->dump().find("secret-dev"), std::string::npos);
    fake_now += std::chrono::milliseconds(90200);  // 0.5 s left
    // Half a second left gives 0, yet the sign-in is still there: 0 does not mean expired.
    EXPECT_EQ((*run_command("metadata_connect_pending"))["expiresIn"], 0);
    // The three steps add up to 509.3 + 90.2 + 0.5 = 600 s, the full lifetime. The clock now
    // equals expires_at exactly, and that already counts as expired.
    fake_now += std::chrono::milliseconds(500);  // expired: dropped
    EXPECT_TRUE(run_command("metadata_connect_pending")->is_null());
    EXPECT_FALSE(pending_login_snapshot().has_value());
}

TEST_F(ClockedFlow, SimklStartSendsTheClientIdOnly) {
    fake.on("GET", "/oauth/pin", [](const CloudRequest&) {
        return FakeReply::raw(200, R"({"result":"OK","user_code":"9XK2","verification_url":"https://simkl.com/pin",)"
                                   R"("expires_in":900,"interval":5})");
    });
    auto started = run_command("metadata_connect_start", {{"provider", "simkl"}});
    ASSERT_TRUE(started.ok()) << started.error();
    EXPECT_EQ((*started)["userCode"], "9XK2");
    auto sent = fake.requests("GET", "/oauth/pin");
    ASSERT_EQ(sent.size(), 1u);
    // The test client id holds a space, which shows that the query value is percent-encoded while
    // the header below carries it as it is.
    EXPECT_EQ(sent[0].target, "/oauth/pin?client_id=simkl%20id");
    EXPECT_EQ(sent[0].header("simkl-api-key"), "simkl id");
    EXPECT_EQ(sent[0].target.find("secret"), std::string::npos);
    // The PIN is also stored as the device code, since Simkl's answer has no other code.
    EXPECT_EQ(pending_login_snapshot()->device_code, "9XK2");

    // Cancel empties it; a second cancel changes nothing.
    EXPECT_TRUE(run_command("metadata_connect_cancel")->is_null());
    EXPECT_TRUE(run_command("metadata_connect_pending")->is_null());
    EXPECT_TRUE(run_command("metadata_connect_cancel")->is_null());
}

TEST_F(ClockedFlow, StartFailuresLeaveThePendingSignInAlone) {
    PendingDeviceLogin earlier;
    earlier.provider = "trakt";
    earlier.user_code = "KEEP";
    earlier.expires_at = fake_now + std::chrono::seconds(100);
    earlier.login_id = next_login_id();
    // Stored directly, without a start command, so the rows below can tell this sign-in by its
    // "KEEP" code. Its 100 s do not run down, because the test leaves the clock alone.
    store_pending_login(earlier);

    struct Case {
        std::string provider;
        std::optional<FakeReply> reply;
        std::string error;
    };
    // A 200 answer that is not JSON gives the same error as a 500. Only a readable body gets as
    // far as the missing user code message.
    const Case cases[] = {
        {"plex", std::nullopt, "Unknown tracker."},
        {"trakt", FakeReply::raw(500, "{}"), "Trakt did not start device login."},
        {"trakt", FakeReply::raw(200, "<html>"), "Trakt did not start device login."},
        {"trakt", FakeReply::raw(200, R"({"device_code":"d"})"), "trakt did not return a user code."},
        {"simkl", FakeReply::raw(403, "{}"), "Simkl did not start PIN login."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        if (c.reply) {
            fake.script("POST", "/oauth/device/code", *c.reply);
            fake.script("GET", "/oauth/pin", *c.reply);
        }
        auto r = run_command("metadata_connect_start", {{"provider", c.provider}});
        EXPECT_EQ(r ? "ok" : r.error(), c.error);
        EXPECT_EQ(pending_login_snapshot()->user_code, "KEEP");
    }

    // Without app credentials, or signed out, nothing is asked.
    fake.clear_requests();
    {
        // The variable is missing only inside this block. It has to be back before the sign-out
        // check, or that start could fail for want of credentials instead.
        testing::ScopedEnv no_secret("BRIVANTA_TRAKT_CLIENT_SECRET", nullptr);
        EXPECT_EQ(run_command("metadata_connect_start", {{"provider", "trakt"}}).error(),
                  trakt_credentials_missing_text(platform::app_data_dir() / "trackers.json"));
    }
    ASSERT_TRUE(store::clear_stored_session().ok());
    EXPECT_EQ(run_command("metadata_connect_start", {{"provider", "trakt"}}).error(), "Not signed in");
    EXPECT_TRUE(fake.requests().empty());
}

// A sign-out and another sign-in while the tracker hands out the code: the code is not kept for
// the session that came in, which did not ask for it.
TEST_F(ClockedFlow, ASessionChangeWhileTheCodeComesKeepsNoSignIn) {
    // The handler runs while the start command is still waiting for its answer, so the session
    // changes after the request went out and before the code could be stored.
    fake.on("POST", "/oauth/device/code", [this](const CloudRequest&) {
        sign_in("p-other");
        return FakeReply::raw(200, R"({"device_code":"dev","user_code":"ABCD","interval":5})");
    });
    // The tracker's answer was good, so the error comes from the session check made after it
    // arrived.
    EXPECT_EQ(run_command("metadata_connect_start", {{"provider", "trakt"}}).error(),
              "Signed out or another profile was chosen meanwhile — nothing was saved");
    EXPECT_FALSE(pending_login_snapshot().has_value());
    EXPECT_TRUE(run_command("metadata_connect_pending")->is_null());
}

}  // namespace
}  // namespace brivanta::trackers
