#include "core/remote_json.h"

#include <limits>

#include "core/strict_json.h"

namespace brivanta {

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0 when the bytes there are not one.
size_t valid_sequence(std::string_view s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return 1;
    size_t len;
    unsigned cp;
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
    else return 0;
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

struct TooDeep {};

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        size_t len = valid_sequence(bytes, i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

Result<json> parse_remote_json(std::string_view body, size_t max_depth) {
    std::string text = utf8_lossy(body);
    // The callback's depth counts the containers around the one being opened.
    auto guard = [max_depth](int depth, json::parse_event_t event, json&) {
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
