// Text cutting at character boundaries, UTF-8 checks and lossy decoding, white-space trimming.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brivanta {

// Cuts `text` to at most `budget` bytes without splitting a UTF-8 character and appends
// "…" when anything was cut; shorter text is returned unchanged.
std::string cut_text(std::string_view text, size_t budget);

// True when `text` is valid UTF-8.
bool is_valid_utf8(std::string_view text);


// The number of Unicode characters in valid UTF-8 `text`, and its first `count` characters.
size_t utf8_length(std::string_view text);
std::string_view utf8_prefix(std::string_view text, size_t count);

// `text` with every invalid sequence replaced by U+FFFD (as `utf8_lossy`).
std::string to_valid_utf8(std::string_view text);

// Lower-cases ASCII letters only.
std::string ascii_lower(std::string_view text);

// True when `text` begins with `prefix`, ASCII letters compared without case.
bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix);

// The value of a text that is wholly a decimal integer with an optional leading "+" or "-"
// and fits a signed 64-bit integer (no blanks allowed); none otherwise.
std::optional<int64_t> parse_decimal_i64(std::string_view text);
// Digits only (a length header, a count): 1 to 19 digits, no sign, no blanks.
std::optional<uint64_t> parse_decimal_u64(std::string_view text);

// `text` without Unicode white space (the White_Space property: tab to carriage return, blank,
// U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) at both
// ends; the text must be UTF-8.
std::string_view trim_space(std::string_view text);

// Decodes bytes as UTF-8, each invalid sequence (its longest valid start, or one byte)
// becoming U+FFFD; valid input comes back unchanged.
std::string utf8_lossy(std::string_view bytes);
// The same, taking over bytes that are already valid instead of copying them.
std::string utf8_lossy(std::string&& bytes);

// The same decoding over a stream of chunks cut anywhere: a sequence cut off at a chunk's end
// is held back and completed by the next chunk, so the text appended equals the lossy
// decoding of all the bytes together.
class Utf8LossyDecoder {
public:
    void feed(std::string_view chunk, std::string& out);
    // Ends the stream: a sequence still held back becomes U+FFFD.
    void finish(std::string& out);

private:
    unsigned char pending_[4];
    size_t pending_size_ = 0;
};

}  // namespace brivanta
