/*
 * Decides whether a file held in memory was signed with the configured minisign key. The key
 * setting and the signature text are first decoded into fixed-size records, each length being
 * checked before bytes are copied out. Then the key ids are compared and two Ed25519 checks run
 * under the same key: one over the file or its digest, one over that signature joined with the
 * trusted comment, which binds the comment to it. Nothing is kept between calls, and the failure
 * prefix tells which of the three stages refused.
 */
#include "update/minisign.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "core/base64.h"

namespace brivanta::update {

namespace {

// The trailing space belongs to the prefix: its length is used both to compare the line and to cut
// the comment text out.
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

Error bad_key(std::string_view why) { return fail("Invalid updater pubkey: " + std::string(why)); }
Error bad_signature(std::string_view why) { return fail("Invalid signature: " + std::string(why)); }
Error not_verified(std::string_view why) { return fail("Signature verify failed: " + std::string(why)); }

// The lines of a text split at line feeds, each without a carriage return before its feed.
std::vector<std::string_view> split_lines(std::string_view text) {
    // The views point into `text`, which must outlive them. There is always at least one line: ""
    // gives one empty line, and "a\r\n" gives "a" and an empty line. A last line without a feed
    // keeps its carriage return.
    std::vector<std::string_view> lines;
    size_t start = 0;
    // The comparison includes equality so that text ending in a feed still yields its empty last
    // line; substr at exactly the size is valid.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        bool last = end == std::string_view::npos;
        std::string_view line = text.substr(start, last ? std::string_view::npos : end - start);
        if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (last) break;
        start = end + 1;
    }
    return lines;
}

// The two algorithm bytes: legacy (false), prehashed (true), or none.
std::optional<bool> algorithm_of(std::string_view bytes) {
    // The two tags differ only in the case of the second letter, so the comparison must stay
    // case-sensitive.
    if (bytes.substr(0, 2) == "Ed") return false;
    if (bytes.substr(0, 2) == "ED") return true;
    return std::nullopt;
}

// `from` must hold at least N bytes, as copy_n checks nothing; the callers test the record length
// first.
template <size_t N>
void copy_bytes(std::array<unsigned char, N>& to, std::string_view from) {
    std::copy_n(from.begin(), N, to.begin());
}

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Lets unique_ptr release the OpenSSL object on each return path; MdCtxFree does the same for the
// digest context.
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// True when `signature` is a valid Ed25519 signature of `message` under `key`.
bool ed25519_verify(const std::array<unsigned char, 32>& key, const unsigned char* signature,
                    std::string_view message) {
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx) return false;
    // No digest is named because Ed25519 does its own hashing and takes the message in one call.
    // For a prehashed signature the 64-byte digest is itself the message.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    // Only 1 means a match; OpenSSL answers 0 or a negative number for a mismatch or an error, so
    // a plain truth test would accept a negative one.
    return EVP_DigestVerify(ctx.get(), signature, 64, bytes_of(message), message.size()) == 1;
}

// The BLAKE2b-512 digest of `data`, or none when the digest cannot run.
std::optional<std::string> blake2b_512(std::string_view data) {
    std::string digest(64, '\0');
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(digest.data()), &size,
                   EVP_blake2b512(), nullptr) != 1 ||
        size != 64)
        return std::nullopt;
    return digest;
}

}  // namespace

bool updater_key_configured(std::string_view key_setting) {
    return !key_setting.empty() && key_setting.find("REPLACE_WITH") == std::string_view::npos;
}

Result<MinisignPublicKey> read_public_key_setting(std::string_view key_setting) {
    auto file = base64_decode(key_setting);
    if (!file) return bad_key(kInvalidEncoding);
    auto lines = split_lines(*file);
    if (lines.size() < 2) return bad_key(kInvalidEncoding);
    // The second decoding: the setting wraps a whole file, whose second line is base64 again. The
    // record is 2 + 8 + 32 = 42 bytes, which fixes the offsets 2 and 10 below.
    auto record = base64_decode(lines[1]);
    if (!record || record->size() != 42) return bad_key(kInvalidEncoding);
    if (!algorithm_of(*record)) return bad_key(kUnsupportedAlgorithm);
    MinisignPublicKey key;
    copy_bytes(key.key_id, std::string_view(*record).substr(2, 8));
    copy_bytes(key.key, std::string_view(*record).substr(10, 32));
    return key;
}

Result<MinisignSignature> read_signature(std::string_view text) {
    auto lines = split_lines(text);
    if (lines.size() < 4) return bad_signature(kInvalidEncoding);
    auto record = base64_decode(lines[1]);
    // 2 algorithm bytes, 8 of key id and 64 of signature make 74. The first line is not looked at,
    // and lines after the fourth are ignored.
    if (!record || record->size() != 74) return bad_signature(kInvalidEncoding);
    auto prehashed = algorithm_of(*record);
    if (!prehashed) return bad_signature(kUnsupportedAlgorithm);
    // On a line shorter than the prefix, substr returns what there is, so the comparison fails
    // instead of throwing, and the later cut at the prefix length is in range.
    if (lines[2].substr(0, kTrustedPrefix.size()) != kTrustedPrefix) return bad_signature(kInvalidEncoding);
    auto global = base64_decode(lines[3]);
    if (!global || global->size() != 64) return bad_signature(kInvalidEncoding);

    MinisignSignature sig;
    sig.prehashed = *prehashed;
    copy_bytes(sig.key_id, std::string_view(*record).substr(2, 8));
    copy_bytes(sig.signature, std::string_view(*record).substr(10, 64));
    sig.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
    copy_bytes(sig.global_signature, *global);
    return sig;
}

Status verify_signature(std::string_view file, const MinisignSignature& sig, const MinisignPublicKey& key) {
    // The id is only a label that gives a mismatched key its own message; the proof lies in the
    // two checks that follow.
    if (sig.key_id != key.key_id) return not_verified(kDifferentKey);

    std::optional<std::string> digest;
    if (sig.prehashed) {
        digest = blake2b_512(file);
        if (!digest) return not_verified(kVerificationFailed);
    }
    // `digest` is declared outside the branch because this view points into it.
    if (!ed25519_verify(key.key, sig.signature.data(), digest ? std::string_view(*digest) : file))
        return not_verified(kVerificationFailed);

    // Built with an explicit length, since the raw signature may contain zero bytes. The comment
    // follows without its prefix: for "timestamp:1" the message is 64 + 11 = 75 bytes.
    std::string global_message(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
    global_message += sig.trusted_comment;
    if (!ed25519_verify(key.key, sig.global_signature.data(), global_message))
        return not_verified(kVerificationFailed);
    return {};
}

Status verify_update_signature(std::string_view file, std::string_view signature_text,
                               std::string_view key_setting) {
    // The key is read first, so when both inputs are malformed the failure names the key.
    BRV_TRY(MinisignPublicKey key, read_public_key_setting(key_setting));
    BRV_TRY(MinisignSignature sig, read_signature(signature_text));
    return verify_signature(file, sig, key);
}

}  // namespace brivanta::update
