// Random (version 4) UUIDs from OpenSSL's random source. A failing random source ends the
// program: nothing here can go on without fresh names.
#pragma once

#include <string>

namespace brivanta {

// 36 characters, hyphenated, lower case: "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
std::string uuid_v4();

// The same 32 hexadecimal digits without hyphens.
std::string uuid_v4_simple();

}  // namespace brivanta
