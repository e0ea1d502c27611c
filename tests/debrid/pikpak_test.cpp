/*
 * Exercises the pikpak provider from credential to link against scripted replies. A run turns the
 * credential into tokens, creates an offline task, polls it, reads the file's record and then its
 * links, and trashes the file if the job is not kept; a folder is listed before its links are
 * read. A renewed refresh token is noted in a memory keyed by the credential it replaces, and is
 * saved to the account when the job has a row id. That memory lives outside the fixture, so the
 * tests that run a whole download use credentials of their own.
 */
#include <gtest/gtest.h>

#include <regex>

#include "cloud/endpoints.h"
#include "debrid/dispatch.h"
#include "debrid/pikpak.h"
#include "debrid/pikpak_auth.h"
#include "debrid_fixture.h"

namespace brivanta::debrid {
namespace {

using testing::FakeReply;
using testing::ScopedEnv;

json tokens(const std::string& access, const std::string& refresh) {
    return {{"access_token", access}, {"refresh_token", refresh}, {"sub", "u1"}};
}

class PikPak : public testing::DebridTest {
protected:
    PikPak() { defaults(); }
    // The two ways to sign in answer with different refresh tokens, so a test can tell which one
    // ran: refresh-new-1 comes from a renewal, refresh-mail-1 from mail and password. The creation
    // reply already has a file id and the task is complete at the first poll, so an unchanged run
    // has nothing to wait for.
    void defaults() {
        fake.reply("POST", "/v1/auth/token", ok(tokens("acc-token-1234", "refresh-new-1")));
        fake.reply("POST", "/v1/auth/signin", ok(tokens("acc-token-1234", "refresh-mail-1")));
        fake.reply("POST", "/drive/v1/files", ok({{"task", {{"id", "task1"}, {"file_id", "f1"}}}}));
        fake.reply("GET", "/drive/v1/tasks/task1", ok({{"phase", "PHASE_TYPE_COMPLETE"}}));
        drive_file(ok({{"kind", "drive#file"}, {"name", "movie.mkv"}, {"size", "7"}}),
                   ok({{"medias", {{{"link", {{"url", "https://pp/link"}}}}}}}));
        fake.reply("POST", "/drive/v1/files:batchTrash", ok(json::object()));
    }
    // GET /drive/v1/files/{id}: its record, or with "?usage=CACHE" its links.
    void drive_file(FakeReply record, FakeReply links) {
        // The {} stands for one path segment, so this route answers for whatever id is asked. The
        // replies are captured by value because the handler runs after this call has returned.
        fake.cloud.on("GET", "/drive/v1/files/{}", [record, links](const testing::CloudRequest& q) {
            return q.query.count("usage") ? links : record;
        });
    }
    Result<DebridResolveResult> run(const std::string& key, int64_t id = 0, bool keep = true) {
        auto j = job("pikpak", keep, key);
        j.resolver.id = id;
        return resolve_with_provider(j);
    }
    ScopedEnv id_env{"BRIVANTA_PIKPAK_CLIENT_ID", "ClientId16Chars0"};
    ScopedEnv secret_env{"BRIVANTA_PIKPAK_CLIENT_SECRET", "ClientSecret22Chars000"};
};

TEST_F(PikPak, CredentialFormsAndTheRequestsTheySend) {
    auto mail = pikpak_sign_in(*client->http, "  me@x.io:pa:ss  ");
    ASSERT_TRUE(mail.ok()) << mail.error();
    auto signin = fake.requests("POST", "/v1/auth/signin");
    ASSERT_EQ(signin.size(), 1u);
    EXPECT_EQ(signin[0].body, R"({"client_id":"ClientId16Chars0","client_secret":"ClientSecret22Chars000",)"
                              R"("password":"pa:ss","username":"me@x.io"})");
    EXPECT_EQ(signin[0].query.at("client_id"), "ClientId16Chars0");
    EXPECT_EQ(signin[0].header("User-Agent"), "ANDROID-com.pikcloud.pikpak/1.53.2");
    EXPECT_EQ(mail->domain, "pikpak-1.test");
    EXPECT_EQ(mail->user_id, "u1");
    // The renewed token is filed under the trimmed credential, and taking it removes it, so the
    // second take finds nothing.
    EXPECT_EQ(take_pikpak_refresh_token("me@x.io:pa:ss"), "refresh-mail-1");
    EXPECT_FALSE(take_pikpak_refresh_token("me@x.io:pa:ss"));

    // Without an @ in the user part, or with nothing after the colon, the text is not a mail and
    // password pair and is sent whole as a refresh token.
    for (const char* token_like : {"user:secret", "me@x.io:", "plain-refresh-token"}) {
        fake.cloud.clear_requests();
        ASSERT_TRUE(pikpak_sign_in(*client->http, token_like).ok());
        auto renew = fake.requests("POST", "/v1/auth/token");
        ASSERT_EQ(renew.size(), 1u) << token_like;
        EXPECT_EQ(renew[0].json_body().at("refresh_token"), token_like);
        EXPECT_EQ(renew[0].json_body().at("grant_type"), "refresh_token");
        EXPECT_EQ(take_pikpak_refresh_token(token_like), "refresh-new-1");  // a renewed token is remembered
    }
}

TEST_F(PikPak, RepliesOfTheSignInService) {
    struct Case {
        json reply;
        std::string out;  // the access token, or the error
    };
    // An access token outranks an error field beside it, and error_code 0 is no error. When there
    // is no access token, an error key makes the reply a rejection even if its value is null.
    // Captcha words in the description give way to a fixed message.
    std::vector<Case> cases = {
        {{{"error", "x"}, {"access_token", "a-ok"}, {"refresh_token", "r"}}, "a-ok"},
        {{{"error_code", 0}, {"access_token", "a-zero"}, {"refresh_token", "r"}}, "a-zero"},
        // A sign-in that gives no refresh token is refused: the row could keep nothing.
        {{{"access_token", "a-only"}}, "PikPak returned no refresh token"},
        {{{"access_token", "a-only"}, {"refresh_token", ""}}, "PikPak returned no refresh token"},
        {{{"error_code", 16}}, "PikPak error 16"},
        {{{"error_code", 9}, {"error_description", "Invalid captcha token"}}, std::string(kPikPakCaptcha)},
        {{{"error", "invalid_grant"}}, "invalid_grant"},
        {{{"error", nullptr}}, "PikPak rejected the credential"},
        {{{"access_token", ""}}, "PikPak returned no access token"},
        {json::array(), "PikPak returned no access token"},
    };
    for (const auto& c : cases) {
        fake.reply("POST", "/v1/auth/signin", ok(c.reply));
        auto r = pikpak_sign_in(*client->http, "me@x.io:pw");
        EXPECT_EQ(r.ok() ? r->access_token : r.error(), c.out) << c.reply.dump();
    }
    // Captcha words in a status error are not replaced; the password never shows.
    fake.reply("POST", "/v1/auth/signin", FakeReply::raw(400, R"({"error":"captcha for password12345"})"));
    EXPECT_EQ(pikpak_sign_in(*client->http, "me@x.io:password12345").error(), "PikPak HTTP 400 Bad Request: captcha for ••••");
}

TEST_F(PikPak, SecondDomainOnlyWhenTheFirstDoesNotAnswer) {
    cloud::Endpoints e = cloud::endpoints();
    e.pikpak_domains[0].sign_in = "http://127.0.0.1:1";  // nothing listens there
    cloud::set_endpoints_override(e);
    auto r = pikpak_sign_in(*client->http, "refresh-x");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->domain, "pikpak-2.test");

    // The override reaches past this object, so the working endpoints have to be put back. An HTTP
    // 400 is an answer: the second domain is not asked, and one request is counted.
    cloud::set_endpoints_override(fake.cloud.endpoints());
    fake.cloud.clear_requests();
    fake.reply("POST", "/v1/auth/token", FakeReply::raw(400, R"({"error_description":"bad"})"));
    EXPECT_EQ(pikpak_sign_in(*client->http, "refresh-x").error(), "PikPak HTTP 400 Bad Request: bad");
    EXPECT_EQ(fake.count("POST", "/v1/auth/token"), 1u);
}

TEST_F(PikPak, ClientSettingsAreRequired) {
    ScopedEnv no_id{"BRIVANTA_PIKPAK_CLIENT_ID", nullptr};
    EXPECT_EQ(pikpak_sign_in(*client->http, "refresh-x").error(), kPikPakNotConfigured);
    EXPECT_TRUE(fake.cloud.requests().empty());
}

TEST(PikPakMemory, AtMostEightPairsNewestKept) {
    // Nine pairs for eight places: storing mem-8 pushes out mem-0, the oldest.
    for (int i = 0; i < 9; ++i) remember_pikpak_refresh_token("mem-" + std::to_string(i), "tok-" + std::to_string(i));
    // Writing mem-5 again replaces its token and takes no new place, and a token equal to its
    // credential is not stored. If either took a place, mem-1 would be pushed out and the loop
    // below would fail.
    remember_pikpak_refresh_token("mem-5", "tok-5b");
    remember_pikpak_refresh_token("same", "same");
    EXPECT_FALSE(take_pikpak_refresh_token("mem-0"));
    EXPECT_FALSE(take_pikpak_refresh_token("same"));
    EXPECT_EQ(take_pikpak_refresh_token("mem-5"), "tok-5b");
    for (int i = 1; i < 9; ++i)
        if (i != 5) {
            EXPECT_EQ(take_pikpak_refresh_token("mem-" + std::to_string(i)), "tok-" + std::to_string(i));
        }
}

TEST(PikPakDevice, StableShape) {
    // With no input the id is the start value alone, 9e3779b97f4a7c15, in the low 64 of 128 bits,
    // written in groups of 8, 4, 4, 4 and 12 hex digits.
    EXPECT_EQ(pikpak_device_id(""), "00000000-0000-0000-9e37-79b97f4a7c15");
    std::string id = pikpak_device_id("refresh-token");
    EXPECT_EQ(id, pikpak_device_id("refresh-token"));
    EXPECT_NE(id, pikpak_device_id("refresh-tokem"));
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
    // One byte: 0x9e3779b97f4a7c15 * 0x100000001b3 + 'a', written out.
    EXPECT_EQ(pikpak_device_id("a"), "0000009e-3779-ba8c-22bf-eb334b90d810");
}

TEST_F(PikPak, SingleFileTaskResolvedAndTrashed) {
    auto r = run("refresh-single", 0, false);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->play_url, "https://pp/link");
    EXPECT_EQ(r->file_name, "movie.mkv");
    EXPECT_TRUE(r->cached);
    auto created = fake.requests("POST", "/drive/v1/files")[0];
    EXPECT_EQ(created.json_body(), json({{"folder_type", "DOWNLOAD"}, {"kind", "drive#file"}, {"name", "brivanta"},
                                         {"upload_type", "UPLOAD_TYPE_URL"}, {"url", {{"url", job("pikpak").magnet}}}}));
    EXPECT_EQ(created.header("Authorization"), "Bearer acc-token-1234");
    // The device id comes from the renewed token, not from the credential passed to run.
    EXPECT_EQ(created.header("X-Device-Id"), pikpak_device_id("refresh-new-1"));
    auto media = fake.requests("GET", "/drive/v1/files/{}");
    ASSERT_EQ(media.size(), 2u);
    EXPECT_EQ(media[1].target, "/drive/v1/files/f1?usage=CACHE");
    auto trashed = fake.requests("POST", "/drive/v1/files:batchTrash");
    ASSERT_EQ(trashed.size(), 1u);
    EXPECT_EQ(trashed[0].json_body(), json({{"ids", {"f1"}}}));
    EXPECT_EQ(fake.count("POST", "/api/account/resolvers"), 0u);  // row id 0: never saved
}

TEST_F(PikPak, FolderTaskDescendsOnceAndWaits) {
    // The creation reply has no file id here; it comes with the finished task, as dir. The first
    // poll says running, so the result is not cached.
    fake.reply("POST", "/drive/v1/files", ok({{"task", {{"id", "task1"}}}}));
    fake.replies("GET", "/drive/v1/tasks/task1",
                 {ok({{"phase", "PHASE_TYPE_RUNNING"}}), ok({{"phase", "PHASE_TYPE_COMPLETE"}, {"file_id", "dir"}})});
    // A folder record leads to a listing of dir. Big has size 9 against 1 for Small, so s2 is
    // listed next; it is empty, and the choice falls back to the two folders themselves, where Big
    // wins again.
    drive_file(ok({{"kind", "drive#folder"}}), ok({{"web_content_link", "https://pp/web"}}));
    fake.replies("GET", "/drive/v1/files",
                 {ok({{"files", {{{"kind", "drive#folder"}, {"id", "s1"}, {"name", "Small"}, {"size", 1}},
                                 {{"kind", "drive#folder"}, {"id", "s2"}, {"name", "Big"}, {"size", 9}}}}}),
                  ok({{"files", json::array()}})});
    auto j = job("pikpak", false, "refresh-folder");
    j.request.title = "";
    auto r = resolve_with_provider(j);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(r->cached);
    EXPECT_EQ(r->file_name, "Big/");  // the sub-folder was empty: the sub-folders are chosen from
    auto listings = fake.requests("GET", "/drive/v1/files");
    ASSERT_EQ(listings.size(), 2u);
    EXPECT_EQ(listings[0].target, "/drive/v1/files?parent_id=dir&limit=200");
    EXPECT_EQ(listings[1].query.at("parent_id"), "s2");
    EXPECT_EQ(fake.requests("POST", "/drive/v1/files")[0].json_body().at("name"), "");
    EXPECT_EQ(fake.requests("POST", "/drive/v1/files:batchTrash")[0].json_body(), json({{"ids", {"dir"}}}));
}

TEST_F(PikPak, FailuresOfTheDownload) {
    struct Case {
        const char* method;
        const char* path;
        FakeReply reply;
        std::string error;
        size_t trashed;
    };
    const FakeReply file = ok({{"kind", "file"}});
    // media is no HTTP method but a mark that the reply belongs to the links of drive_file. A link
    // of httpx is enough to have the file trashed before the final check refuses it, so that case
    // fails with one trash request; the failures before it have none.
    std::vector<Case> cases = {
        {"GET", "/drive/v1/tasks/task1", ok({{"phase", "PHASE_TYPE_ERROR"}}), "PikPak offline download failed", 0},
        {"POST", "/drive/v1/files", ok({{"task", {{"id", "task1"}}}}), "PikPak returned no file id", 0},
        {"POST", "/drive/v1/files", ok(json::object()), "PikPak timed out waiting for the download", 0},
        {"POST", "/drive/v1/files", FakeReply::raw(403, R"({"error":"quota"})"), "PikPak HTTP 403 Forbidden: quota", 0},
        {"POST", "/v1/auth/token", FakeReply::raw(401, R"({"error":"refresh-fail-key expired"})"),
         "PikPak HTTP 401 Unauthorized: •••• expired", 0},
        {"media", "", ok({{"medias", {{{"link", {{"url", "ftp://x"}}}}}}, {"web_content_link", "htt"}}),
         "PikPak returned no download link", 0},
        {"media", "", ok({{"web_content_link", "httpx"}}), "pikpak returned a non-HTTP link", 1},
    };
    for (auto& c : cases) {
        defaults();
        fake.cloud.clear_requests();
        if (std::string(c.method) == "media")
            drive_file(file, c.reply);
        else
            fake.reply(c.method, c.path, c.reply);
        EXPECT_EQ(run("refresh-fail-key", 0, false).error(), c.error) << c.path;
        EXPECT_EQ(fake.count("POST", "/drive/v1/files:batchTrash"), c.trashed) << c.error;
    }
    // Neither task nor file id: the flow waits out the deadline without asking anything more.
    fake.cloud.clear_requests();
    fake.reply("POST", "/drive/v1/files", ok(json::object()));
    // Pauses add up over runs, so the total of the cases above is cleared before the 45000 ms are
    // measured.
    pacer.elapsed = {};
    EXPECT_EQ(run("refresh-fail-key").error(), "PikPak timed out waiting for the download");
    EXPECT_EQ(fake.cloud.requests().size(), 2u);  // the renewal and the task creation
    EXPECT_EQ(pacer.elapsed, std::chrono::milliseconds(45000));
}

TEST_F(PikPak, RenewedCredentialIsSavedOrKeptUntilSaved) {
    // The job has row 12, so the renewed token is saved once, under both apiKey and credential.
    // The request is authorized by the account session, not by the PikPak access token.
    auto r = run("refresh-row-old", 12);
    ASSERT_TRUE(r.ok()) << r.error();
    auto saved = fake.requests("POST", "/api/account/resolvers");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].body, R"({"active":true,"add_to_cloud":true,"apiKey":"refresh-new-1","credential":"refresh-new-1",)"
                             R"("id":12,"is_active":true,"name":"pikpak"})");
    EXPECT_EQ(saved[0].header("Authorization"), "Bearer at-session");

    // The account refuses twice: the download goes on with the renewed token, which is kept
    // in memory for the next run.
    fake.cloud.clear_requests();
    fake.reply("POST", "/api/account/resolvers", FakeReply::refused(500, "db down"));
    fake.reply("POST", "/v1/auth/token", ok(tokens("acc-token-1234", "refresh-rotated-2")));
    auto unsaved = run("refresh-row-old2", 12);
    ASSERT_TRUE(unsaved.ok()) << unsaved.error();
    // Two requests in one run mean that a refused save is tried once more.
    EXPECT_EQ(fake.count("POST", "/api/account/resolvers"), 2u);
    EXPECT_EQ(fake.count("POST", "/drive/v1/files"), 1u);
    auto drive = fake.requests("POST", "/drive/v1/files");
    EXPECT_EQ(drive[0].header("X-Device-Id"), pikpak_device_id("refresh-rotated-2"));

    fake.cloud.clear_requests();
    // The account now echoes what it is sent, and the save goes through. The job still carries
    // refresh-row-old2, so sending refresh-rotated-2 shows that the memory was looked up by that
    // old credential.
    fake.cloud.on("POST", "/api/account/resolvers", [](const testing::CloudRequest& q) { return FakeReply::ok(q.json_body()); });
    fake.reply("POST", "/v1/auth/token", ok(tokens("acc-token-1234", "refresh-rotated-3")));
    ASSERT_TRUE(run("refresh-row-old2", 12).ok());
    auto renew = fake.requests("POST", "/v1/auth/token");
    ASSERT_EQ(renew.size(), 1u);
    EXPECT_EQ(renew[0].json_body().at("refresh_token"), "refresh-rotated-2");  // the kept token, not the spent one
    EXPECT_EQ(fake.requests("POST", "/api/account/resolvers")[0].json_body().at("apiKey"), "refresh-rotated-3");
}

}  // namespace
}  // namespace brivanta::debrid
