// Data protection bound to the current user: bytes become an opaque blob that only this
// user's master key turns back. The blob is AES-256-GCM: a 12-byte random nonce, the
// ciphertext, then the 16-byte tag; the purpose text is bound in as associated data, so a
// blob made for one purpose does not open for another.
//
// The 32-byte master key is kept by the Secret Service (libsecret) when one answers, else
// in the 0600 file "master.key" inside the 0700 folder "protect" of the configuration
// folder. A key file that already exists always wins, so the key source stays stable.
// BRIVANTA_PROTECT_KEYFILE_ONLY=1 (or no D-Bus session bus) skips the Secret Service.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace brivanta::platform {

// Enciphers `plain` under the master key (created on first use). Fails with a reason
// when no key can be had or the cipher fails.
Result<std::string> protect_bytes(std::string_view plain, std::string_view purpose);

// Opens a blob of `protect_bytes`. Fails when the blob is too short, was made under
// another key or for another purpose, or was changed.
Result<std::string> unprotect_bytes(std::string_view blob, std::string_view purpose);

}  // namespace brivanta::platform
