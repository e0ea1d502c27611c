// Typed command rows: each row lists its arguments as data (key, type, optional, range), and
// the dispatcher reads an invocation into `ArgValues` before the command function runs, with
// the texts of `Args` for a malformed call. The function then takes plain values:
//   {"catalog_browse", Mode::Task, {arg::text("catalogId"), arg::opt_uint32("page")}, browse}
//   ... std::string id = call.args.text("catalogId");
// A function that asks for a key its row does not declare (or with another type) throws
// std::logic_error, which the dispatcher answers with its text.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace brivanta::dispatch {

enum class ArgType { Text, Bool, Integer, Int32, UInt32, Number, TextList, TextMap, Any, Object };

struct Arg {
    std::string_view key;  // a literal of the command table
    ArgType type = ArgType::Text;
    bool optional = false;
    // Numbers are clamped into [low, high] when set (the integer types keep their own bounds).
    std::optional<std::pair<double, double>> range;

    constexpr Arg within(double low, double high) const {
        Arg a = *this;
        a.range = std::pair<double, double>(low, high);
        return a;
    }
};

// Row builders named as the readers of `Args` are.
namespace arg {
constexpr Arg text(std::string_view k) { return {k, ArgType::Text, false}; }
constexpr Arg opt_text(std::string_view k) { return {k, ArgType::Text, true}; }
constexpr Arg boolean(std::string_view k) { return {k, ArgType::Bool, false}; }
constexpr Arg opt_boolean(std::string_view k) { return {k, ArgType::Bool, true}; }
constexpr Arg integer(std::string_view k) { return {k, ArgType::Integer, false}; }
constexpr Arg opt_integer(std::string_view k) { return {k, ArgType::Integer, true}; }
constexpr Arg int32(std::string_view k) { return {k, ArgType::Int32, false}; }
constexpr Arg opt_int32(std::string_view k) { return {k, ArgType::Int32, true}; }
constexpr Arg uint32(std::string_view k) { return {k, ArgType::UInt32, false}; }
constexpr Arg opt_uint32(std::string_view k) { return {k, ArgType::UInt32, true}; }
constexpr Arg number(std::string_view k) { return {k, ArgType::Number, false}; }
constexpr Arg opt_number(std::string_view k) { return {k, ArgType::Number, true}; }
constexpr Arg text_list(std::string_view k) { return {k, ArgType::TextList, false}; }
constexpr Arg opt_text_map(std::string_view k) { return {k, ArgType::TextMap, true}; }
constexpr Arg any(std::string_view k) { return {k, ArgType::Any, false}; }
constexpr Arg object(std::string_view k) { return {k, ArgType::Object, false}; }
}  // namespace arg

// The arguments of one call, read by the row. Optional values that were absent or null are
// empty optionals.
class ArgValues {
public:
    using Value = std::variant<std::monostate, std::string, bool, int64_t, int32_t, uint32_t, double,
                               std::vector<std::string>, std::map<std::string, std::string>, json>;

    // Reads `args` by `row`, in row order; the first malformed key fails with its text.
    static Result<ArgValues> read(const std::string& command, const std::vector<Arg>& row, const json& args);

    const std::string& text(std::string_view key) const;
    std::optional<std::string> opt_text(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::optional<bool> opt_boolean(std::string_view key) const;
    int64_t integer(std::string_view key) const;
    std::optional<int64_t> opt_integer(std::string_view key) const;
    int32_t int32(std::string_view key) const;
    std::optional<int32_t> opt_int32(std::string_view key) const;
    uint32_t uint32(std::string_view key) const;
    std::optional<uint32_t> opt_uint32(std::string_view key) const;
    double number(std::string_view key) const;
    std::optional<double> opt_number(std::string_view key) const;
    const std::vector<std::string>& text_list(std::string_view key) const;
    std::optional<std::map<std::string, std::string>> opt_text_map(std::string_view key) const;
    const json& any(std::string_view key) const;
    const json& object(std::string_view key) const;

    const std::string& command() const { return command_; }
    // The text for a key whose content the command's own reader refused.
    std::string invalid(std::string_view key, std::string_view reason) const;

private:
    struct Entry {
        std::string_view key;  // the row's key, a literal of the command table
        ArgType type;
        bool optional;
        Value value;
    };
    const Entry& entry(std::string_view key, ArgType type, bool optional) const;
    template <typename T>
    std::optional<T> optional_of(std::string_view key, ArgType type) const;
    template <typename T>
    const T& required_of(std::string_view key, ArgType type) const;

    std::string command_;
    std::vector<Entry> entries_;
};

}  // namespace brivanta::dispatch
