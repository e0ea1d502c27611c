// The program's identity: names, version and the platform word, fixed at build time and
// read by every layer (folders, User-Agent, device registration, the shell's configuration).
#pragma once

#include <string_view>

namespace brivanta {

inline constexpr std::string_view kProductName = "Brivanta";
inline constexpr std::string_view kProgramName = "brivanta";
inline constexpr std::string_view kVersion = "1.0.0";
inline constexpr int kBuildNumber = 128;
inline constexpr std::string_view kIdentifier = "com.brivanta.app";
inline constexpr std::string_view kUrlScheme = "brivanta";
// The platform word in texts that name the platform (User-Agent, application information).
inline constexpr std::string_view kPlatformWord = "Linux";

}  // namespace brivanta
