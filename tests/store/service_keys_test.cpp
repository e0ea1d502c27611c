// The TMDB key lookup and the application-secrets setting.
#include "store/service_keys.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "core/files.h"
#include "support/test_support.h"

namespace brivanta::store {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempHome;

// Seals a record the way a deployment does: AES-256-GCM under the label, tag appended.
std::string seal(std::string_view plain, const std::string& key, const std::string& nonce) {
    // GCM ciphertext is as long as its plaintext, so the buffer holds plain.size() bytes and then
    // the 16-byte tag.
    std::string out(plain.size() + 16, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    auto* k = reinterpret_cast<const unsigned char*>(key.data());
    auto* n = reinterpret_cast<const unsigned char*>(nonce.data());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    // Only raw pointers are passed, with no lengths: the key must have 32 bytes, and the nonce 12,
    // which is OpenSSL's default for GCM.
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, k, n);
    // A null output buffer feeds the label in as additional data: the tag covers it, but it is not
    // part of the output. It has to go in before the plaintext.
    EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(kAppSecretsLabel.data()),
                      static_cast<int>(kAppSecretsLabel.size()));
    EVP_EncryptUpdate(ctx, o, &len, reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    // For GCM this writes no bytes, but the tag can only be fetched once it has run.
    EVP_EncryptFinal_ex(ctx, o + len, &len);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, o + plain.size());
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

std::string hex(std::string_view bytes) {
    static const char* d = "0123456789abcdef";
    std::string out;
    // The loop variable is unsigned so that bytes from 0x80 up do not give a negative index; the
    // high half of the byte comes first.
    for (unsigned char c : bytes) (out += d[c >> 4]) += d[c & 15];
    return out;
}

std::string base64(std::string_view bytes) {
    // EVP_EncodeBlock ends its text with a NUL that its return value does not count. For 4 input
    // bytes that is 8 characters plus 1, and the resize below drops the extra one.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

TEST(ServiceKeys, UsableKeyLines) {
    // The byte order mark comes after two spaces here, so trimming has to deal with both, and with
    // the CR at the end.
    EXPECT_EQ(usable_key_lines("# comment\n\n  \xEF\xBB\xBFkey-one  \r\nkey-two\n   # also a comment key\n"),
              (std::vector<std::string>{"key-one", "key-two"}));
    EXPECT_EQ(usable_key_lines("#only\r\n \n"), std::vector<std::string>{});
    EXPECT_EQ(usable_key_lines("last-without-newline"), std::vector<std::string>{"last-without-newline"});
}

TEST(ServiceKeys, ClockPick) {
    EXPECT_EQ(clock_pick(1, 123456789), 0u);
    EXPECT_EQ(clock_pick(3, 1), 1u);  // h = 0x9E3779B97F4A7C15
    EXPECT_EQ(clock_pick(2, 1), 1u);
    EXPECT_EQ(clock_pick(5, 1), 0u);
    // The product is taken modulo 2^64: twice the constant no longer fits, so the expected index
    // comes from the wrapped value.
    EXPECT_EQ(clock_pick(7, 2), static_cast<size_t>((2 * 0x9E3779B97F4A7C15ull) % 7));
}

TEST(ServiceKeys, TmdbKeySourcesInOrder) {
    TempHome home;
    fs::path work = home.root() / "work" / "app";
    fs::create_directories(work / "secrets");
    fs::create_directories(work.parent_path() / "secrets");
    // The key file is looked up from the current directory, which belongs to the whole process;
    // the old one is kept for the last line of the test.
    fs::path old_cwd = fs::current_path();
    fs::current_path(work);

    AppSecretPayload none, one, empty_entry;
    one.tmdb = {"from-record"};
    empty_entry.tmdb = {""};
    // The getter holds a reference, so the record must outlive it. The written return type keeps
    // the inner lambda from returning a copy.
    auto with = [](const AppSecretPayload& record) { return [&record]() -> const AppSecretPayload& { return record; }; };
    {
        ScopedEnv env("BRIVANTA_TMDB_API_KEY", "  from-env \t");
        EXPECT_EQ(find_tmdb_api_key(with(one)), "from-env");
    }
    // A variable holding only spaces counts as not set, and the record is asked next.
    ScopedEnv blank("BRIVANTA_TMDB_API_KEY", "   ");
    EXPECT_EQ(find_tmdb_api_key(with(one)), "from-record");
    // An empty entry in the record is still an answer: the result is an empty string, whereas a
    // record with no entries gives nullopt.
    EXPECT_EQ(find_tmdb_api_key(with(empty_entry)), "");
    EXPECT_EQ(find_tmdb_api_key(with(none)), std::nullopt);

    ASSERT_TRUE(write_file_atomic(work.parent_path() / "secrets" / "tmdb.key", "parent-key\n").ok());
    EXPECT_EQ(find_tmdb_api_key(with(none)), "parent-key");
    ASSERT_TRUE(write_file_atomic(work / "secrets" / "tmdb.key", "# nothing here\n\n").ok());
    EXPECT_EQ(find_tmdb_api_key(with(none)), "parent-key");  // only comments: the parent's file
    ASSERT_TRUE(write_file_atomic(work / "secrets" / "tmdb.key", "\xEF\xBB\xBFown-key\n").ok());
    EXPECT_EQ(find_tmdb_api_key(with(none)), "own-key");

    fs::current_path(old_cwd);
}

TEST(ServiceKeys, SecretsSettingForms) {
    TempHome home;
    EXPECT_EQ(read_app_secrets(), AppSecretPayload{});  // no file: the empty record

    AppSecretPayload want;
    want.tmdb = {"k1", "k2"};
    want.trakt_client_id = "tid";
    want.simkl_client_secret = "ss";
    want.extra = {{"a", "b"}};
    const std::string object = R"({"tmdb":["k1","k2"],"traktClientId":"tid","simklClientSecret":"ss",)"
                               R"("extra":{"a":"b"},"unknown":[1]})";
    ASSERT_TRUE(ensure_dir(app_secrets_path().parent_path(), 0700).ok());
    ASSERT_TRUE(write_file_atomic(app_secrets_path(), object, 0600).ok());
    EXPECT_EQ(read_app_secrets(), want);

    // The array form goes by position, so fields without a value need an empty string to keep the
    // later ones in place.
    EXPECT_EQ(parse_app_secrets(R"([["k1","k2"],"tid","","","ss",{"a":"b"}])").value(), want);
    // A repeated key is refused; neither value wins.
    EXPECT_FALSE(parse_app_secrets(R"({"tmdb":["x"],"tmdb":["y"]})").ok());
    EXPECT_FALSE(parse_app_secrets(R"({"tmdb":"x"})").ok());

    const std::string key(32, '\x11'), nonce(12, '\x22');
    std::string sealed = seal(object, key, nonce);
    auto sealed_form = [&](const std::string& record) {
        // The record, tag included, is base64, while key and nonce are hex.
        return R"({"sealed":")" + base64(record) + R"(","key":")" + hex(key) + R"(","nonce":")" + hex(nonce) + R"("})";
    };
    EXPECT_EQ(parse_app_secrets(sealed_form(sealed)).value(), want);
    std::string tampered = sealed;
    // Byte 3 lies in the ciphertext. One flipped bit there makes the tag check fail, so parsing
    // reports an error.
    tampered[3] ^= 1;
    EXPECT_FALSE(parse_app_secrets(sealed_form(tampered)).ok());
    ASSERT_TRUE(write_file_atomic(app_secrets_path(), sealed_form(tampered), 0600).ok());
    EXPECT_EQ(read_app_secrets(), AppSecretPayload{});  // a record that does not open is empty
}

}  // namespace
}  // namespace brivanta::store
