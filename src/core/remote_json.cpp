/*
 * Turns untrusted JSON text into a depth-limited tree and picks typed values out of it. The
 * parsers stop at the container that passes the limit, so the rest of an over-deep tree is not
 * built. The readers take pointers that may be null, so a lookup with `member` can be fed straight
 * into `as_int64` or `id_text`, and a missing key and a wrong kind both end as no value.
 */
#include "core/remote_json.h"

#include <limits>
#include <utility>
#include <vector>

#include "core/strict_json.h"
#include "core/text.h"

namespace brivanta {

namespace {

// Thrown from the parse callback to abandon the parse; it is no json::exception, so it gets a
// handler and message of its own.
struct TooDeep {};

}  // namespace

Result<json> parse_remote_json(std::string_view body, size_t max_depth) {
    return parse_json_within_depth(to_valid_utf8(body), max_depth);
}

bool nested_deeper_than(const json& value, size_t max_depth) {
    // The pending values sit on the heap with their depth, the root being 1. With a limit of 2,
    // [[1]] passes, because the scalar at depth 3 is skipped, while [[[]]] is too deep: empty
    // containers count.
    std::vector<std::pair<const json*, size_t>> open{{&value, 1}};
    while (!open.empty()) {
        auto [v, depth] = open.back();
        open.pop_back();
        if (!v->is_structured()) continue;
        if (depth > max_depth) return true;
        for (const auto& child : *v) open.emplace_back(&child, depth + 1);
    }
    return false;
}

Result<json> parse_json_within_depth(std::string_view text, size_t max_depth) {
    // The callback's depth counts the containers around the one being opened.
    auto guard = [max_depth](int depth, json::parse_event_t event, json&) {
        // The outermost container arrives with depth 0, so >= refuses the same documents as
        // `nested_deeper_than`: with a limit of 2, the third nested array arrives with depth 2 and
        // is refused.
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            static_cast<size_t>(depth) >= max_depth)
            throw TooDeep{};
        return true;
    };
    try {
        return json::parse(text, guard);
    } catch (const TooDeep&) {
        return fail("JSON nested deeper than " + std::to_string(max_depth) + " levels");
    } catch (const json::exception& e) {
        return fail(json_error_text(e));
    }
}

// The pointer leads into `value` and holds only while that document lives and the member is not
// removed.
const json* member(const json& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

const json* first_member(const json& value, std::initializer_list<std::string_view> keys) {
    for (auto key : keys)
        if (const json* m = member(value, key)) return m;
    return nullptr;
}

std::optional<int64_t> as_int64(const json* value) {
    if (!value) return std::nullopt;
    // Unsigned is tested first because is_number_integer() is also true for unsigned values:
    // 9223372036854775808 would otherwise come out negative instead of giving none.
    if (value->is_number_unsigned()) {
        auto u = value->get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (value->is_number_integer()) return value->get<int64_t>();
    return std::nullopt;
}

const std::string* as_string(const json* value) {
    return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

std::optional<std::string> non_empty_string(const json* value) {
    const std::string* s = as_string(value);
    if (!s || s->empty()) return std::nullopt;
    return *s;
}

std::optional<double> as_double(const json* value) {
    if (!value || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

std::optional<std::string> id_text(const json* value) {
    if (auto s = non_empty_string(value)) return s;
    if (auto n = as_int64(value)) return std::to_string(*n);
    return std::nullopt;
}

// Wraps where `fit_int32` refuses: 4294967295 becomes -1 here and none there.
int32_t low_32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

std::optional<int32_t> fit_int32(int64_t value) {
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(value);
}

std::optional<int32_t> leading_year(std::string_view text) {
    if (text.size() < 4) return std::nullopt;
    // Byte 4 must start a character (or end the text) for the four bytes to be whole.
    if (text.size() > 4 && (static_cast<unsigned char>(text[4]) & 0xC0) == 0x80) return std::nullopt;
    // "2024-05-01" gives 2024 and "-123" gives -123; "199" is too short. Four digits at most, so
    // the sum cannot overflow.
    std::string_view head = text.substr(0, 4);
    size_t i = 0;
    bool negative = false;
    if (head[0] == '+' || head[0] == '-') {
        negative = head[0] == '-';
        i = 1;
    }
    int32_t value = 0;
    for (; i < head.size(); ++i) {
        if (head[i] < '0' || head[i] > '9') return std::nullopt;
        value = value * 10 + (head[i] - '0');
    }
    return negative ? -value : value;
}

}  // namespace brivanta
