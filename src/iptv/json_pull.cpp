#include "iptv/json_pull.h"

#include "core/remote_json.h"

namespace brivanta::iptv {

namespace {

constexpr int kMaxDepth = static_cast<int>(kMaxJsonDepth);

inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}


}  // namespace



bool JsonPull::enter_array() {
    if (peek() != Kind::array || ++depth_ > kMaxDepth) return fail();
    ++p_;
    return true;
}

bool JsonPull::enter_object() {
    if (peek() != Kind::object || ++depth_ > kMaxDepth) return fail();
    ++p_;
    return true;
}





bool JsonPull::escaped_string_body(const char* start, const char* q, std::string_view& out, std::string& scratch) {
    scratch.assign(start, q);
    for (;;) {
        if (q == end_ || static_cast<unsigned char>(*q) < 0x20) return fail();
        if (*q == '"') break;
        // A reverse solidus: one escape.
        if (end_ - q < 2) return fail();
        char e = q[1];
        q += 2;
        switch (e) {
        case '"': scratch += '"'; break;
        case '\\': scratch += '\\'; break;
        case '/': scratch += '/'; break;
        case 'b': scratch += '\b'; break;
        case 'f': scratch += '\f'; break;
        case 'n': scratch += '\n'; break;
        case 'r': scratch += '\r'; break;
        case 't': scratch += '\t'; break;
        case 'u': {
            if (end_ - q < 4) return fail();
            unsigned cp = 0;
            for (int i = 0; i < 4; ++i) {
                int h = hex_value(q[i]);
                if (h < 0) return fail();
                cp = cp << 4 | static_cast<unsigned>(h);
            }
            q += 4;
            // Surrogates (pairs or lone halves) are left to a full parser.
            if (cp >= 0xD800 && cp <= 0xDFFF) return fail();
            if (cp < 0x80) {
                scratch += static_cast<char>(cp);
            } else if (cp < 0x800) {
                scratch += static_cast<char>(0xC0 | cp >> 6);
                scratch += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                scratch += static_cast<char>(0xE0 | cp >> 12);
                scratch += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
                scratch += static_cast<char>(0x80 | (cp & 0x3F));
            }
            break;
        }
        default: return fail();
        }
        const char* run = q;
        q = json_pull_detail::find_special(q, end_);
        scratch.append(run, q);
    }
    out = scratch;
    p_ = q + 1;
    return true;
}

bool JsonPull::skip_string_body() {
    const char* q = json_pull_detail::find_special(p_, end_);
    for (;;) {
        if (q == end_ || static_cast<unsigned char>(*q) < 0x20) return fail();
        if (*q == '"') break;
        if (end_ - q < 2) return fail();
        char e = q[1];
        q += 2;
        if (e == 'u') {
            if (end_ - q < 4) return fail();
            unsigned cp = 0;
            for (int i = 0; i < 4; ++i) {
                int h = hex_value(q[i]);
                if (h < 0) return fail();
                cp = cp << 4 | static_cast<unsigned>(h);
            }
            if (cp >= 0xD800 && cp <= 0xDFFF) return fail();
            q += 4;
        } else if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' && e != 't') {
            return fail();
        }
        q = json_pull_detail::find_special(q, end_);
    }
    p_ = q + 1;
    return true;
}


bool JsonPull::read_number(bool& is_integer, int64_t& integer) {
    if (peek() != Kind::number) return fail();
    const char* start = p_;
    bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_ || !json_pull_detail::is_digit(*p_)) return fail();
    const char* digits = p_;
    if (*p_ == '0') {
        ++p_;
    } else {
        while (p_ < end_ && json_pull_detail::is_digit(*p_)) ++p_;
    }
    size_t int_digits = static_cast<size_t>(p_ - digits);
    bool fraction = false, exponent = false;
    size_t exponent_digits = 0;
    if (p_ < end_ && *p_ == '.') {
        fraction = true;
        ++p_;
        if (p_ == end_ || !json_pull_detail::is_digit(*p_)) return fail();
        while (p_ < end_ && json_pull_detail::is_digit(*p_)) ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
        exponent = true;
        ++p_;
        if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
        const char* e = p_;
        while (p_ < end_ && json_pull_detail::is_digit(*p_)) ++p_;
        exponent_digits = static_cast<size_t>(p_ - e);
        if (exponent_digits == 0) return fail();
    }
    // A digit right after a leading zero ("01") is no number.
    if (p_ < end_ && json_pull_detail::is_digit(*p_)) return fail();
    is_integer = !fraction && !exponent;
    if (is_integer) {
        // Up to 18 digits always fit a signed 64-bit integer; longer ones and "-0" are left
        // to a full parser, which may read them as another type.
        if (int_digits > 18 || (negative && *digits == '0')) return fail();
        int64_t value = 0;
        for (const char* d = digits; d < p_; ++d) value = value * 10 + (*d - '0');
        integer = negative ? -value : value;
    } else if (p_ - start > 24 || exponent_digits > 2) {
        // A float of plain size is a float for any parser; one that may overflow is not settled here.
        return fail();
    }
    return true;
}

bool JsonPull::literal(std::string_view word) {
    if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return fail();
    p_ += word.size();
    return true;
}

bool JsonPull::read_bool(bool& out) {
    if (peek() != Kind::boolean) return fail();
    out = *p_ == 't';
    return literal(out ? "true" : "false");
}

bool JsonPull::read_null() {
    if (peek() != Kind::null) return fail();
    return literal("null");
}

bool JsonPull::skip_value() {
    switch (peek()) {
    case Kind::object: {
        if (!enter_object()) return false;
        bool first = true;
        while (member_start(first)) {
            if (!skip_string_body() || !member_colon() || !skip_value()) return false;
        }
        return !failed_;
    }
    case Kind::array: {
        if (!enter_array()) return false;
        bool first = true;
        while (next_element(first))
            if (!skip_value()) return false;
        return !failed_;
    }
    case Kind::string:
        ++p_;
        return skip_string_body();
    case Kind::number: {
        bool is_integer;
        int64_t integer;
        return read_number(is_integer, integer);
    }
    case Kind::boolean: {
        bool value;
        return read_bool(value);
    }
    case Kind::null: return read_null();
    case Kind::end: break;
    }
    return fail();
}

bool JsonPull::at_end() {
    skip_space();
    return !failed_ && p_ == end_;
}

}  // namespace brivanta::iptv
