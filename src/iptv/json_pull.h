// A strict pull reader over JSON text, for readers that walk a large answer or file once and
// keep only the members they use, without building a parsed document. It checks the grammar
// of everything it passes over (skipped values included): strings, escapes, numbers,
// literals, nesting. It is deliberately narrower than a full parser: a form it does not
// settle for certain (an integer of 19 or more digits, a float of unusual size, "-0", an
// escaped surrogate, nesting deeper than 256) fails too, so that a caller can hand such a
// text to its full parser and answer what that gives.
// The text must be valid UTF-8 (the caller checks it once, for all of it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brivanta::iptv {

class JsonPull {
public:
    enum class Kind { object, array, string, number, boolean, null, end };

    explicit JsonPull(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    // Failed once anything broke the grammar or the reader's limits; every call after that fails.
    bool failed() const { return failed_; }

    // The kind of the next value, white space skipped; end at the end of the text (or failed).
    inline Kind peek();

    // '[' or '{' consumed; false (and failed) when the next value is something else.
    bool enter_array();
    bool enter_object();
    // Before each element: true when one follows (the separator consumed), false after the
    // closing bracket (consumed) or on failure. `first` starts true and is kept by the caller.
    inline bool next_element(bool& first);
    // Before each member: true with its key (unescaped; it may point into `scratch`) and the
    // colon consumed, false after the closing brace or on failure.
    inline bool next_member(bool& first, std::string_view& key, std::string& scratch);

    // A string value, unescaped (pointing into the text when it holds no escape, else into
    // `scratch`).
    inline bool read_string(std::string_view& out, std::string& scratch);
    // A number value: `is_integer` when written without fraction or exponent (then `integer`
    // holds it).
    bool read_number(bool& is_integer, int64_t& integer);
    bool read_bool(bool& out);
    bool read_null();
    // Any value, checked and passed over.
    bool skip_value();

    // Only white space is left.
    bool at_end();

private:
    bool fail() {
        failed_ = true;
        p_ = end_;
        return false;
    }
    inline void skip_space();
    bool literal(std::string_view word);
    // The next item of an array or object closed by `close`: false at its end (or on a fault).
    inline bool next_item(bool& first, char close);
    // A member's opening quotation mark consumed (true), or the closing brace (false).
    inline bool member_start(bool& first);
    inline bool member_colon();
    // The string body after its opening quotation mark.
    inline bool string_body(std::string_view& out, std::string& scratch);
    // The rest of a string body from its first escape (at `q`) on, unescaped into `scratch`.
    bool escaped_string_body(const char* start, const char* q, std::string_view& out, std::string& scratch);
    bool skip_string_body();

    const char* p_;  // in the text handed to the constructor, which outlives the reader
    const char* end_;
    int depth_ = 0;
    bool failed_ = false;
};


// ---- the reader's hot steps, inline ----

namespace json_pull_detail {

// The first byte from `p` on that ends a run of plain string bytes: a quotation mark, a
// reverse solidus or a control character; `end` when there is none.
inline const char* find_special(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1F);
    while (end - p >= 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)),
                                   _mm_cmpeq_epi8(_mm_max_epu8(x, control), control));
        if (int bits = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(bits));
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20) return p;
    }
    return end;
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace json_pull_detail

inline void JsonPull::skip_space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
}

inline JsonPull::Kind JsonPull::peek() {
    skip_space();
    if (p_ == end_) return Kind::end;
    switch (*p_) {
    case '{': return Kind::object;
    case '[': return Kind::array;
    case '"': return Kind::string;
    case 't':
    case 'f': return Kind::boolean;
    case 'n': return Kind::null;
    default:
        if (*p_ == '-' || json_pull_detail::is_digit(*p_)) return Kind::number;
        fail();
        return Kind::end;
    }
}

inline bool JsonPull::next_item(bool& first, char close) {
    skip_space();
    if (p_ == end_) return fail();
    if (*p_ == close) {
        ++p_;
        --depth_;
        return false;
    }
    if (!first) {
        if (*p_ != ',') return fail();
        ++p_;
    }
    first = false;
    return true;
}

inline bool JsonPull::next_element(bool& first) { return next_item(first, ']'); }

inline bool JsonPull::member_start(bool& first) {
    if (!next_item(first, '}')) return false;
    skip_space();
    if (p_ == end_ || *p_ != '"') return fail();
    ++p_;
    return true;
}

inline bool JsonPull::member_colon() {
    skip_space();
    if (p_ == end_ || *p_ != ':') return fail();
    ++p_;
    return true;
}

inline bool JsonPull::next_member(bool& first, std::string_view& key, std::string& scratch) {
    return member_start(first) && string_body(key, scratch) && member_colon();
}

inline bool JsonPull::string_body(std::string_view& out, std::string& scratch) {
    const char* start = p_;
    const char* q = json_pull_detail::find_special(p_, end_);
    if (q != end_ && *q == '"') {
        out = std::string_view(start, static_cast<size_t>(q - start));
        p_ = q + 1;
        return true;
    }
    return escaped_string_body(start, q, out, scratch);
}

inline bool JsonPull::read_string(std::string_view& out, std::string& scratch) {
    if (peek() != Kind::string) return fail();
    ++p_;
    return string_body(out, scratch);
}

}  // namespace brivanta::iptv
