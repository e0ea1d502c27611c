/*
 * Works on text as raw bytes, with no locale: UTF-8 checking and lossy decoding, cuts at character
 * starts, trimming and decimal parsing. Lossy decoding runs from utf8_lossy through
 * Utf8LossyDecoder::feed, which skips ASCII with skip_ascii and judges the rest with
 * scan_sequence. The decoder keeps a cut-off sequence between calls, so finish must follow the
 * last feed or that tail is lost. trim_space moves inward from both ends with space_len_at and
 * space_len_before. utf8_length and utf8_prefix count on valid input, while is_valid_utf8 and
 * utf8_lossy take arbitrary bytes.
 */
#include "core/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <simdjson.h>

namespace brivanta {

std::string cut_text(std::string_view text, size_t budget) {
    if (text.size() <= budget) return std::string(text);
    // text[end] is the first byte left out, and it is in range because the text is longer than the
    // budget. With "aé" (61 C3 A9) and budget 2, text[2] is a continuation byte, so end drops to 1
    // and the result is "a…". The ellipsis adds three bytes on top of the budget.
    size_t end = budget;
    // Step back over continuation bytes so the cut lands on a character start.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "…";
}

bool is_valid_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len;
        unsigned cp;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return false;
        // Checked before the continuation bytes are read, so a sequence cut off by the end of the
        // text is refused and not read past.
        if (i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Refuses values written in more bytes than they need, surrogates, and values above
        // U+10FFFF. C0 80, for instance, has the right bit pattern but decodes to 0 in two bytes,
        // which is below 0x80.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// Decodes the character starting at `i` (valid UTF-8 assumed); sets its length.
static unsigned decode_at(std::string_view s, size_t i, size_t& len) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    unsigned cp;
    if (c < 0x80) { len = 1; return c; }
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else { len = 4; cp = c & 0x07; }
    // A character cut off by the end counts as one byte long, so a caller stepping by len stays
    // inside the text.
    if (i + len > s.size()) { len = 1; return 0xFFFD; }
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}


size_t utf8_length(std::string_view text) {
    size_t n = 0;
    // Each character has exactly one byte that is not a continuation byte, so counting those
    // counts characters: "é" is C3 A9 and adds one.
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string_view utf8_prefix(std::string_view text, size_t count) {
    size_t i = 0;
    while (i < text.size() && count > 0) {
        size_t len;
        // Called for the length alone; the decoded value is not used here.
        decode_at(text, i, len);
        i += len;
        --count;
    }
    return text.substr(0, std::min(i, text.size()));
}

std::string to_valid_utf8(std::string_view text) { return utf8_lossy(text); }

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace brivanta

namespace brivanta {

// Compares byte by byte, so bytes outside ASCII must match exactly. An empty prefix matches any
// text.
bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

namespace {

// True when s[0, n) is exactly one white-space character.
bool is_space_char(const unsigned char* s, size_t n) {
    switch (n) {
    case 1:
        return s[0] == ' ' || (s[0] >= 0x09 && s[0] <= 0x0D);
    case 2:
        return s[0] == 0xC2 && (s[1] == 0x85 || s[1] == 0xA0);
    case 3:
        if (s[0] == 0xE1) return s[1] == 0x9A && s[2] == 0x80;
        if (s[0] == 0xE2 && s[1] == 0x80) return s[2] <= 0x8A || s[2] == 0xA8 || s[2] == 0xA9 || s[2] == 0xAF;
        if (s[0] == 0xE2 && s[1] == 0x81) return s[2] == 0x9F;
        if (s[0] == 0xE3) return s[1] == 0x80 && s[2] == 0x80;
        return false;
    default:
        return false;
    }
}

// The length of the white-space character starting at `i`, or 0. Needs i < text.size(), since the
// lead byte is read at once to choose the length to test.
size_t space_len_at(std::string_view text, size_t i) {
    auto* s = reinterpret_cast<const unsigned char*>(text.data()) + i;
    size_t left = text.size() - i;
    size_t n = s[0] < 0x80 ? 1 : s[0] < 0xE0 ? 2 : 3;
    return n <= left && is_space_char(s, n) ? n : 0;
}

// The length of the white-space character ending just before `end`, or 0. Trying the short lengths
// first cannot split a longer character: the one-byte test matches ASCII alone, and the lead bytes
// of the longer ones are never continuation bytes.
size_t space_len_before(std::string_view text, size_t end) {
    auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t n = 1; n <= 3 && n <= end; ++n)
        if (is_space_char(s + end - n, n)) return n;
    return 0;
}

// Judges the UTF-8 sequence at p[0] with n > 0 bytes available: its length when valid
// (`valid` set), the length of its invalid start (at least 1) when not, or 0 when the bytes
// end before it could be judged.
size_t scan_sequence(const unsigned char* p, size_t n, bool& valid) {
    unsigned char c = p[0];
    valid = false;
    if (c < 0x80) {
        valid = true;
        return 1;
    }
    size_t len;
    // The allowed range of the second byte. Some lead bytes narrow it: E0 and F0 to exclude
    // overlong forms, ED to exclude surrogates, F4 to stay within U+10FFFF. Later bytes take the
    // full 80 to BF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c == 0xE0) len = 3, lo = 0xA0;
    else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) len = 3;
    else if (c == 0xED) len = 3, hi = 0x9F;
    else if (c == 0xF0) len = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) len = 4;
    else if (c == 0xF4) len = 4, hi = 0x8F;
    else return 1;
    for (size_t k = 1; k < len; ++k) {
        if (k >= n) return 0;
        unsigned char d = p[k];
        // Bytes 0 to k-1 were a good start, so they form one invalid piece and byte k is judged
        // afresh. F0 9F 98 41 returns 3, giving one U+FFFD before "A"; ED A0 80 returns 1 at each
        // of its bytes, giving three.
        if (d < (k == 1 ? lo : 0x80) || d > (k == 1 ? hi : 0xBF)) return k;
    }
    valid = true;
    return len;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The index of the first byte at or after `i` that is not plain ASCII (or `n`), eight bytes at a time.
size_t skip_ascii(const unsigned char* p, size_t i, size_t n) {
    while (i + 8 <= n) {
        uint64_t w;
        // Copied with memcpy because p + i need not be aligned for a 64-bit read.
        std::memcpy(&w, p + i, 8);
        // The mask holds the top bit of each byte, so a non-zero result means a non-ASCII byte is
        // among these eight; the byte loop below then finds which one.
        if (w & 0x8080808080808080ULL) break;
        i += 8;
    }
    while (i < n && p[i] < 0x80) ++i;
    return i;
}

}  // namespace

std::optional<int64_t> parse_decimal_i64(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Accumulated as a negative number so that the smallest value fits.
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        int digit = c - '0';
        // Tests before multiplying, because signed overflow is undefined. For digit 8 the limit is
        // -922337203685477580, which still allows INT64_MIN; for digit 9 the division truncates to
        // -922337203685477579, so the same value is refused.
        if (value < (INT64_MIN + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // INT64_MIN has no positive counterpart, so "9223372036854775808" without a minus sign is
        // refused before the negation.
        if (value == INT64_MIN) return std::nullopt;
        value = -value;
    }
    return value;
}

std::optional<uint64_t> parse_decimal_u64(std::string_view text) {
    // Nineteen nines are below 2^64, so the length limit alone rules out overflow in the loop.
    // Leading zeros count towards it.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    uint64_t v = 0;
    for (char c : text) v = v * 10 + static_cast<uint64_t>(c - '0');
    return v;
}

// The quick test covers 0x21 to 0x7E: subtracting 0x21 as unsigned makes smaller bytes wrap to
// huge values, so one comparison checks both bounds. The result is a view into `text` and lives no
// longer than its bytes.
std::string_view trim_space(std::string_view text) {
    // Most texts begin and end with a printable ASCII character: nothing to look at.
    if (!text.empty() && static_cast<unsigned char>(text.front()) - 0x21u < 0x5Eu &&
        static_cast<unsigned char>(text.back()) - 0x21u < 0x5Eu)
        return text;
    size_t b = 0, e = text.size();
    while (b < e) {
        size_t n = space_len_at(text, b);
        if (!n) break;
        b += n;
    }
    while (e > b) {
        size_t n = space_len_before(text, e);
        if (!n) break;
        e -= n;
    }
    return text.substr(b, e - b);
}

void Utf8LossyDecoder::feed(std::string_view chunk, std::string& out) {
    auto* p = reinterpret_cast<const unsigned char*>(chunk.data());
    size_t n = chunk.size();
    size_t i = 0;
    if (pending_size_) {
        unsigned char tmp[8];
        size_t m = pending_size_;
        std::copy(pending_, pending_ + m, tmp);
        // Tops the held-back bytes up to four, the longest sequence. Bytes borrowed beyond the
        // sequence's end are not consumed, since `i` below is worked out from len.
        for (size_t k = 0; k < n && m < 4; ++k) tmp[m++] = p[k];
        bool valid;
        size_t len = scan_sequence(tmp, m, valid);
        if (len == 0) {  // still cut off: the chunk was shorter than the rest of it
            std::copy(tmp, tmp + m, pending_);
            pending_size_ = m;
            return;
        }
        if (valid) out.append(reinterpret_cast<const char*>(tmp), len);
        else out += kReplacement;
        // The held-back bytes were a valid start, so the sequence ends at or after them.
        i = len - pending_size_;
        pending_size_ = 0;
    }
    // Valid bytes from `run` up to `i` are not yet in `out`; they are appended in one piece when
    // an invalid sequence, a cut-off one or the end of the chunk is reached.
    size_t run = i;
    while ((i = skip_ascii(p, i, n)) < n) {
        bool valid;
        size_t len = scan_sequence(p + i, n - i, valid);
        if (len == 0) {
            out.append(chunk.data() + run, i - run);
            // scan_sequence returns 0 only when fewer bytes are left than the sequence needs, so
            // at most three are stored and pending_ cannot overflow.
            pending_size_ = n - i;
            std::copy(p + i, p + n, pending_);
            return;
        }
        if (valid) {
            i += len;
            continue;
        }
        out.append(chunk.data() + run, i - run);
        out += kReplacement;
        i += len;
        run = i;
    }
    out.append(chunk.data() + run, n - run);
}

void Utf8LossyDecoder::finish(std::string& out) {
    if (pending_size_) out += kReplacement;
    pending_size_ = 0;
}

std::string utf8_lossy(std::string&& bytes) {
    // Valid text (nearly always) is checked with the vectorised validator and kept as it is.
    if (simdjson::validate_utf8(bytes.data(), bytes.size())) return std::move(bytes);
    return utf8_lossy(std::string_view(bytes));
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    Utf8LossyDecoder decoder;
    decoder.feed(bytes, out);
    decoder.finish(out);
    return out;
}

}  // namespace brivanta
