// Polling a tracker sign-in: the replies of Trakt and Simkl, the pacing, and the connect.
#include "trackers/sign_in.h"

#include <gtest/gtest.h>

#include "fakes/fake_trakt_simkl.h"
#include "trackers/fixture.h"
#include "trackers/pending_login.h"

namespace brivanta::trackers {
namespace {

using testing::FakeReply;
using testing::run_command;

// The sign-in commands run here against fake trackers, on a clock that the tests move by hand. In
// the fixture, start() scripts the code replies and opens a sign-in, and poll() moves the clock on
// and returns the command's answer as text. The pending sign-in and the clock are global, so the
// fixture resets both around each of its tests. The classifier and the pending slot are also
// tested directly, without the commands. The last tests follow an approval through to the stored
// connection and the first library pull.
LoginClock::time_point poll_now = LoginClock::time_point{} + std::chrono::hours(2000);
// The variable is read at call time, so moving poll_now takes effect without installing the clock
// again. No test sets it back; the tests depend on differences between times, not on the starting
// value.
LoginClock::time_point read_poll_now() { return poll_now; }

TEST(SimklPinReply, Classification) {
    struct Case {
        long status;
        const char* body;
        TokenReply kind;
        std::string message;
    };
    // The result word outranks a token: KO with a token is still pending, and Denied with one is
    // denied. A token without a result word is enough to connect. The status counts too, as a 401
    // fails even with a token in its body.
    const Case cases[] = {
        {200, R"({"result":"KO"})", TokenReply::pending, ""},
        {200, R"({"result":"OK","access_token":"t"})", TokenReply::connected, ""},
        {200, R"({"access_token":"t"})", TokenReply::connected, ""},
        {200, R"({"result":"KO","access_token":"t"})", TokenReply::pending, ""},
        {200, R"({"result":"Denied","access_token":"t"})", TokenReply::denied, ""},
        {404, "null", TokenReply::pending, ""},
        {500, "{}", TokenReply::failed, "Simkl connection failed."},
        {401, R"({"access_token":"t"})", TokenReply::failed, "Simkl rejected the app credentials."},
    };
    for (const auto& c : cases) {
        auto got = classify_simkl_pin_reply(c.status, json::parse(c.body));
        EXPECT_EQ(got.kind, c.kind) << c.body;
        EXPECT_EQ(got.message, c.message) << c.body;
    }
}

TEST(PendingSlot, OnePollAtATimeAndNotTooOften) {
    auto now = LoginClock::time_point{} + std::chrono::hours(1);
    PendingDeviceLogin login;
    login.provider = "trakt";
    login.device_code = "dev";
    login.poll_interval = std::chrono::seconds(5);
    login.expires_at = now + std::chrono::seconds(600);
    // The id ties a poll to the sign-in it was started for; finish_device_poll and
    // forget_device_login are given it below.
    login.login_id = next_login_id();
    store_pending_login(login);

    EXPECT_EQ(begin_device_poll(now).kind, PollTicket::Kind::Go);
    EXPECT_EQ(begin_device_poll(now).kind, PollTicket::Kind::Wait);  // one in flight
    finish_device_poll(login.login_id, false, now);
    // The interval is 5 seconds, yet 4.6 seconds is already enough while 4.4 is not, so the gate
    // opens slightly early.
    EXPECT_EQ(begin_device_poll(now + std::chrono::milliseconds(4400)).kind, PollTicket::Kind::Wait);
    EXPECT_EQ(begin_device_poll(now + std::chrono::milliseconds(4600)).kind, PollTicket::Kind::Go);

    // An older poll that ends after a new sign-in replaced its own leaves the new one alone.
    PendingDeviceLogin next = login;
    next.login_id = next_login_id();
    store_pending_login(next);
    // The old id no longer matches the stored sign-in, so neither call may touch it: the interval
    // stays at 5 seconds and the slot stays filled.
    finish_device_poll(login.login_id, true, now);
    forget_device_login(login.login_id);
    ASSERT_TRUE(pending_login_snapshot());
    EXPECT_EQ(pending_login_snapshot()->poll_interval, std::chrono::seconds(5));
    // Exactly 600 seconds is the expiry itself, so the boundary counts as expired. This call also
    // empties the slot, which leaves nothing behind for later tests.
    EXPECT_EQ(begin_device_poll(now + std::chrono::seconds(600)).kind, PollTicket::Kind::Expired);
    EXPECT_FALSE(pending_login_snapshot());
}

class Poll : public testing::TrackerFlow {
protected:
    testing::FakeTraktSimkl trackers{fake};
    Poll() {
        // The slot outlives a fixture, so a sign-in left by an earlier test is dropped before this
        // one starts.
        set_login_clock(read_poll_now);
        cancel_pending_login();
    }
    ~Poll() override {
        // The hand-moved clock is taken out again so that tests run later in the same program do
        // not read poll_now.
        set_login_clock(nullptr);
        cancel_pending_login();
    }
    void start(const std::string& provider) {
        // Both code endpoints are scripted whichever provider is asked for. The replies carry no
        // expiry, so the lifetime is left to the code under test. The codes dev-1 and PIN7 come
        // back later in the token request and in the PIN path.
        trackers.peer.script("POST", "/trakt/oauth/device/code",
                             FakeReply::raw(200, R"({"device_code":"dev-1","user_code":"AB12","interval":5})"));
        trackers.peer.script("GET", "/simkl/oauth/pin", FakeReply::raw(200, R"({"user_code":"PIN7","interval":5})"));
        auto started = run_command("metadata_connect_start", {{"provider", provider}});
        // A fatal check in a helper leaves only the helper, so the calling test goes on even after
        // a failed start.
        ASSERT_TRUE(started.ok()) << started.error();
    }
    std::string poll() {
        // Sixty seconds is well past the 5 second interval, so pacing does not hold the request
        // back. Call the command directly where the clock must stand still.
        poll_now += std::chrono::seconds(60);
        auto r = run_command("metadata_connect_poll");
        // The prefix lets one string comparison tell a failed command from an answer whose status
        // is "error".
        return r ? r->dump() : "fails: " + r.error();
    }
};

TEST_F(Poll, NothingPending) {
    EXPECT_EQ(poll(), R"({"status":"idle","message":null,"items":[]})");
}

TEST_F(Poll, TraktRepliesDecideTheSignIn) {
    struct Case {
        FakeReply reply;
        std::string answer;
        bool still_pending;
    };
    const std::string waiting = R"({"status":"pending","message":"Waiting for approval…","items":[]})";
    // An empty 400 body counts as waiting, just like the named error. A token without a refresh
    // token fails the command and keeps the sign-in, while a blank access token ends it.
    const Case cases[] = {
        {FakeReply::raw(400, ""), waiting, true},
        {FakeReply::raw(400, R"({"error":"authorization_pending"})"), waiting, true},
        {FakeReply::raw(410, "{}"), R"({"status":"expired","message":"The code expired. Connect again.","items":[]})",
         false},
        {FakeReply::raw(418, "{}"), R"({"status":"error","message":"Authorization was denied.","items":[]})", false},
        {FakeReply::raw(404, "{}"), R"({"status":"error","message":"Trakt connection failed.","items":[]})", false},
        {FakeReply::raw(200, R"({"access_token":"at"})"), "fails: Trakt did not return a refresh token.", true},
        {FakeReply::raw(200, R"({"access_token":" "})"), R"({"status":"error","message":"Trakt connection failed.","items":[]})",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Each row opens a new sign-in, which replaces one that the row before may have left
        // pending.
        start("trakt");
        trackers.peer.script("POST", "/trakt/oauth/device/token", c.reply);
        EXPECT_EQ(poll(), c.answer);
        EXPECT_EQ(pending_login_snapshot().has_value(), c.still_pending);
    }
    auto sent = trackers.peer.requests("POST", "/trakt/oauth/device/token").back();
    EXPECT_EQ(sent.body, R"({"client_id":"trakt-cid","client_secret":"trakt-secret","code":"dev-1"})");
}

// A sign-in approved after the session moved on (another profile chosen, or another account
// signed in while the poll was under way) saves nothing for the new session.
TEST_F(Poll, AnApprovalAfterTheSessionMovedOnSavesNoConnectionForTheNewOne) {
    start("trakt");
    sign_in("p-other");  // the stored session now serves another profile
    trackers.peer.script("POST", "/trakt/oauth/device/token",
                         FakeReply::raw(200, R"({"access_token":"at","refresh_token":"rt"})"));
    // Clearing here means the loop below looks at the requests of the poll alone, not at those of
    // signing in.
    fake.clear_requests();
    EXPECT_EQ(poll(), R"({"status":"error","message":"Signed out or another profile was chosen meanwhile — nothing was saved","items":[]})");
    EXPECT_FALSE(pending_login_snapshot().has_value());
    for (const auto& r : fake.requests()) EXPECT_EQ(r.path.find("/metadatas"), std::string::npos) << r.method << " " << r.path;
}

// A sign-in that another session came in over (the session dropped, another profile or account
// signed in without a sign-out) is neither offered to the new session nor sent to the tracker.
TEST_F(Poll, ASignInOfAnEarlierSessionIsNotOfferedOrPolled) {
    start("trakt");
    // The sign-in is shown to be on offer first, so the null further down can be put down to the
    // change of session.
    ASSERT_TRUE(run_command("metadata_connect_pending")->is_object());
    sign_in("p-other");
    EXPECT_TRUE(run_command("metadata_connect_pending")->is_null());
    EXPECT_FALSE(pending_login_snapshot().has_value());

    start("trakt");
    sign_in("p-main");
    EXPECT_EQ(poll(), R"({"status":"error","message":"Signed out or another profile was chosen meanwhile — nothing was saved","items":[]})");
    // No token request was made, so the refusal came before the tracker was asked.
    EXPECT_EQ(trackers.peer.count("POST", "/trakt/oauth/device/token"), 0u);
    EXPECT_FALSE(pending_login_snapshot().has_value());

    // Approved while the poll was out, after the profile changed: still nothing saved.
    sign_in("p-other");
    start("trakt");
    // The profile changes inside the token request. The session still matches when the request
    // goes out, so it takes a check after the reply to keep the tokens from being saved.
    trackers.peer.on("POST", "/trakt/oauth/device/token", [this](const testing::CloudRequest&) {
        sign_in("p-main");
        return FakeReply::raw(200, R"({"access_token":"at","refresh_token":"rt"})");
    });
    fake.clear_requests();
    EXPECT_EQ(poll(), R"({"status":"error","message":"Signed out or another profile was chosen meanwhile — nothing was saved","items":[]})");
    for (const auto& r : fake.requests()) EXPECT_EQ(r.path.find("/metadatas"), std::string::npos) << r.method << " " << r.path;
}

TEST_F(Poll, PacingAndSlowDowns) {
    start("trakt");
    trackers.peer.script("POST", "/trakt/oauth/device/token", FakeReply::raw(429, "{}"), 2);
    EXPECT_NE(poll().find("pending"), std::string::npos);
    EXPECT_NE(poll().find("pending"), std::string::npos);
    // Two slow-down replies took the interval from 5 to 15 seconds, still below the 60 that poll()
    // adds.
    EXPECT_EQ((*run_command("metadata_connect_pending"))["intervalSecs"], 15);

    // A poll right after the last one answers from memory.
    size_t asked = trackers.peer.count("POST", "/trakt/oauth/device/token");
    // The command is called directly because poll() would move the clock and let a request
    // through.
    auto again = run_command("metadata_connect_poll");
    EXPECT_EQ((*again)["status"], "pending");
    EXPECT_EQ(trackers.peer.count("POST", "/trakt/oauth/device/token"), asked);

    // Past the expiry: "expired", without asking.
    poll_now += std::chrono::hours(1);
    // An hour is longer than the sign-in lives, and the unchanged request count shows the expiry
    // was decided locally.
    EXPECT_EQ((*run_command("metadata_connect_poll"))["status"], "expired");
    EXPECT_EQ(trackers.peer.count("POST", "/trakt/oauth/device/token"), asked);
}

TEST_F(Poll, SimklConnectsAndMerges) {
    start("simkl");
    trackers.peer.script("GET", "/simkl/oauth/pin/PIN7", FakeReply::raw(200, R"({"result":"KO"})"));
    EXPECT_NE(poll().find("pending"), std::string::npos);
    trackers.peer.script("GET", "/simkl/oauth/pin/PIN7",
                         FakeReply::raw(200, R"({"result":"OK","access_token":" simkl-new "})"));
    poll_now += std::chrono::seconds(60);
    auto r = run_command("metadata_connect_poll");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ((*r)["status"], "connected");
    EXPECT_EQ((*r)["message"], "Connected. Library merged.");
    ASSERT_EQ((*r)["items"].size(), 1u);
    EXPECT_EQ((*r)["items"][0]["name"], "simkl");
    EXPECT_EQ((*r)["items"][0]["isActive"], true);
    // The token arrived with spaces around it and is stored trimmed.
    EXPECT_EQ(trackers.rows()[0]["api_key"], "simkl-new");
    EXPECT_FALSE(pending_login_snapshot());

    auto polls = trackers.peer.requests("GET", "/simkl/oauth/pin/{}");
    // The client id contains a space, so this also checks that it is percent-encoded in the query.
    EXPECT_EQ(polls.back().target, "/simkl/oauth/pin/PIN7?client_id=simkl%20id");
    EXPECT_EQ(polls.back().target.find("secret"), std::string::npos);
    EXPECT_EQ(trackers.peer.count("GET", "/simkl/sync/activities"), 1u);  // the first pull ran
}

TEST_F(Poll, TraktConnectWhoseFirstPullFails) {
    start("trakt");
    // Tokens the fake Trakt never issued: saved, but the first pull is refused.
    trackers.peer.script("POST", "/trakt/oauth/device/token",
                         FakeReply::raw(200, R"({"access_token":"x-at","refresh_token":"x-rt"})"));
    poll_now += std::chrono::seconds(60);
    auto r = run_command("metadata_connect_poll");
    ASSERT_TRUE(r.ok()) << r.error();
    // The connection is saved before the pull, so a refused pull changes the message but not the
    // status, and the tokens stay stored.
    EXPECT_EQ((*r)["status"], "connected");
    EXPECT_EQ((*r)["message"], "Connected. Library sync did not finish. Disable and enable the tracker to try again.");
    EXPECT_EQ(trackers.rows()[0]["refresh_token"], "x-rt");

    // Simkl refusals end the sign-in.
    start("simkl");
    trackers.peer.script("GET", "/simkl/oauth/pin/PIN7", FakeReply::raw(500, "{}"));
    EXPECT_EQ(poll(), R"({"status":"error","message":"Simkl connection failed.","items":[]})");
    EXPECT_FALSE(pending_login_snapshot());
}

}  // namespace
}  // namespace brivanta::trackers
