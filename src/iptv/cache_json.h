// The JSON form of the playlist cache files, for their writers and strict readers.
// Writing: compact text, strings escaped as JSON requires and every other character as
// itself. Reading (over simdjson's validating parser): UTF-8 without a byte-order mark, one
// value with only white space after it, record keys in any order with unknown keys skipped,
// a listed key twice in one record refused, and exact JSON types (an integer written with a
// fraction or an exponent is not an integer, and must lie in its range).
#pragma once

#include <simdjson.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace brivanta::iptv::cache_json {

using Element = simdjson::dom::element;

// Appends `text` as a JSON string (quoted and escaped).
void write_string(std::string& out, std::string_view text);
// Appends `"key":`.
void write_key(std::string& out, std::string_view key);
// Appends a JSON string, or null for none.
void write_optional(std::string& out, const std::optional<std::string>& text);
void write_int(std::string& out, int64_t value);
void write_uint(std::string& out, uint64_t value);

// Parses one cache file's text; false when it breaks the form's rules. The root stays valid
// while `parser` lives.
bool parse_document(std::string_view text, simdjson::dom::parser& parser, Element& root);

bool read_string(Element value, std::string& out);
// A string or null; null gives none.
bool read_optional(Element value, std::optional<std::string>& out);
bool read_bool(Element value, bool& out);
bool read_i64(Element value, int64_t& out);
bool read_u64(Element value, uint64_t& out);
bool read_i32(Element value, int32_t& out);

// Walks one record: for every member whose key is listed, calls `field(index, value)` with
// the key's position in `keys`; unlisted keys are skipped. Refuses a value that is not an
// object, a listed key met twice, a false answer of `field`, and a missing key of
// `required` (a bit mask of positions).
template <typename F>
bool read_record(Element value, std::initializer_list<std::string_view> keys, uint64_t required, F&& field) {
    simdjson::dom::object object;
    if (value.get_object().get(object)) return false;
    uint64_t seen = 0;
    for (auto member : object) {
        size_t index = 0;
        for (std::string_view key : keys) {
            if (key == member.key) break;
            ++index;
        }
        if (index == keys.size()) continue;
        uint64_t bit = uint64_t{1} << index;
        if (seen & bit) return false;
        seen |= bit;
        if (!field(index, member.value)) return false;
    }
    return (seen & required) == required;
}

}  // namespace brivanta::iptv::cache_json
