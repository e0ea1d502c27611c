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

// `text` without leading and trailing characters of the Unicode White_Space property
// (ASCII blanks and controls 9-13, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000). `text` must be valid UTF-8.
std::string_view trim_white_space(std::string_view text);

// The number of Unicode characters in valid UTF-8 `text`, and its first `count` characters.
size_t utf8_length(std::string_view text);
std::string_view utf8_prefix(std::string_view text, size_t count);

// `text` with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

// Lower-cases ASCII letters only.
std::string ascii_lower(std::string_view text);

}  // namespace brivanta
