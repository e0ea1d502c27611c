#include "update/minisign.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/base64.h"
#include "update/signing.h"

namespace brivanta::update {
namespace {

using testing::MinisignSigner;

const std::string kInstaller = "#!/bin/sh\necho installer\n";

// The lines of a signature or key file (the last, empty one after the final line feed kept).
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    out.push_back(text.substr(start));
    return out;
}

std::string join(const std::vector<std::string>& lines, const std::string& end = "\n") {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += lines[i] + (i + 1 < lines.size() ? end : "");
    return out;
}

// `text` with line `index` replaced by base64 of its decoded bytes changed by `change`.
std::string with_decoded_line(const std::string& text, size_t index, const std::function<void(std::string&)>& change) {
    auto lines = lines_of(text);
    std::string bytes = base64_decode(lines[index]).value();
    change(bytes);
    lines[index] = base64_encode(bytes);
    return join(lines);
}

std::string with_line(const std::string& text, size_t index, const std::string& line) {
    auto lines = lines_of(text);
    lines[index] = line;
    return join(lines);
}

class Minisign : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        signer = new MinisignSigner();
        other = new MinisignSigner();
    }
    static void TearDownTestSuite() {
        delete signer;
        delete other;
    }
    static MinisignSigner* signer;
    static MinisignSigner* other;
};
MinisignSigner* Minisign::signer = nullptr;
MinisignSigner* Minisign::other = nullptr;

TEST_F(Minisign, AcceptsLegacyAndPrehashedSignaturesWithEitherLineEnd) {
    for (bool legacy : {true, false}) {
        std::string sig = signer->sign(kInstaller, legacy);
        ASSERT_EQ(sig.substr(sig.find('\n') + 1, 2), legacy ? "RW" : "RU");  // base64 of "Ed" / "ED"
        for (const std::string& text : {sig, join(lines_of(sig), "\r\n")}) {
            Status r = verify_update_signature(kInstaller, text, signer->key_setting());
            EXPECT_TRUE(r.ok()) << (legacy ? "legacy: " : "prehashed: ") << r.error();
        }
        auto read = read_signature(sig);
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(read->prehashed, !legacy);
        EXPECT_EQ(read->trusted_comment, "timestamp:1\tfile:setup");
    }
}

TEST_F(Minisign, RefusesChangedFilesCommentsKeysAndEncodings) {
    const std::string failed = "Signature verify failed: " + std::string(kVerificationFailed);
    const std::string encoding = "Invalid signature: " + std::string(kInvalidEncoding);
    struct Case {
        const char* what;
        bool legacy;
        std::function<std::string(const std::string&)> signature;  // from the good signature
        std::string file = kInstaller;
        std::string expected;
    };
    std::string tampered = kInstaller;
    tampered[3] ^= 1;
    auto same = [](const std::string& s) { return s; };
    std::vector<Case> cases;
    for (bool legacy : {true, false}) {
        cases.push_back({"tampered installer", legacy, same, tampered, failed});
        cases.push_back({"tampered trusted comment", legacy,
                         [](const std::string& s) { return with_line(s, 2, "trusted comment: timestamp:2\tfile:setup"); },
                         kInstaller, failed});
        cases.push_back({"signed by another key", legacy,
                         [](const std::string&) { return other->sign(kInstaller, false); }, kInstaller,
                         "Signature verify failed: " + std::string(kDifferentKey)});
        cases.push_back({"algorithm switched", legacy,
                         [legacy](const std::string& s) {
                             return with_decoded_line(s, 1, [legacy](std::string& b) { b[1] = legacy ? 'D' : 'd'; });
                         },
                         kInstaller, failed});
        cases.push_back({"unknown algorithm", legacy,
                         [](const std::string& s) { return with_decoded_line(s, 1, [](std::string& b) { b[1] = 'x'; }); },
                         kInstaller, "Invalid signature: " + std::string(kUnsupportedAlgorithm)});
        cases.push_back({"signature record one byte short", legacy,
                         [](const std::string& s) { return with_decoded_line(s, 1, [](std::string& b) { b.pop_back(); }); },
                         kInstaller, encoding});
        cases.push_back({"global signature one byte long", legacy,
                         [](const std::string& s) { return with_decoded_line(s, 3, [](std::string& b) { b += 'x'; }); },
                         kInstaller, encoding});
        cases.push_back({"signature line not base64", legacy,
                         [](const std::string& s) { return with_line(s, 1, "not base64!"); }, kInstaller, encoding});
        cases.push_back({"trusted comment without its prefix", legacy,
                         [](const std::string& s) { return with_line(s, 2, "timestamp:1\tfile:setup"); }, kInstaller,
                         encoding});
        cases.push_back({"global signature line missing", legacy,
                         [](const std::string& s) { return join({lines_of(s)[0], lines_of(s)[1], lines_of(s)[2]}); },
                         kInstaller, encoding});
    }
    for (const auto& c : cases) {
        std::string sig = c.signature(signer->sign(kInstaller, c.legacy));
        Status r = verify_update_signature(c.file, sig, signer->key_setting());
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error(), c.expected) << c.what << (c.legacy ? " (legacy)" : " (prehashed)");
    }
}

TEST_F(Minisign, ReadsTheKeySettingStrictly) {
    std::string file = base64_decode(signer->key_setting()).value();
    std::string sig = signer->sign(kInstaller, false);
    auto key_with_record = [&](const std::function<void(std::string&)>& change) {
        return base64_encode(with_decoded_line(file, 1, change));
    };
    const std::string encoding = "Invalid updater pubkey: " + std::string(kInvalidEncoding);
    struct Case {
        const char* what;
        std::string setting;
        std::string expected;  // empty: verifies
    };
    std::string other_file = base64_decode(other->key_setting()).value();
    std::string forged = with_decoded_line(other_file, 1, [&](std::string& b) {
        b.replace(2, 8, base64_decode(lines_of(file)[1]).value().substr(2, 8));  // our key id, their key
    });
    std::vector<Case> cases = {
        {"the key as set", signer->key_setting(), ""},
        {"an ED key record", key_with_record([](std::string& b) { b[1] = 'D'; }), ""},
        {"not base64", "RWS" + signer->key_setting(), encoding},
        {"the key line alone", base64_encode(lines_of(file)[1]), encoding},
        {"a key record one byte short", key_with_record([](std::string& b) { b.pop_back(); }), encoding},
        {"an unknown key algorithm", key_with_record([](std::string& b) { b[0] = 'X'; }),
         "Invalid updater pubkey: " + std::string(kUnsupportedAlgorithm)},
        {"another key under our key id", base64_encode(forged),
         "Signature verify failed: " + std::string(kVerificationFailed)},
    };
    for (const auto& c : cases) {
        Status r = verify_update_signature(kInstaller, sig, c.setting);
        if (c.expected.empty()) EXPECT_TRUE(r.ok()) << c.what << ": " << r.error();
        else EXPECT_EQ(r.ok() ? "" : r.error(), c.expected) << c.what;
    }
}

TEST(UpdaterKeySetting, EmptyAndPlaceholderKeysAreNotConfigured) {
    EXPECT_FALSE(updater_key_configured(""));
    EXPECT_FALSE(updater_key_configured("REPLACE_WITH_YOUR_PUBLIC_KEY"));
    EXPECT_FALSE(updater_key_configured("dW50cnVzdGVk REPLACE_WITH"));
    EXPECT_TRUE(updater_key_configured("dW50cnVzdGVkIGNvbW1lbnQ="));
}

}  // namespace
}  // namespace brivanta::update
