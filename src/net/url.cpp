/*
 * Two encoders share one hex escaper but keep different sets of bytes, so their outputs are not
 * interchangeable. The template filler scans its pattern once from left to right, copies literal
 * text through and sends each value after the base through the percent encoder. When it fails, the
 * partly built URL is dropped and only the error is returned.
 */
#include "net/url.h"

namespace brivanta::net {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// The byte must be unsigned, since a negative char would index outside the hex table. "/" is 0x2F,
// so it gives "%2F".
void append_escaped(std::string& out, unsigned char c) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

std::string form_component(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c == ' ')
            out += '+';
        else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
                 c == '-' || c == '.' || c == '_')
            out += static_cast<char>(c);
        else
            append_escaped(out, c);
    }
    return out;
}

}  // namespace

std::string percent_encode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (is_unreserved(c))
            out += static_cast<char>(c);
        else
            append_escaped(out, c);
    }
    return out;
}

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [key, value] : fields) {
        // Testing the output works even for empty names: after one field it holds at least "=".
        if (!out.empty()) out += '&';
        out += form_component(key);
        out += '=';
        out += form_component(value);
    }
    return out;
}

Result<std::string> fill_url(std::string_view pattern, std::string_view base,
                             std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(pattern.size() + base.size() + 16);
    const std::string_view* next = values.begin();
    bool first = true;
    bool in_query = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Only the pattern is scanned, so a "?" inside the base or a value does not switch the
        // path checks off.
        if (pattern[i] == '?') in_query = true;
        if (pattern[i] != '{' || i + 1 >= pattern.size() || pattern[i + 1] != '}') {
            out += pattern[i];
            continue;
        }
        ++i;
        if (first) {
            out += base;
            first = false;
            continue;
        }
        if (next == values.end()) return fail("URL template has more places than values");
        std::string_view value = *next++;
        if (!in_query) {
            if (value.empty()) return fail(std::string(kMissingIdError));
            // Dots are unreserved, so encoding would leave them as they are and URL normalisation
            // could drop or climb a segment.
            if (value == "." || value == "..") return fail(std::string(kInvalidIdError));
        }
        out += percent_encode(value);
    }
    if (next != values.end()) return fail("URL template has fewer places than values");
    return out;
}

}  // namespace brivanta::net
