/*
 * Turns 16 random bytes into the text of a UUID, with the version and variant bits set.
 */
#include "core/uuid.h"

#include <openssl/rand.h>

#include <cstdlib>

namespace brivanta {

static std::string hex_uuid(bool hyphens) {
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1) std::abort();
    // The high half of byte 6 becomes 4, the version digit. The top two bits of byte 8 become 10,
    // so its first digit is 8, 9, a or b.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (hyphens && (i == 4 || i == 6 || i == 8 || i == 10)) out += '-';
        out += digits[b[i] >> 4];
        out += digits[b[i] & 0x0F];
    }
    return out;
}

std::string uuid_v4() { return hex_uuid(true); }
std::string uuid_v4_simple() { return hex_uuid(false); }

}  // namespace brivanta
