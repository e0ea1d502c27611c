// Text cutting at character boundaries and key masking for error texts.
#pragma once

#include <string>
#include <string_view>

namespace brivanta {

// Cuts `text` to at most `budget` bytes without splitting a UTF-8 character and appends
// "…" when anything was cut; shorter text is returned unchanged.
std::string cut_text(std::string_view text, size_t budget);

// True when `text` is valid UTF-8.
bool is_valid_utf8(std::string_view text);

// Lower-cases ASCII letters only.
std::string ascii_lower(std::string_view text);

}  // namespace brivanta
