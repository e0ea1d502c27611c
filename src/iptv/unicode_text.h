// The Unicode character tests the playlist searches and orderings need, over UTF-8 text:
// the next character of a text, the alphanumeric test (letters and digits of every script)
// and the full lower-case form of a text (with the final form of the Greek capital sigma at
// the end of a word). Invalid bytes count as U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace brivanta::iptv {

// Decodes the character at `at` and moves `at` past it.
char32_t next_char(std::string_view text, size_t& at);
void append_utf8(std::string& out, char32_t c);

// The character has the Unicode alphabetic or numeric property.
bool is_unicode_alnum(char32_t c);

// The text in its Unicode lower-case form.
std::string unicode_lower(std::string_view text);

}  // namespace brivanta::iptv
