// The two built-in guest profiles, "guest_main" ("Main") and "guest_kid" ("Kids"), kept in the
// stored session while no account is signed in, with avatars drawn from the built-in tables.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "store/vault.h"
#include "core/result.h"

namespace brivanta::account {

// The built-in avatar ids a guest profile draws from.
extern const std::array<std::string_view, 18> kAdultAvatars;
extern const std::array<std::string_view, 8> kKidsAvatars;
// The avatar for 16 random bytes read as one big-endian 128-bit number, modulo the table size.
std::string_view pick_avatar(const std::array<uint8_t, 16>& bytes, bool kids);

// The stored session with "guest_main" ("Main") and "guest_kid" ("Kids") in place unless an
// account is signed in; saved when it changed.
Result<store::StoredSession> ensure_guest_profiles();

}  // namespace brivanta::account
