/*
 * Checks that protected bytes open again only when blob, purpose and key all match, and that the
 * key is kept in a private file. Every test runs in a temporary home with the key-file setting on,
 * so the key is made by the first call that protects something. Failure to open a blob is an error
 * result.
 */
#include "platform/protect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/folders.h"
#include "support/test_support.h"

namespace brivanta::platform {
namespace {

using testing::ScopedEnv;
using testing::TempHome;

class Protect : public ::testing::Test {
protected:
    TempHome home;
    ScopedEnv keyfile{"BRIVANTA_PROTECT_KEYFILE_ONLY", "1"};
};

TEST_F(Protect, RoundTripsAndKeepsTheKeyInAPrivateFile) {
    for (std::string plain : {std::string(), std::string("x"), std::string(5000, '\x01')}) {
        auto blob = protect_bytes(plain, "purpose");
        ASSERT_TRUE(blob.ok()) << blob.error();
        // The blob is always 28 bytes longer than its input: empty input gives 28 bytes, 5000 give
        // 5028.
        EXPECT_EQ(blob->size(), plain.size() + 28);
        auto back = unprotect_bytes(*blob, "purpose");
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(*back, plain);
    }
    // A fresh nonce per call: the same input never gives the same blob.
    EXPECT_NE(*protect_bytes("same", "p"), *protect_bytes("same", "p"));

    struct stat dir {}, file {};
    ASSERT_EQ(::stat((app_config_dir() / "protect").c_str(), &dir), 0);
    ASSERT_EQ(::stat((app_config_dir() / "protect" / "master.key").c_str(), &file), 0);
    EXPECT_EQ(dir.st_mode & 0777, 0700u);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(file.st_size, 32);
}

TEST_F(Protect, RefusesChangedShortOrMisdirectedBlobs) {
    auto blob = protect_bytes("secret token", "purpose");
    ASSERT_TRUE(blob.ok());
    // This blob has 40 bytes, 12 of text and 28 added. One flipped bit at the start, further in or
    // in the last byte must be noticed.
    for (size_t i : {size_t{0}, size_t{12}, blob->size() - 1}) {
        std::string changed = *blob;
        changed[i] ^= 0x01;
        EXPECT_FALSE(unprotect_bytes(changed, "purpose").ok()) << "byte " << i;
    }
    EXPECT_FALSE(unprotect_bytes(*blob, "other purpose").ok());
    // 27 bytes is one less than the blob of an empty input, so this is too short to be any blob.
    EXPECT_FALSE(unprotect_bytes(blob->substr(0, 27), "purpose").ok());
    EXPECT_FALSE(unprotect_bytes(blob->substr(0, blob->size() - 1), "purpose").ok());
}

TEST_F(Protect, AnotherUsersKeyDoesNotOpenTheBlob) {
    auto blob = protect_bytes("secret token", "purpose");
    ASSERT_TRUE(blob.ok());
    TempHome other;  // a different configuration folder: no key there yet
    // Fails while the new folder has no key at all; the second attempt below fails with a key
    // present, but a different one.
    auto opened = unprotect_bytes(*blob, "purpose");
    EXPECT_FALSE(opened.ok());
    ASSERT_TRUE(protect_bytes("mine", "purpose").ok());  // makes the other user's key
    EXPECT_FALSE(unprotect_bytes(*blob, "purpose").ok());
}

}  // namespace
}  // namespace brivanta::platform
