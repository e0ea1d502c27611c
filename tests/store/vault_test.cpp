/*
 * Checks how the session record is saved, loaded, cleared and moved from the plain session.json
 * into session.vault, which is the text BRV1 followed by the protected JSON. The Vault tests run
 * in a temporary home, often write one of the two files by hand, then call the store and look at
 * both the result and what is left on disk. The SessionJson test feeds text straight to the reader
 * and needs no files. The last test runs saves and loads on several threads against the same
 * vault.
 */
#include "store/vault.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "core/files.h"
#include "platform/folders.h"
#include "platform/protect.h"
#include "support/test_support.h"

namespace brivanta::store {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempHome;

// The exact text of a default record: unset fields are written as null and not left out. It also
// serves below as valid JSON sealed for the wrong purpose, so that case cannot fail because of its
// content.
constexpr const char* kEmptyJson =
    "{\"email\":null,\"displayName\":null,\"accessToken\":null,\"refreshToken\":null,"
    "\"profileId\":null,\"profileName\":null,\"language\":null,\"isKidProfile\":false,"
    "\"tokenType\":null,\"expiresAt\":null,\"guestProfiles\":[],\"guestHandoffPending\":false,"
    "\"deviceEnrolled\":null}";

// The values are picked for their edges: a name with a two-byte character, quotes and a backslash,
// an empty refresh token that must not turn into null, a negative expiry, and a device_enrolled of
// false, which differs from not set.
StoredSession full_session() {
    StoredSession s;
    s.email = "a@b.c";
    s.display_name = "Zo\xC3\xAB \"Q\"\\";
    s.access_token = "tok-123";
    s.refresh_token = "";
    s.profile_id = "p1";
    s.profile_name = "Main";
    s.language = "de";
    s.is_kid_profile = true;
    s.token_type = "Bearer";
    s.expires_at = -42;
    s.guest_profiles = {{"guest_main", "Main", false, "a1"}, {"guest_kid", "Kids", true, ""}};
    s.guest_handoff_pending = true;
    s.device_enrolled = false;
    return s;
}

class Vault : public ::testing::Test {
protected:
    // Members are built in this order, and the paths below depend on it: the temporary home and
    // the key setting must be in place before app_data_dir() is asked.
    TempHome home;
    ScopedEnv keyfile{"BRIVANTA_PROTECT_KEYFILE_ONLY", "1"};
    fs::path secure = platform::app_data_dir() / "secure";
    fs::path vault = secure / "session.vault";
    fs::path legacy = secure / "session.json";
};

// Having neither file is no error. Loading still creates the folder, with mode 0700, but puts
// nothing in it.
TEST_F(Vault, FreshInstallGivesTheEmptyRecordAndWritesNothing) {
    auto s = load_session();
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(*s, StoredSession{});
    struct stat st {};
    ASSERT_EQ(::stat(secure.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::is_empty(secure));
    EXPECT_EQ(session_to_json(StoredSession{}), kEmptyJson);
}

TEST_F(Vault, RoundTripKeepsEveryFieldAndNoSecretInTheClear) {
    ASSERT_TRUE(save_session(full_session()).ok());
    auto bytes = read_file(vault);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(bytes->substr(0, 4), "BRV1");
    // The token must not be found anywhere in the file's bytes, which a plain JSON body after the
    // header would fail.
    EXPECT_EQ(bytes->find("tok-123"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(vault.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto back = load_session();
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, full_session());
    // The whole text is compared, which pins the field order and the escaping: the quotes and the
    // backslash are escaped, while the two-byte character stays as it is.
    EXPECT_EQ(session_to_json(*back),
              "{\"email\":\"a@b.c\",\"displayName\":\"Zo\xC3\xAB \\\"Q\\\"\\\\\",\"accessToken\":\"tok-123\","
              "\"refreshToken\":\"\",\"profileId\":\"p1\",\"profileName\":\"Main\",\"language\":\"de\","
              "\"isKidProfile\":true,\"tokenType\":\"Bearer\",\"expiresAt\":-42,\"guestProfiles\":["
              "{\"id\":\"guest_main\",\"name\":\"Main\",\"isKidProfile\":false,\"avatar\":\"a1\"},"
              "{\"id\":\"guest_kid\",\"name\":\"Kids\",\"isKidProfile\":true,\"avatar\":\"\"}],"
              "\"guestHandoffPending\":true,\"deviceEnrolled\":false}");

    ASSERT_TRUE(clear_stored_session().ok());
    EXPECT_FALSE(fs::exists(vault));
    EXPECT_EQ(*load_session(), StoredSession{});
    ASSERT_TRUE(clear_stored_session().ok()) << "nothing to delete is no error";

    // A deletion that really fails is reported, and the other file is still removed.
    fs::create_directories(vault / "x");
    // The line above put a directory with something in it at the vault's path, so that file cannot
    // simply be deleted. The plain file is there to show that clearing carries on despite the
    // failure.
    ASSERT_TRUE(write_file_atomic(legacy, "{}").ok());
    EXPECT_FALSE(clear_stored_session().ok());
    EXPECT_FALSE(fs::exists(legacy));
}

TEST_F(Vault, MovesThePlainFileIntoTheVault) {
    ASSERT_TRUE(ensure_dir(secure, 0700).ok());
    // White space around the JSON must not stop the move.
    ASSERT_TRUE(write_file_atomic(legacy, "  \n" + session_to_json(full_session()) + "\n\t").ok());
    auto s = load_session();
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(*s, full_session());
    EXPECT_FALSE(fs::exists(legacy));
    ASSERT_TRUE(fs::exists(vault));
    // The plain file is gone by now, so this second load can only get the record from the vault.
    EXPECT_EQ(*load_session(), full_session());
}

TEST_F(Vault, VaultWinsOverThePlainFileUntilTheNextSave) {
    StoredSession in_vault;
    in_vault.email = "vault@x";
    ASSERT_TRUE(save_session(in_vault).ok());
    ASSERT_TRUE(write_file_atomic(legacy, session_to_json(full_session())).ok());
    // With a vault present, loading neither reads the plain file nor deletes it; the next
    // successful save does the deleting.
    EXPECT_EQ(*load_session(), in_vault);
    EXPECT_TRUE(fs::exists(legacy));
    ASSERT_TRUE(save_session(in_vault).ok());
    EXPECT_FALSE(fs::exists(legacy));
}

TEST_F(Vault, UnreadablePlainFileFailsWithTheReadersMessageAndStays) {
    ASSERT_TRUE(ensure_dir(secure, 0700).ok());
    // This is well-formed JSON, but the flag is a plain boolean and takes no null, unlike the
    // optional fields.
    ASSERT_TRUE(write_file_atomic(legacy, "{\"isKidProfile\":null}").ok());
    auto s = load_session();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "invalid type: null, expected a boolean");
    EXPECT_TRUE(fs::exists(legacy));
    // A failed move must not leave a vault behind, since that vault would win over the plain file
    // on the next load.
    EXPECT_FALSE(fs::exists(vault));

    // The byte 0xFF never occurs in UTF-8. The text is otherwise sound JSON, so the message has to
    // come from the encoding check.
    ASSERT_TRUE(write_file_atomic(legacy, "{\"email\":\"\xFF\"}").ok());
    EXPECT_EQ(load_session().error(), "stream did not contain valid UTF-8");
}

TEST_F(Vault, PlainFileThatCannotBeSavedStays) {
    ASSERT_TRUE(ensure_dir(secure, 0700).ok());
    ASSERT_TRUE(write_file_atomic(legacy, session_to_json(full_session())).ok());
    // The key must exist before the limit applies, or the failure could come from making the key
    // and not from writing the vault.
    ASSERT_TRUE(platform::protect_bytes("make the key first", "x").ok());
    // A tiny file-size limit makes the vault write fail, also for root.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit {};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit tiny = old_limit;
    // Only the soft limit is lowered, because an ordinary process could not raise the hard one
    // again. Writing past 16 bytes would normally end the process with SIGXFSZ; with the signal
    // ignored, the write fails with an error instead.
    tiny.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    auto s = load_session();
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    // Limit and handler apply to the whole process, so both are put back before the first ASSERT,
    // which leaves the test at once when it fails.
    std::signal(SIGXFSZ, old_handler);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().find("session.vault"), std::string::npos) << s.error();
    EXPECT_TRUE(fs::exists(legacy));
    EXPECT_FALSE(fs::exists(vault));
}

TEST_F(Vault, DamagedOrForeignVaultsAreRefusedAndKept) {
    ASSERT_TRUE(ensure_dir(secure, 0700).ok());
    struct Case {
        std::string content;
        std::string error_prefix;
    };
    // Three blobs that get past the header check and fail at different later steps: one opens but
    // is not JSON, one was sealed for another purpose, and one opens to nothing.
    auto blob = platform::protect_bytes("not json", "BrivantaSession");
    auto other_purpose = platform::protect_bytes(kEmptyJson, "Other");
    auto empty_plain = platform::protect_bytes("", "BrivantaSession");
    ASSERT_TRUE(blob.ok() && other_purpose.ok() && empty_plain.ok());
    // A bare BRV1 has the right header but no blob, and is reported like a wrong header. One more
    // byte, as in BRV1x, passes that check and fails when the blob is opened.
    const Case cases[] = {
        {"BRV", "Invalid session.vault magic (expected BRV1)"},
        {"BRV1", "Invalid session.vault magic (expected BRV1)"},
        {"XRV1abcdefghijklmnopqrstuvwxyz0123456789", "Invalid session.vault magic (expected BRV1)"},
        {"BRV1x", "DPAPI CryptUnprotectData failed: "},
        {"BRV1" + *other_purpose, "DPAPI CryptUnprotectData failed: "},
        {"BRV1" + *empty_plain, "DPAPI CryptUnprotectData returned empty blob"},
        {"BRV1" + *blob, "session.vault JSON: "},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(write_file_atomic(vault, c.content).ok());
        auto s = load_session();
        ASSERT_FALSE(s.ok()) << c.content;
        // rfind with position 0 matches only at the start of the text, so this is a prefix test;
        // what follows the prefix may vary.
        EXPECT_EQ(s.error().rfind(c.error_prefix, 0), 0u) << s.error();
        EXPECT_EQ(*read_file(vault), c.content);
    }
}

TEST_F(Vault, CopiedWithoutItsKeyOrTamperedTheVaultDoesNotOpen) {
    ASSERT_TRUE(save_session(full_session()).ok());
    std::string bytes = *read_file(vault);

    std::string tampered = bytes;
    // The middle of the file is well past the four header bytes, so the damage hits the protected
    // blob. XOR with a nonzero value is sure to change the byte.
    tampered[tampered.size() / 2] ^= 0x20;
    ASSERT_TRUE(write_file_atomic(vault, tampered).ok());
    EXPECT_EQ(load_session().error().rfind("DPAPI CryptUnprotectData failed: ", 0), 0u);

    // The second home changes what app_data_dir() returns, while the fixture's paths still point
    // into the first. That is why the folder is worked out again here.
    TempHome other_user;
    fs::path other_secure = platform::app_data_dir() / "secure";
    ASSERT_TRUE(ensure_dir(other_secure, 0700).ok());
    ASSERT_TRUE(write_file_atomic(other_secure / "session.vault", bytes).ok());
    auto s = load_session();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().rfind("DPAPI CryptUnprotectData failed: ", 0), 0u) << s.error();
    EXPECT_TRUE(fs::exists(other_secure / "session.vault"));
}

TEST(SessionJson, ReadingRules) {
    struct Case {
        const char* text;
        const char* error;  // nullptr: reads
    };
    // The first two cases are used again by index after the loop, so new ones belong further down.
    // The smallest 64-bit integer reads, but 9223372036854775808 is one above the largest and is
    // refused, as is 5.0 although it is whole. Names are case-sensitive: Email is just an unknown
    // field. A duplicate is refused even inside an unknown field.
    const Case cases[] = {
        {"  {\"email\":\"e\",\"extra\":{\"deep\":[1,{\"x\":null}]},\"deviceEnrolled\":null}\n", nullptr},
        {"{\"guestProfiles\":[{\"id\":\"g\",\"name\":\"n\",\"isKidProfile\":false}]}", nullptr},
        {"{\"expiresAt\":-9223372036854775808}", nullptr},
        {"{\"isKidProfile\":null}", "invalid type: null, expected a boolean"},
        {"{\"guestProfiles\":null}", "invalid type: null, expected a sequence"},
        {"{\"isKidProfile\":\"true\"}", "invalid type: string \"true\", expected a boolean"},
        {"{\"guestProfiles\":[{\"name\":\"n\",\"isKidProfile\":false}]}", "missing field `id`"},
        {"{\"guestProfiles\":[{\"id\":\"g\",\"isKidProfile\":false}]}", "missing field `name`"},
        {"{\"guestProfiles\":[{\"id\":\"g\",\"name\":\"n\"}]}", "missing field `isKidProfile`"},
        {"{\"guestProfiles\":[{\"id\":\"g\",\"name\":\"n\",\"isKidProfile\":false,\"avatar\":null}]}",
         "invalid type: null, expected a string"},
        {"{\"guestProfiles\":[\"g\"]}", "invalid type: string \"g\", expected struct GuestProfileRecord"},
        {"\"session\"", "invalid type: string \"session\", expected struct StoredSession"},
        {"{\"email\":\"a\",\"email\":\"b\"}", "duplicate field `email`"},
        {"{\"extra\":{\"k\":1,\"k\":2}}", "duplicate field `k`"},
        {"{\"expiresAt\":1.5}", "invalid type: floating point `1.5`, expected i64"},
        {"{\"expiresAt\":5.0}", "invalid type: floating point `5.0`, expected i64"},
        {"{\"expiresAt\":9223372036854775808}", "invalid value: integer `9223372036854775808`, expected i64"},
        {"{\"Email\":\"x\",\"email\":5}", "invalid type: integer `5`, expected a string"},
        {"{} {}", ""},
    };
    for (const auto& c : cases) {
        auto s = session_from_json(c.text);
        if (!c.error) {
            EXPECT_TRUE(s.ok()) << c.text << ": " << s.error();
        } else {
            ASSERT_FALSE(s.ok()) << c.text;
            // An empty expected text means that any error will do, as for the second object after
            // the first.
            if (*c.error) {
                EXPECT_EQ(s.error(), c.error) << c.text;
            }
        }
    }
    auto g = session_from_json(cases[1].text);
    // A missing avatar reads as an empty string, although an avatar of null is refused in the
    // table above.
    EXPECT_EQ(g->guest_profiles.at(0).avatar, "");
    auto unknown = session_from_json(cases[0].text);
    // Unknown fields are accepted when reading but not kept, so they are gone after the next
    // write.
    EXPECT_EQ(session_to_json(*unknown).find("extra"), std::string::npos);
    EXPECT_FALSE(unknown->device_enrolled.has_value());
}

TEST_F(Vault, ConcurrentSavesNeverLeaveATornOrMixedVault) {
    constexpr int kWriters = 6, kRounds = 25;
    std::atomic<bool> stop{false};
    std::atomic<int> bad_reads{0}, reads{0};
    // Each writer has its own address, token letter and token length, from 500 characters for
    // writer 0 to 2000 for writer 5. A vault mixed from two saves, or a short one with the tail of
    // a longer one, would match none of them.
    auto record_of = [](int writer) {
        StoredSession s = full_session();
        s.email = "writer" + std::to_string(writer) + "@x";
        s.access_token = std::string(500 + writer * 300, static_cast<char>('a' + writer));
        return s;
    };
    // The reader counts anything but a writer's record as bad, the empty one included, so a vault
    // must exist before it starts.
    ASSERT_TRUE(save_session(record_of(0)).ok());
    std::thread reader([&] {
        while (!stop) {
            auto s = load_session();
            ++reads;
            bool matches = false;
            if (s.ok())
                for (int w = 0; w < kWriters; ++w) matches = matches || *s == record_of(w);
            if (!matches) ++bad_reads;
        }
    });
    std::vector<std::thread> writers;
    std::atomic<int> failed_saves{0};
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < kRounds; ++i)
                if (!save_session(record_of(w)).ok()) ++failed_saves;
        });
    // The writers are joined before the stop flag is set, which keeps the reader running through
    // all 150 saves.
    for (auto& t : writers) t.join();
    stop = true;
    reader.join();
    EXPECT_EQ(failed_saves, 0);
    EXPECT_EQ(bad_reads, 0) << "of " << reads;
    // Anything else in the folder would be a leftover of a save, such as a temporary file.
    for (const auto& entry : fs::directory_iterator(secure))
        EXPECT_EQ(entry.path().filename(), "session.vault");
}

}  // namespace
}  // namespace brivanta::store
