// minisign signatures of update installers, checked with OpenSSL (Ed25519, BLAKE2b-512).
//
// The key setting is the standard base64 of a whole minisign public-key file (an untrusted
// comment line and the base64 of the 42-byte key record: algorithm "Ed", 8-byte key id,
// 32-byte Ed25519 key). A signature text is the four lines of a .minisig file: untrusted
// comment, base64 of algorithm + key id + signature ("Ed": over the file itself, "ED": over
// its BLAKE2b-512 digest), "trusted comment: " and its text, and base64 of the global
// signature over the file signature followed by the trusted comment text.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/result.h"

namespace brivanta::update {

// The descriptions that fill the three failure texts below.
inline constexpr std::string_view kInvalidEncoding = "Invalid encoding in minisign data";
inline constexpr std::string_view kUnsupportedAlgorithm =
    "This signature algorithm is not supported by this implementation";
inline constexpr std::string_view kDifferentKey =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view kVerificationFailed = "The signature verification failed";

// The answer when no key is set: updates can then be neither offered nor installed.
inline constexpr std::string_view kKeyNotConfigured =
    "The updater public key is not configured: generate a key pair with minisign -G and set "
    "the pubkey entry of the updater plugin settings (the build setting BRIVANTA_UPDATER_PUBKEY)";

// True for a key setting that is set: not empty and not a generated placeholder holding
// "REPLACE_WITH".
bool updater_key_configured(std::string_view key_setting);

struct MinisignPublicKey {
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, 32> key{};
};

struct MinisignSignature {
    bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 digest of the file
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, 64> signature{};
    std::string trusted_comment;  // without its "trusted comment: " prefix
    std::array<unsigned char, 64> global_signature{};
};

// Reads the key setting; fails with "Invalid updater pubkey: {}".
Result<MinisignPublicKey> read_public_key_setting(std::string_view key_setting);

// Reads a signature text (lines end in a line feed, a carriage return before it is dropped);
// fails with "Invalid signature: {}".
Result<MinisignSignature> read_signature(std::string_view text);

// Checks key id, file signature and global signature in this order; fails with
// "Signature verify failed: {}".
Status verify_signature(std::string_view file, const MinisignSignature& signature,
                        const MinisignPublicKey& key);

// The three steps together: the key setting, the signature text, then the checks.
Status verify_update_signature(std::string_view file, std::string_view signature_text,
                               std::string_view key_setting);

}  // namespace brivanta::update
