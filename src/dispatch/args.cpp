/*
 * Converts JSON values to C++ types strictly and reports mismatches as text. Args and Fields share
 * the same converters and differ in how they look a value up and word a failure: Args wraps each
 * reason with the key and command and tells a missing key from a null one, while Fields treats
 * both alike and passes type reasons on bare. Both keep only a reference to the JSON they read.
 * Their typed readers hand a converter to a shared required or optional template.
 */
#include "dispatch/args.h"

#include <cmath>
#include <limits>

namespace brivanta::dispatch {

namespace reason {

// Scalars are shown with their value, while arrays and objects are named by kind only, so a large
// argument does not flood the message.
static std::string describe(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case json::value_t::string: return "string " + v.dump();
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
        case json::value_t::number_float: return "floating point `" + v.dump() + "`";
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "value";
    }
}

// A 7 where text was wanted gives: invalid type: integer `7`, expected a string.
std::string type_mismatch(const json& value, std::string_view expected) {
    return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

}  // namespace reason

// Nothing is coerced: the number 5 is refused, not turned into "5".
Result<std::string> as_text(const json& v) {
    if (!v.is_string()) return fail(reason::type_mismatch(v, "a string"));
    return v.get<std::string>();
}

Result<bool> as_bool(const json& v) {
    if (!v.is_boolean()) return fail(reason::type_mismatch(v, "a boolean"));
    return v.get<bool>();
}

// Integral check shared by the integer readers: refuses fractions and non-numbers.
static Result<long double> integral(const json& v, std::string_view expected) {
    // Unsigned is tested first because the JSON library also reports unsigned values as integers.
    // Read as int64_t, 18446744073709551615 would turn into -1.
    if (v.is_number_unsigned()) return static_cast<long double>(v.get<uint64_t>());
    if (v.is_number_integer()) return static_cast<long double>(v.get<int64_t>());
    // Whole-valued floats count as integers: 3.0 passes and 3.5 is refused. The finite test is
    // needed because infinity equals its own floor.
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (std::isfinite(d) && std::floor(d) == d) return static_cast<long double>(d);
    }
    return fail(reason::type_mismatch(v, expected));
}

// Checks the limits of T in long double before any narrowing cast. For as_i32, 3000000000 is above
// 2147483647 and gives: invalid value: integer `3000000000`, expected i32. For as_u32, -1 fails
// against the lower limit 0.
template <typename T>
static Result<T> ranged(const json& v, std::string_view expected) {
    auto n = integral(v, expected);
    if (!n) return fail(n.error());
    if (*n < static_cast<long double>(std::numeric_limits<T>::min()) ||
        *n > static_cast<long double>(std::numeric_limits<T>::max()))
        return fail("invalid value: integer `" + v.dump() + "`, expected " + std::string(expected));
    // Integers are cast from the stored value, not from the long double, so the result does not
    // depend on how many digits a long double holds. Only values stored as floats take the last
    // line.
    if (v.is_number_unsigned()) return static_cast<T>(v.get<uint64_t>());
    if (v.is_number_integer()) return static_cast<T>(v.get<int64_t>());
    return static_cast<T>(*n);
}

Result<int64_t> as_i64(const json& v) { return ranged<int64_t>(v, "i64"); }
Result<int32_t> as_i32(const json& v) { return ranged<int32_t>(v, "i32"); }
Result<uint32_t> as_u32(const json& v) { return ranged<uint32_t>(v, "u32"); }

// Integers are accepted too; those beyond 2^53 may be rounded to the nearest double.
Result<double> as_f64(const json& v) {
    if (!v.is_number()) return fail(reason::type_mismatch(v, "f64"));
    return v.get<double>();
}

// One item that is not a string, null included, fails the whole list. The reason describes that
// item but not its position.
static Result<std::vector<std::string>> as_text_list(const json& v) {
    if (!v.is_array()) return fail(reason::type_mismatch(v, "a sequence"));
    std::vector<std::string> out;
    out.reserve(v.size());
    for (const auto& item : v) {
        auto s = as_text(item);
        if (!s) return fail(s.error());
        out.push_back(std::move(*s));
    }
    return out;
}

// As with lists, one value that is not a string fails the whole map. The result is ordered by key.
static Result<std::map<std::string, std::string>> as_text_map(const json& v) {
    if (!v.is_object()) return fail(reason::type_mismatch(v, "a map"));
    std::map<std::string, std::string> out;
    for (auto it = v.begin(); it != v.end(); ++it) {
        auto s = as_text(it.value());
        if (!s) return fail(s.error());
        out.emplace(it.key(), std::move(*s));
    }
    return out;
}

// Checks only the kind and returns a copy; the members are left for the request type's own reader.
static Result<json> as_object(const json& v) {
    if (!v.is_object()) return fail(reason::type_mismatch(v, "a map"));
    return v;
}

std::string Args::invalid(std::string_view key, std::string_view why) const {
    return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(why);
}

// Arguments that are not an object make every key count as missing. The returned pointer refers
// into args_ and is valid only as long as that JSON is unchanged.
const json* Args::lookup(std::string_view key, bool& missing) const {
    missing = true;
    if (!args_.is_object()) return nullptr;
    auto it = args_.find(key);
    if (it == args_.end()) return nullptr;
    missing = false;
    return it->is_null() ? nullptr : &*it;
}

// Missing and null both give an empty optional, so the flag is not looked at. A value of the wrong
// type is still an error: for opt_integer, null is empty but "5" fails.
template <typename T, typename Convert>
Result<std::optional<T>> Args::read_optional(std::string_view key, Convert convert) const {
    bool missing = false;
    const json* v = lookup(key, missing);
    if (!v) return std::optional<T>{};
    auto r = convert(*v);
    if (!r) return fail(invalid(key, r.error()));
    return std::optional<T>(std::move(*r));
}

// Absence and null get different reasons, so `missing` must be tested before the pointer, which is
// nullptr in both cases.
template <typename T, typename Convert>
Result<T> Args::read_required(std::string_view key, Convert convert) const {
    bool missing = false;
    const json* v = lookup(key, missing);
    if (missing)
        return fail(invalid(key, "command " + command_ + " missing required key " + std::string(key)));
    // Null is reported before the converter runs, so the text says "expected a value" whichever
    // type the caller wanted.
    if (!v) return fail(invalid(key, reason::type_mismatch(json(nullptr), "a value")));
    auto r = convert(*v);
    if (!r) return fail(invalid(key, r.error()));
    return std::move(*r);
}

// The readers from here on differ only in their converter and in whether an absent key is an
// error.
Result<std::string> Args::text(std::string_view k) const { return read_required<std::string>(k, as_text); }
Result<std::optional<std::string>> Args::opt_text(std::string_view k) const { return read_optional<std::string>(k, as_text); }
Result<bool> Args::boolean(std::string_view k) const { return read_required<bool>(k, as_bool); }
Result<std::optional<bool>> Args::opt_boolean(std::string_view k) const { return read_optional<bool>(k, as_bool); }
Result<int64_t> Args::integer(std::string_view k) const { return read_required<int64_t>(k, as_i64); }
Result<std::optional<int64_t>> Args::opt_integer(std::string_view k) const { return read_optional<int64_t>(k, as_i64); }
Result<int32_t> Args::int32(std::string_view k) const { return read_required<int32_t>(k, as_i32); }
Result<std::optional<int32_t>> Args::opt_int32(std::string_view k) const { return read_optional<int32_t>(k, as_i32); }
Result<uint32_t> Args::uint32(std::string_view k) const { return read_required<uint32_t>(k, as_u32); }
Result<std::optional<uint32_t>> Args::opt_uint32(std::string_view k) const { return read_optional<uint32_t>(k, as_u32); }
Result<double> Args::number(std::string_view k) const { return read_required<double>(k, as_f64); }
Result<std::optional<double>> Args::opt_number(std::string_view k) const { return read_optional<double>(k, as_f64); }
Result<std::vector<std::string>> Args::text_list(std::string_view k) const {
    return read_required<std::vector<std::string>>(k, as_text_list);
}
Result<std::optional<std::map<std::string, std::string>>> Args::opt_text_map(std::string_view k) const {
    return read_optional<std::map<std::string, std::string>>(k, as_text_map);
}
Result<json> Args::any(std::string_view k) const {
    bool missing = false;
    // Only the flag matters here, as the pointer cannot tell null from missing. Once it is false
    // the key is known to exist, so the at() below does not throw.
    lookup(k, missing);
    if (missing)
        return fail(invalid(k, "command " + command_ + " missing required key " + std::string(k)));
    // Any JSON value is accepted, null included.
    return args_.at(std::string(k));
}
Result<json> Args::object(std::string_view k) const { return read_required<json>(k, as_object); }

// ---- request object fields ----------------------------------------------------------------

const json* Fields::find(std::string_view field) const {
    // Unlike Args::lookup, this folds a non-object, an absent field and a null into one nullptr. A
    // required field set to null is therefore reported as missing.
    if (!object_.is_object()) return nullptr;
    auto it = object_.find(field);
    if (it == object_.end() || it->is_null()) return nullptr;
    return &*it;
}

// Returns a copy, and null stands for absence, so callers cannot tell an absent field from one set
// to null.
json Fields::raw(std::string_view field) const {
    const json* v = find(field);
    return v ? *v : json(nullptr);
}

// Only the missing case names the field; a converter's reason is returned as it is, for example:
// invalid type: null, expected a string, for a null inside a list.
template <typename T, typename Convert>
static Result<T> required_field(const json* v, std::string_view field, Convert convert) {
    if (!v) return fail("missing field `" + std::string(field) + "`");
    return convert(*v);
}

// An absent field succeeds with an empty optional, while a present one must convert.
template <typename T, typename Convert>
static Result<std::optional<T>> optional_field(const json* v, Convert convert) {
    if (!v) return std::optional<T>{};
    auto r = convert(*v);
    if (!r) return fail(r.error());
    return std::optional<T>(std::move(*r));
}

// These readers pass the result of find straight on, so no pointer into the object is kept after
// the call.
Result<std::string> Fields::text(std::string_view f) const { return required_field<std::string>(find(f), f, as_text); }
Result<std::optional<std::string>> Fields::opt_text(std::string_view f) const { return optional_field<std::string>(find(f), as_text); }
Result<bool> Fields::boolean(std::string_view f) const { return required_field<bool>(find(f), f, as_bool); }
Result<std::optional<bool>> Fields::opt_boolean(std::string_view f) const { return optional_field<bool>(find(f), as_bool); }
Result<int64_t> Fields::integer(std::string_view f) const { return required_field<int64_t>(find(f), f, as_i64); }
Result<std::optional<int64_t>> Fields::opt_integer(std::string_view f) const { return optional_field<int64_t>(find(f), as_i64); }
Result<std::optional<int32_t>> Fields::opt_int32(std::string_view f) const { return optional_field<int32_t>(find(f), as_i32); }
Result<std::optional<uint32_t>> Fields::opt_uint32(std::string_view f) const { return optional_field<uint32_t>(find(f), as_u32); }
Result<std::optional<double>> Fields::opt_number(std::string_view f) const { return optional_field<double>(find(f), as_f64); }
Result<std::optional<std::vector<std::string>>> Fields::opt_text_list(std::string_view f) const {
    return optional_field<std::vector<std::string>>(find(f), as_text_list);
}

}  // namespace brivanta::dispatch
