/*
 * Turns the JSON arguments of a call into typed values and hands them out by key. ArgValues::read
 * walks the row in order: read_one picks the Args reader for the declared type, wrap folds its
 * result into the variant, and clamp_into applies a range if the row has one. Each entry keeps the
 * key, type and optional flag it was read under. The public accessors later look entries up by
 * these, so a command must ask for an argument in the form its row declares.
 */
#include "dispatch/rows.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "dispatch/args.h"

namespace brivanta::dispatch {

namespace {

// Carries a required value into the variant, or passes the reader's error on unchanged.
template <typename T>
Result<ArgValues::Value> wrap(Result<T> r) {
    if (!r) return fail(r.error());
    return ArgValues::Value(std::move(*r));
}

// The more specialised overload, chosen for optional readers. It has three outcomes: an error
// stays an error, an empty optional becomes monostate, and a present value is stored unwrapped, so
// optional_of can tell absent from present by the type held.
template <typename T>
Result<ArgValues::Value> wrap(Result<std::optional<T>> r) {
    if (!r) return fail(r.error());
    if (!*r) return ArgValues::Value(std::monostate{});
    return ArgValues::Value(std::move(**r));
}

Result<ArgValues::Value> read_one(const Args& args, const Arg& a) {
    switch (a.type) {
        case ArgType::Text: return a.optional ? wrap(args.opt_text(a.key)) : wrap(args.text(a.key));
        case ArgType::Bool: return a.optional ? wrap(args.opt_boolean(a.key)) : wrap(args.boolean(a.key));
        case ArgType::Integer: return a.optional ? wrap(args.opt_integer(a.key)) : wrap(args.integer(a.key));
        case ArgType::Int32: return a.optional ? wrap(args.opt_int32(a.key)) : wrap(args.int32(a.key));
        case ArgType::UInt32: return a.optional ? wrap(args.opt_uint32(a.key)) : wrap(args.uint32(a.key));
        case ArgType::Number: return a.optional ? wrap(args.opt_number(a.key)) : wrap(args.number(a.key));
        // From here on the row's optional flag is not consulted: lists, any and object use their
        // one reader, and a text map is read as optional whatever the row says.
        case ArgType::TextList: return wrap(args.text_list(a.key));
        case ArgType::TextMap: return wrap(args.opt_text_map(a.key));
        case ArgType::Any: return wrap(args.any(a.key));
        case ArgType::Object: return wrap(args.object(a.key));
    }
    // Reached only if the type holds none of the listed enumerators, as every case returns.
    return fail("unknown argument type");
}

// Clamps a read number into the row's range.
void clamp_into(ArgValues::Value& v, const std::pair<double, double>& range) {
    auto [low, high] = range;
    // Visits whichever type is held. With a range of 1 to 50, an int32 of 80 becomes 50 and a 0
    // becomes 1; text, booleans, lists and an absent optional (monostate) match neither branch and
    // stay as they are.
    std::visit(
        [&](auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, double>)
                x = std::clamp(x, low, high);
            else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t>)
                x = static_cast<T>(std::clamp(static_cast<double>(x), low, high));
        },
        v);
}

}  // namespace

Result<ArgValues> ArgValues::read(const std::string& command, const std::vector<Arg>& row, const json& args) {
    Args reader(command, args);
    ArgValues values;
    values.command_ = command;
    values.entries_.reserve(row.size());
    for (const Arg& a : row) {
        BRV_TRY(Value v, read_one(reader, a));
        // A number outside the range is adjusted here, not refused, so the command sees only the
        // clamped value.
        if (a.range) clamp_into(v, *a.range);
        values.entries_.push_back(Entry{a.key, a.type, a.optional, std::move(v)});
    }
    return values;
}

const ArgValues::Entry& ArgValues::entry(std::string_view key, ArgType type, bool optional) const {
    // Key, type and optional flag must all match: opt_text on a row declared with arg::text finds
    // nothing and throws. Text maps skip the flag test because they are read as optional either
    // way. If a row repeats a key in the same form, the first entry wins.
    for (const Entry& e : entries_)
        if (e.key == key && e.type == type && (e.optional == optional || type == ArgType::TextMap)) return e;
    throw std::logic_error("command `" + command_ + "` reads the argument `" + std::string(key) +
                           "` that its row does not declare in that form");
}

// Returns a copy, so the result may outlive this object.
template <typename T>
std::optional<T> ArgValues::optional_of(std::string_view key, ArgType type) const {
    const Entry& e = entry(key, type, true);
    if (const T* v = std::get_if<T>(&e.value)) return *v;
    return std::nullopt;
}

// Returns a reference into the stored entry, so what text, text_list, any and object hand out is
// valid only while this ArgValues lives and is not assigned to.
template <typename T>
const T& ArgValues::required_of(std::string_view key, ArgType type) const {
    return std::get<T>(entry(key, type, false).value);
}

const std::string& ArgValues::text(std::string_view k) const { return required_of<std::string>(k, ArgType::Text); }
std::optional<std::string> ArgValues::opt_text(std::string_view k) const { return optional_of<std::string>(k, ArgType::Text); }
bool ArgValues::boolean(std::string_view k) const { return required_of<bool>(k, ArgType::Bool); }
std::optional<bool> ArgValues::opt_boolean(std::string_view k) const { return optional_of<bool>(k, ArgType::Bool); }
int64_t ArgValues::integer(std::string_view k) const { return required_of<int64_t>(k, ArgType::Integer); }
std::optional<int64_t> ArgValues::opt_integer(std::string_view k) const { return optional_of<int64_t>(k, ArgType::Integer); }
int32_t ArgValues::int32(std::string_view k) const { return required_of<int32_t>(k, ArgType::Int32); }
std::optional<int32_t> ArgValues::opt_int32(std::string_view k) const { return optional_of<int32_t>(k, ArgType::Int32); }
uint32_t ArgValues::uint32(std::string_view k) const { return required_of<uint32_t>(k, ArgType::UInt32); }
std::optional<uint32_t> ArgValues::opt_uint32(std::string_view k) const { return optional_of<uint32_t>(k, ArgType::UInt32); }
double ArgValues::number(std::string_view k) const { return required_of<double>(k, ArgType::Number); }
std::optional<double> ArgValues::opt_number(std::string_view k) const { return optional_of<double>(k, ArgType::Number); }
const std::vector<std::string>& ArgValues::text_list(std::string_view k) const {
    return required_of<std::vector<std::string>>(k, ArgType::TextList);
}
std::optional<std::map<std::string, std::string>> ArgValues::opt_text_map(std::string_view k) const {
    return optional_of<std::map<std::string, std::string>>(k, ArgType::TextMap);
}
const json& ArgValues::any(std::string_view k) const { return required_of<json>(k, ArgType::Any); }
const json& ArgValues::object(std::string_view k) const { return required_of<json>(k, ArgType::Object); }

// The temporary reader gets an empty object because only the command name, key and reason are
// supplied for the text, not the call's arguments.
std::string ArgValues::invalid(std::string_view key, std::string_view reason) const {
    return Args(command_, json::object()).invalid(key, reason);
}

}  // namespace brivanta::dispatch
