// AES-256-GCM with associated data, the one authenticated cipher of the program: a 32-byte
// key, a 12-byte nonce and a 16-byte tag after the cipher text. Opening checks the tag in
// constant time and keeps nothing deciphered when it does not match.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.h"

namespace brivanta {

inline constexpr size_t kAeadKeySize = 32;
inline constexpr size_t kAeadNonceSize = 12;
inline constexpr size_t kAeadTagSize = 16;

// Error texts of the two routines: the cipher could not run (wrong sizes included), and the
// tag does not match (another key, another nonce or associated data, or changed bytes).
inline constexpr std::string_view kAeadCipherFailure = "cipher failure";
inline constexpr std::string_view kAeadMismatch = "authentication failed";

// The cipher text of `plain` followed by its tag.
Result<std::string> aead_seal(std::string_view key, std::string_view nonce, std::string_view plain,
                              std::string_view associated);

// The plain text of `sealed` (cipher text followed by its tag).
Result<std::string> aead_open(std::string_view key, std::string_view nonce, std::string_view sealed,
                              std::string_view associated);

}  // namespace brivanta
