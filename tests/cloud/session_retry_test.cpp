// Renewal and the one-retry rule against the fake cloud service.
#include "cloud/session.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "account/account.h"
#include "store/vault.h"
#include "core/files.h"
#include "fakes/fake_cloud.h"
#include "platform/folders.h"
#include "support/test_support.h"

namespace brivanta::cloud {
namespace {

namespace fs = std::filesystem;
using testing::FakeCloud;
using testing::FakeReply;
using testing::FakeTokens;

// Gives each case a fresh home folder, a fake cloud with one account and a client that talks to
// it. The members are built in the order written, and that order matters: the folder has to exist
// before the vault path is worked out, and the fake has to run before the client is made, because
// the client takes its addresses from it.
class Renewal : public ::testing::Test {
protected:
    testing::TempHome home;
    testing::ScopedEnv keyfile{"BRIVANTA_PROTECT_KEYFILE_ONLY", "1"};
    FakeCloud fake;
    std::shared_ptr<CloudClient> client = make_cloud_client().value();
    FakeTokens tokens = fake.add_account("ann@example.com", "pw", "Ann");
    fs::path vault = platform::app_data_dir() / "secure" / "session.vault";
    fs::path legacy = platform::app_data_dir() / "secure" / "session.json";

    // An absent token and an empty one are separate inputs here, and cases use both. The function
    // returns void because the ASSERT macros need that, and a failed one leaves this helper only,
    // not the test that called it.
    void store(std::optional<std::string> access, std::optional<std::string> refresh) {
        store::StoredSession s;
        s.email = "ann@example.com";
        s.display_name = "Ann";
        s.access_token = std::move(access);
        s.refresh_token = std::move(refresh);
        ASSERT_TRUE(store::save_session(s).ok());
    }
    // Reads the vault afresh on each call, so it shows what was really saved.
    store::StoredSession stored() { return store::load_session().value(); }

    // One wrapped request: the account's profile list.
    Result<std::vector<account::AccountProfile>> list_profiles() {
        // The request has to use the token it is handed. The function may be called a second time,
        // and then with a different token.
        return with_session_retry(*client, [&](const std::string& token) { return account::fetch_profiles(*client, token); });
    }
    // `callers` threads list the profiles at once, every one of them with the stored token
    // before any renews it; each one's outcome, "ok" or its error text.
    std::vector<std::string> callers_meeting_one_refusal(int callers) {
        // Holds every thread until all have made their first call with the old token. Without it,
        // a quick thread could renew before a slow one had read the session, and the callers would
        // not meet the same refusal.
        std::latch all_read_the_old_token(callers);
        // Sized in advance so that each thread writes its own element. No lock is needed, and the
        // vector never moves its contents.
        std::vector<std::string> results(static_cast<size_t>(callers));
        std::vector<std::thread> threads;
        for (int i = 0; i < callers; ++i) {
            // The index is copied because the loop goes on changing it. The rest is taken by
            // reference and outlives the threads, which are joined below.
            threads.emplace_back([&, i] {
                bool first = true;
                auto r = with_session_retry(*client, [&](const std::string& token) {
                    // A latch counts down once only, so a thread must not arrive again on its
                    // retry.
                    if (first) {
                        first = false;
                        all_read_the_old_token.arrive_and_wait();
                    }
                    return account::fetch_profiles(*client, token);
                });
                results[static_cast<size_t>(i)] = r.ok() ? "ok" : r.error();
            });
        }
        for (auto& t : threads) t.join();
        return results;
    }
    // Counts the refresh requests that were sent, whether or not they succeeded.
    size_t renewals() const { return fake.count("POST", "/api/v2/refresh"); }
    size_t listings() const { return fake.count("GET", "/api/v2/account/profiles"); }
};

TEST_F(Renewal, ASuccessfulRequestIsMadeOnce) {
    store(tokens.access_token, tokens.refresh_token);
    auto r = list_profiles();
    ASSERT_TRUE(r.ok()) << r.error();
    // The whole log is counted, so a check of the token before the request would show up here too.
    EXPECT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(stored().access_token, tokens.access_token);
}

TEST_F(Renewal, ARefusedTokenIsRenewedOnceAndTheRequestRetriedOnce) {
    store(tokens.access_token, tokens.refresh_token);
    // The token is withdrawn at the service only. The vault still holds it, so the first attempt
    // is made with it and refused.
    fake.revoke_access(tokens.access_token);
    auto r = list_profiles();
    ASSERT_TRUE(r.ok()) << r.error();

    auto refresh = fake.requests("POST", "/api/v2/refresh");
    ASSERT_EQ(refresh.size(), 1u);
    // The refresh token in the body is the sole credential of a renewal. The access token, which
    // was just refused, is not sent along.
    EXPECT_FALSE(refresh[0].has_header("Authorization"));
    EXPECT_FALSE(refresh[0].has_header("Version"));
    EXPECT_EQ(refresh[0].header("Content-Type"), "application/json");
    EXPECT_EQ(refresh[0].body, R"({"refresh_token":")" + tokens.refresh_token + R"("})");

    auto attempts = fake.requests("GET", "/api/v2/account/profiles");
    ASSERT_EQ(attempts.size(), 2u);
    store::StoredSession s = stored();
    ASSERT_TRUE(s.access_token && fake.is_valid_access(*s.access_token));
    // The retry carries the very token now in the vault, so the token that was saved and the one
    // in use are the same.
    EXPECT_EQ(attempts[1].header("Authorization"), "Bearer " + *s.access_token);
    EXPECT_NE(s.refresh_token, tokens.refresh_token);  // the fake hands out a new one
    EXPECT_TRUE(s.expires_at.has_value());
    // A renewal replaces the tokens and their expiry and leaves the account's other details alone.
    EXPECT_EQ(s.email, std::optional<std::string>("ann@example.com"));
}

TEST_F(Renewal, TheSecondAttemptIsFinal) {
    store(tokens.access_token, tokens.refresh_token);
    // Both attempts are refused by script, even though the renewal between them succeeds. The
    // second refusal has to reach the caller as it is, with no further renewal.
    fake.script("GET", "/api/v2/account/profiles", FakeReply::refused(401, "Token expired"), 2);
    auto r = list_profiles();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), R"(HTTP 401 Unauthorized: {"message":"Token expired","success":false})");
    EXPECT_EQ(renewals(), 1u);
    EXPECT_EQ(listings(), 2u);
}

TEST_F(Renewal, OtherFailuresAreReturnedWithoutRenewal) {
    store(tokens.access_token, tokens.refresh_token);
    // One scripted failure is enough: a mistaken retry would meet the normal handler and succeed,
    // and the error check would then fail.
    fake.script("GET", "/api/v2/account/profiles", FakeReply::raw(500, "boom"));
    auto r = list_profiles();
    EXPECT_EQ(r.error(), "HTTP 500 Internal Server Error: boom");
    EXPECT_EQ(renewals(), 0u);
    EXPECT_EQ(listings(), 1u);
}

// A server fault is never a refusal of the token, whatever words its body holds: with no
// refresh token stored a renewal would sign the user out.
TEST_F(Renewal, AServerFaultWithRefusalWordsNeitherRenewsNorSignsOut) {
    // The bodies hold a password refusal, the digits 401 inside a longer number, and a full
    // envelope that refuses the token. Under status 500 none of them counts.
    for (const char* body : {"invalid password", "error 4015", R"({"success":false,"message":"invalid token"})"}) {
        store(tokens.access_token, std::nullopt);
        fake.script("GET", "/api/v2/account/profiles", FakeReply::raw(500, body));
        auto r = list_profiles();
        EXPECT_EQ(r.error(), std::string("HTTP 500 Internal Server Error: ") + body);
        EXPECT_TRUE(fs::exists(vault)) << body;
        EXPECT_EQ(stored().access_token, tokens.access_token) << body;
    }
    EXPECT_EQ(renewals(), 0u);
}

// An envelope that refuses the token renews; one that refuses something else does not.
TEST_F(Renewal, AnEnvelopeRefusalRenewsOnlyWhenItRefusesTheToken) {
    store(tokens.access_token, tokens.refresh_token);
    fake.script("GET", "/api/v2/account/profiles", FakeReply::raw(200, R"({"success":false,"message":"Invalid password"})"));
    EXPECT_EQ(list_profiles().error(), "Invalid password");
    EXPECT_EQ(renewals(), 0u);
    fake.script("GET", "/api/v2/account/profiles", FakeReply::raw(200, R"({"success":false,"message":"Token expired"})"));
    // The scripted refusal is used up by the first attempt, so the retry gets the real profile
    // list.
    EXPECT_TRUE(list_profiles().ok());
    EXPECT_EQ(renewals(), 1u);
}

TEST_F(Renewal, NoRefreshTokenDeletesTheSession) {
    // An empty refresh token counts as none. There is nothing to renew with, so the refused
    // session is removed without a request to the service.
    store(tokens.access_token, "");
    // The second session file is put in place to show that both files go. If one stayed behind,
    // the sign-out would be incomplete.
    ASSERT_TRUE(write_file_atomic(legacy, "{}").ok());
    fake.revoke_access(tokens.access_token);
    auto r = list_profiles();
    EXPECT_EQ(r.error(), "Session invalid — sign in again");
    EXPECT_FALSE(fs::exists(vault));
    EXPECT_FALSE(fs::exists(legacy));
    EXPECT_EQ(renewals(), 0u);
}

// A renewal the service refused deletes the session and says so; one that did not happen
// (no answer, a server fault, an unreadable reply) keeps the session and says it could not
// renew now, with the cause.
TEST_F(Renewal, OnlyAnAuthoritativeRefusalOfTheRenewalDeletesTheVault) {
    struct Case {
        const char* what;
        FakeReply reply;
        std::string cause;  // inside the text after its prefix; "~" = contains
        bool deleted;
    };
    // The body breaks off after 10 bytes, so the client sees a transfer that ended early and not a
    // reply.
    FakeReply cut = FakeReply::ok({{"access_token", "a"}});
    cut.cut_after = 10;
    // A 400, a 401 and an envelope with success false are judgements on the refresh token and end
    // the session. A 429 is also a 4xx but says nothing about the token, so the session stays, as
    // it does for a success without data. The first body holds a refresh token too, which must be
    // masked in the text shown.
    const Case cases[] = {
        {"400", FakeReply::raw(400, R"({"success":false,"refresh_token":"rt-secret"})"),
         R"(HTTP 400 Bad Request: {"success":false,"refresh_token":"•••"})", true},
        {"401", FakeReply::refused(401, "Invalid refresh token"),
         R"(HTTP 401 Unauthorized: {"message":"Invalid refresh token","success":false})", true},
        {"success false", FakeReply::refused(200, "Refresh token revoked"), "Refresh token revoked", true},
        {"no data", FakeReply::ok_without_data(), "Cloud response missing data", false},
        {"5xx", FakeReply::raw(503, "down"), "HTTP 503 Service Unavailable: down", false},
        {"rate limit", FakeReply::raw(429, "slow down"), "HTTP 429 Too Many Requests: slow down", false},
        {"garbage", FakeReply::raw(200, "<html>"), "~Bad envelope: ", false},
        {"truncated", cut, "Transferred a partial file", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A failed renewal is remembered for its refresh token, so a shared one would bring the
        // cause of an earlier case into the next.
        FakeTokens t = fake.issue_tokens("ann@example.com");  // a refresh token of its own per case
        store(t.access_token, t.refresh_token);
        fake.revoke_access(t.access_token);
        // The log is emptied so that the counts at the end of the loop belong to this case alone.
        fake.clear_requests();
        fake.script("POST", "/api/v2/refresh", c.reply);
        auto r = list_profiles();
        ASSERT_FALSE(r.ok());
        const std::string prefix = c.deleted ? "Session expired — sign in again (" : "Could not renew the session now — ";
        // Only the text for a deleted session puts the cause in brackets, so one closing character
        // has to come off there and none in the other form.
        const size_t closing = c.deleted ? 1 : 0;
        ASSERT_EQ(r.error().rfind(prefix, 0), 0u) << r.error();
        std::string cause = r.error().substr(prefix.size(), r.error().size() - prefix.size() - closing);
        if (c.deleted) {
            EXPECT_EQ(r.error().back(), ')');
        }
        if (c.cause[0] == '~')
            EXPECT_NE(cause.find(c.cause.substr(1)), std::string::npos) << cause;
        else
            EXPECT_EQ(cause, c.cause);
        // The vault has to be gone exactly when the service refused the renewal. In the other
        // cases the old refresh token must still be there for a later try.
        EXPECT_EQ(fs::exists(vault), !c.deleted);
        if (!c.deleted) {
            EXPECT_EQ(stored().refresh_token, t.refresh_token);
        }
        // With no new token there is nothing to retry with, so the request is not sent a second
        // time.
        EXPECT_EQ(listings(), 1u);
        EXPECT_EQ(renewals(), 1u);
    }
}

// A renewal that failed without a refusal is not sent again for the same refresh token
// within a minute: the wrapped calls meanwhile are told the same cause. A new session (another
// refresh token) renews at once.
TEST_F(Renewal, AFailedRenewalIsNotSentAgainWithinAMinute) {
    store(tokens.access_token, tokens.refresh_token);
    fake.revoke_access(tokens.access_token);
    // The failure is scripted once. A second renewal would meet the normal handler and succeed, so
    // getting the same text again shows that none was sent.
    fake.script("POST", "/api/v2/refresh", FakeReply::raw(503, "down"));
    const std::string text = "Could not renew the session now — HTTP 503 Service Unavailable: down";
    EXPECT_EQ(list_profiles().error(), text);
    EXPECT_EQ(list_profiles().error(), text);
    // A direct renewal is held back in the same way as one started by a wrapped call.
    EXPECT_EQ(refresh_session(*client).error(), text);
    EXPECT_EQ(renewals(), 1u);
    EXPECT_EQ(listings(), 2u);  // each wrapped call still makes its own first attempt
    EXPECT_EQ(stored().refresh_token, tokens.refresh_token);

    FakeTokens next = fake.issue_tokens("ann@example.com");
    store(next.access_token, next.refresh_token);
    fake.revoke_access(next.access_token);
    auto r = list_profiles();
    ASSERT_TRUE(r.ok()) << r.error();
    // The total is the one that failed and the one for the new session.
    EXPECT_EQ(renewals(), 2u);
}

// Callers meeting one refusal while the service is down share one renewal attempt.
TEST_F(Renewal, CallersMeetingOneRefusalWhileTheServiceIsDownSendOneRenewal) {
    store(tokens.access_token, tokens.refresh_token);
    fake.revoke_access(tokens.access_token);
    // More failures are scripted than there are callers, so surplus renewals would fail with the
    // same text and be told apart by the count alone.
    fake.script("POST", "/api/v2/refresh", FakeReply::raw(502, "gateway"), 8);
    constexpr int kCallers = 4;
    std::vector<std::string> results = callers_meeting_one_refusal(kCallers);
    for (const auto& r : results) EXPECT_EQ(r, "Could not renew the session now — HTTP 502 Bad Gateway: gateway");
    EXPECT_EQ(renewals(), 1u);
    EXPECT_TRUE(fs::exists(vault));
}

TEST_F(Renewal, AFailedReReadOfTheVaultFailsTheCallAndDeletesNothing) {
    store(tokens.access_token, tokens.refresh_token);
    fake.revoke_access(tokens.access_token);
    auto r = with_session_retry(*client, [&](const std::string& token) {
        auto profiles = account::fetch_profiles(*client, token);
        // The vault is spoilt after the first attempt has read it and before the refusal is dealt
        // with, so it is the second read that fails.
        EXPECT_TRUE(write_file_atomic(vault, "XXXX-not-a-vault").ok());
        return profiles;
    });
    // The caller gets the fault of the vault, not the 401 that came before it. Since the session
    // could not be read, nothing is known about it, and so it is neither renewed nor deleted.
    EXPECT_EQ(r.error(), "Invalid session.vault magic (expected BRV1)");
    EXPECT_TRUE(fs::exists(vault));
    EXPECT_EQ(renewals(), 0u);
}

TEST_F(Renewal, APeersAuthorisationFailureNeverRenewsNorSignsOut) {
    store(tokens.access_token, std::nullopt);  // with no refresh token a renewal would sign out
    auto r = with_session_retry(*client, [&](const std::string& token) -> Result<int> {
        auto profiles = account::fetch_profiles(*client, token);  // the cloud answers fine
        if (!profiles) return fail(profiles.error());
        // The text holds both a 401 and the words "invalid token", but the cloud code did not make
        // it. Judging by words alone would sign the user out over another service's fault.
        return fail("Trakt request failed (HTTP 401 Unauthorized): invalid token");
    });
    EXPECT_EQ(r.error(), "Trakt request failed (HTTP 401 Unauthorized): invalid token");
    EXPECT_TRUE(fs::exists(vault));
    EXPECT_EQ(stored().access_token, tokens.access_token);
    EXPECT_EQ(renewals(), 0u);
}

TEST_F(Renewal, NotSignedInSendsNothing) {
    auto r = list_profiles();
    EXPECT_EQ(r.error(), "Not signed in");
    EXPECT_TRUE(fake.requests().empty());
    // Asking for a session that is not there must not create a vault.
    EXPECT_FALSE(fs::exists(vault));
}

TEST_F(Renewal, ATokenRenewedByAnotherCallerIsUsedWithoutRenewingAgain) {
    store(tokens.access_token, tokens.refresh_token);
    fake.revoke_access(tokens.access_token);
    FakeTokens other = fake.issue_tokens("ann@example.com");
    // The flag lives inside the function object, which is why it is `mutable`: the new session is
    // stored after the first attempt and not again after the retry.
    auto r = with_session_retry(*client, [&, first = true](const std::string& token) mutable {
        auto profiles = account::fetch_profiles(*client, token);
        if (first) {
            first = false;
            store(other.access_token, other.refresh_token);  // another command renewed meanwhile
        }
        return profiles;
    });
    ASSERT_TRUE(r.ok()) << r.error();
    // After a refusal the vault is read again. It now holds a token other than the refused one, so
    // that token is used and the refresh token is left unspent.
    EXPECT_EQ(renewals(), 0u);
    EXPECT_EQ(fake.requests("GET", "/api/v2/account/profiles").back().header("Authorization"),
              "Bearer " + other.access_token);
}

TEST_F(Renewal, EightCallersMeetingOneRefusalShareOneRenewal) {
    store(tokens.access_token, tokens.refresh_token);
    fake.revoke_access(tokens.access_token);
    constexpr int kCallers = 8;
    std::vector<std::string> results = callers_meeting_one_refusal(kCallers);
    for (const auto& r : results) EXPECT_EQ(r, "ok");
    // One caller renews, and the others go on with the token it stored. Separate renewals would
    // each send the same refresh token, although the service hands out a new one each time.
    EXPECT_EQ(renewals(), 1u);
    // Each caller makes its refused first attempt and one retry, so 8 callers send 16 listings.
    EXPECT_EQ(listings(), 2u * kCallers);
}

TEST_F(Renewal, AnEmptyRefreshTokenInTheReplyRemovesTheStoredOne) {
    store(tokens.access_token, tokens.refresh_token);
    fake.revoke_access(tokens.access_token);
    FakeTokens next = fake.issue_tokens("ann@example.com");
    // The empty string in the reply is an instruction to drop the stored refresh token, not a
    // value to save.
    fake.script("POST", "/api/v2/refresh", FakeReply::ok({{"access_token", next.access_token}, {"refresh_token", ""}}));
    ASSERT_TRUE(list_profiles().ok());
    EXPECT_EQ(stored().refresh_token, std::nullopt);

    // With the refresh token gone, the next refusal cannot be answered by a renewal and ends the
    // session.
    fake.revoke_access(next.access_token);
    EXPECT_EQ(list_profiles().error(), "Session invalid — sign in again");
    EXPECT_FALSE(fs::exists(vault));
}

TEST_F(Renewal, ASignOutDuringTheRenewalIsNotUndone) {
    store(tokens.access_token, tokens.refresh_token);
    fake.revoke_access(tokens.access_token);
    FakeTokens next = fake.issue_tokens("ann@example.com");
    // The handler runs while the renewal waits for its answer, so the sign-out falls between
    // reading the old session and saving the new tokens.
    fake.on("POST", "/api/v2/refresh", [&](const testing::CloudRequest&) {
        EXPECT_TRUE(store::clear_stored_session().ok());  // another command signs out meanwhile
        return FakeReply::ok({{"access_token", next.access_token}, {"refresh_token", next.refresh_token}});
    });
    // The new tokens are valid, but saving them would sign the user in again against their wish.
    // The reply is dropped and the vault stays absent.
    EXPECT_EQ(list_profiles().error(), "Not signed in");
    EXPECT_FALSE(fs::exists(vault));
}

// The retry belongs to the account whose token was refused: when another account signed in
// while the first attempt or the renewal ran, the request is not sent again with that
// account's token, and its session is left as it is.
TEST_F(Renewal, ARefusedRequestIsNotRetriedInAnAccountThatSignedInMeanwhile) {
    fake.add_account("bob@example.com", "pw", "Bob");
    // The other account can come in at two moments, before the vault is read again and while the
    // renewal is under way. Each moment needs its own check of who is signed in.
    for (bool during_renewal : {false, true}) {
        SCOPED_TRACE(during_renewal ? "during the renewal" : "during the first attempt");
        FakeTokens ann = fake.issue_tokens("ann@example.com");
        store(ann.access_token, ann.refresh_token);
        fake.revoke_access(ann.access_token);
        FakeTokens bob = fake.issue_tokens("bob@example.com");
        auto sign_in_bob = [&] {
            store::StoredSession s;
            s.email = "bob@example.com";
            s.access_token = bob.access_token;
            s.refresh_token = bob.refresh_token;
            EXPECT_TRUE(store::save_session(s).ok());
        };
        if (during_renewal) {
            FakeTokens next = fake.issue_tokens("ann@example.com");
            // `next` is copied because it belongs to this block, which ends before the handler is
            // called. What is taken by reference lives until the end of the loop body.
            fake.on("POST", "/api/v2/refresh", [&, next](const testing::CloudRequest&) {
                sign_in_bob();
                return FakeReply::ok({{"access_token", next.access_token}, {"refresh_token", next.refresh_token}});
            });
        }
        fake.clear_requests();
        auto r = with_session_retry(*client, [&, first = true](const std::string& token) mutable {
            auto profiles = account::fetch_profiles(*client, token);
            // Signs Bob in after Ann's token was refused, so the next look at the vault finds a
            // usable token that belongs to someone else.
            if (first && !during_renewal) sign_in_bob();
            first = false;
            return profiles;
        });
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), kSessionMovedOn);
        // Looks at every listing that was sent, since a retry with Bob's token could return his
        // profiles to a request made for Ann.
        for (const auto& attempt : fake.requests("GET", "/api/v2/account/profiles"))
            EXPECT_NE(attempt.header("Authorization"), "Bearer " + bob.access_token);
        EXPECT_EQ(stored().email, std::optional<std::string>("bob@example.com"));
        // Ann's refusal or her renewed tokens must not overwrite or remove the session that Bob
        // has just stored.
        EXPECT_EQ(stored().access_token, bob.access_token);
    }
}

TEST_F(Renewal, RefreshSessionWithoutARefreshToken) {
    // Without a refresh token a direct renewal hands back the stored access token unchanged and
    // asks nobody.
    store("a-only", std::nullopt);
    EXPECT_EQ(refresh_session(*client).value(), "a-only");
    store(std::nullopt, "");
    EXPECT_EQ(refresh_session(*client).error(), "Session invalid — sign in again");
    // With neither token the call fails with the same text as a wrapped request, but it does not
    // delete the vault.
    EXPECT_TRUE(fs::exists(vault));
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(Renewal, StoredTokenLookups) {
    // Having no session is a successful answer without a value. It is `require_access_token` that
    // turns this into an error.
    EXPECT_EQ(session_access_token().value(), std::nullopt);
    // An empty access token counts as none, even beside a refresh token.
    store("", "r");
    EXPECT_EQ(session_access_token().value(), std::nullopt);
    EXPECT_EQ(require_access_token().error(), "Not signed in");
    // Blanks around a token are kept, as the token has to go back to the service exactly as it was
    // issued.
    store("  spaced  ", std::nullopt);
    EXPECT_EQ(session_access_token().value(), std::optional<std::string>("  spaced  "));
    EXPECT_EQ(require_access_token().value(), "  spaced  ");
    // An unreadable vault is reported as its own fault by both lookups, so it cannot pass for
    // being signed out.
    ASSERT_TRUE(write_file_atomic(vault, "nope").ok());
    EXPECT_EQ(session_access_token().error(), "Invalid session.vault magic (expected BRV1)");
    EXPECT_EQ(require_access_token().error(), "Invalid session.vault magic (expected BRV1)");
}

}  // namespace
}  // namespace brivanta::cloud
