/*
 * Turns values into compact JSON by appending to a caller's string, and reads them back from
 * simdjson elements under exact type checks. The writers add no commas between members, so the
 * caller places them. A reader answers false for a value it refuses, and read_record passes that
 * on when its field callback returns it.
 */
#include "iptv/cache_json.h"

#include <charconv>
#include <limits>

namespace brivanta::iptv::cache_json {

// Copies plain bytes in runs: `run` marks the first byte not yet copied, and each escape first
// flushes what precedes it. For a"b, the a goes out, then \", and the last append adds b.
void write_string(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Without the cast, bytes of UTF-8 sequences could be negative and pass for control
        // characters.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
}

void write_key(std::string& out, std::string_view key) {
    write_string(out, key);
    out += ':';
}

void write_optional(std::string& out, const std::optional<std::string>& text) {
    if (text) write_string(out, *text);
    else out += "null";
}

void write_int(std::string& out, int64_t value) {
    // The longest value takes 20 characters, sign included, so the conversion cannot run out of
    // room.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

void write_uint(std::string& out, uint64_t value) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

bool parse_document(std::string_view text, simdjson::dom::parser& parser, Element& root) {
    // The parser would read a byte-order mark as a bad character anyway; the form has none.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") return false;
    // The parser validates UTF-8 and refuses anything but white space after the value.
    return !parser.parse(text.data(), text.size(), true).get(root);
}

bool read_string(Element value, std::string& out) {
    std::string_view s;
    if (value.get_string().get(s)) return false;
    out.assign(s);
    return true;
}

bool read_optional(Element value, std::optional<std::string>& out) {
    if (value.is_null()) {
        out.reset();
        return true;
    }
    std::string_view s;
    if (value.get_string().get(s)) return false;
    out.emplace(s);
    return true;
}

bool read_bool(Element value, bool& out) { return !value.get_bool().get(out); }

bool read_i64(Element value, int64_t& out) {
    if (value.type() != simdjson::dom::element_type::INT64) return false;
    return !value.get_int64().get(out);
}

bool read_u64(Element value, uint64_t& out) {
    // simdjson gives UINT64 only to integers above the int64 range, so 5 arrives as INT64 and both
    // types must pass.
    auto type = value.type();
    if (type != simdjson::dom::element_type::INT64 && type != simdjson::dom::element_type::UINT64) return false;
    // A negative integer does not convert.
    return !value.get_uint64().get(out);
}

bool read_i32(Element value, int32_t& out) {
    int64_t v;
    if (!read_i64(value, v) || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

}  // namespace brivanta::iptv::cache_json
