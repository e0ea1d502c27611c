// Reading JSON documents that come from outside peers (TMDB, add-on servers, the cloud
// service): bytes that are not valid UTF-8 become U+FFFD before parsing, and a document
// nested deeper than `kMaxJsonDepth` arrays/objects is refused, so a hostile reply cannot
// exhaust the stack of whatever walks, copies or prints the value later.
// Also small readers for members of such documents, with the exact kinds the catalogue
// rules ask for (an integer in the signed 64-bit range, a text, an id written either way).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace brivanta {

constexpr size_t kMaxJsonDepth = 128;

// Parses `body` (made valid UTF-8 first). Errors are the reader's message with its line and
// column, or "JSON nested deeper than 128 levels".
Result<json> parse_remote_json(std::string_view body, size_t max_depth = kMaxJsonDepth);

// Parses `text` as it is (no UTF-8 repair) under the same depth limit: for JSON that comes
// from the page, where nesting is as much the sender's choice as a peer's.
Result<json> parse_json_within_depth(std::string_view text, size_t max_depth = kMaxJsonDepth);

// True when `value` holds arrays or objects nested deeper than `max_depth`; walks without
// recursion, so any depth can be measured.
bool nested_deeper_than(const json& value, size_t max_depth = kMaxJsonDepth);

// The member `key` of an object, or nullptr (not an object, or no such key).
const json* member(const json& value, std::string_view key);
// The first of `keys` that the object has (whatever its value), or nullptr.
const json* first_member(const json& value, std::initializer_list<std::string_view> keys);

// A JSON integer within the signed 64-bit range; fractions, exponents and larger unsigned
// values give none.
std::optional<int64_t> as_int64(const json* value);
// A text value, or nullptr.
const std::string* as_string(const json* value);
// A text that is not empty.
std::optional<std::string> non_empty_string(const json* value);
// A JSON number of any form as a 64-bit float.
std::optional<double> as_double(const json* value);
// An id written either way: a non-empty text unchanged, or a signed 64-bit integer in decimal.
std::optional<std::string> id_text(const json* value);

// A 64-bit value narrowed to its low 32 bits, signed.
int32_t low_32(int64_t value);
// A 64-bit value inside the signed 32-bit range, else none (never wrapped).
std::optional<int32_t> fit_int32(int64_t value);

// The year read from the first four bytes of `text`: they must be whole characters and read
// as a signed decimal number (an optional "+" or "-", then digits only).
std::optional<int32_t> leading_year(std::string_view text);

}  // namespace brivanta
