/*
 * Decodes UTF-8 one character at a time, classifies characters through a single shared locale and
 * builds lower-cased text. The lower-casing loop runs decode, map and encode for each character,
 * handling ASCII without the locale tables. Malformed input never stops it: it decodes to U+FFFD
 * and the position still moves forward.
 */
#include "iptv/unicode_text.h"

#include <locale.h>
#include <wctype.h>

namespace brivanta::iptv {

namespace {

// The character tables of the C.UTF-8 locale, whatever the process's own locale is.
locale_t utf8_locale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        // newlocale returns null when C.UTF-8 is not installed; the fallback tables know no
        // letters beyond ASCII.
        return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }();
    return loc;
}

bool is_cased_letter(char32_t c) {
    return c < 0x80 ? ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') : iswalpha_l(static_cast<wint_t>(c), utf8_locale());
}

}  // namespace

// `at` must be below `s.size()`, since the first byte is read unchecked.
char32_t next_char(std::string_view s, size_t& at) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b = byte(at);
    if (b < 0x80) {
        ++at;
        return b;
    }
    size_t need = b >= 0xf0 && b <= 0xf4 ? 3 : b >= 0xe0 && b < 0xf0 ? 2 : b >= 0xc2 && b < 0xe0 ? 1 : 0;
    // Stray continuation bytes, invalid leads and sequences cut off by the end advance one byte,
    // so E2 82 at the end yields U+FFFD twice.
    if (need == 0 || at + need >= s.size()) {
        ++at;
        return 0xfffd;
    }
    char32_t c = b & (need == 1 ? 0x1f : need == 2 ? 0x0f : 0x07);
    for (size_t k = 1; k <= need; ++k) {
        unsigned char n = byte(at + k);
        if ((n & 0xc0) != 0x80) {
            // Stops on the offending byte without consuming it: in E2 41 42 the "A" is still
            // decoded next.
            at += k;
            return 0xfffd;
        }
        c = (c << 6) | (n & 0x3f);
    }
    // Two-byte overlongs need no test because leads C0 and C1 were already refused. E0 80 AF gives
    // 0x2F, below 0x800, hence U+FFFD.
    bool overlong = (need == 2 && c < 0x800) || (need == 3 && c < 0x10000);
    bool bad = overlong || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff);
    at += need + 1;
    return bad ? 0xfffd : c;
}

// Does not check `c`; callers must pass a valid code point.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

bool is_unicode_alnum(char32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    return iswalnum_l(static_cast<wint_t>(c), utf8_locale());
}

std::string unicode_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        char32_t c = next_char(text, at);
        if (c < 0x80) {
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        } else if (c == 0x130) {
            // Capital I with dot above: "i" and the combining dot above.
            out += 'i';
            // Grows the text from two bytes to three (69 CC 87), so the reserved size is only an
            // estimate.
            append_utf8(out, 0x307);
        } else if (c == 0x3a3) {
            // Capital sigma: the final form when no letter follows it.
            size_t peek = at;
            // Decodes through the copy `peek`, leaving `at` in place so the next pass still lowers
            // that character.
            bool letter_follows = peek < text.size() && is_cased_letter(next_char(text, peek));
            append_utf8(out, letter_follows ? 0x3c3 : 0x3c2);
        } else {
            append_utf8(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8_locale())));
        }
    }
    return out;
}

}  // namespace brivanta::iptv
