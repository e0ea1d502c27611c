// Reading command arguments by key, with the texts the page sees for malformed calls:
//   missing required key  -> "invalid args `K` for command `C`: command C missing required key K"
//   wrong type / null     -> "invalid args `K` for command `C`: <reader's reason>"
// Optional keys may be missing or null; unknown keys are ignored.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace brivanta::dispatch {

class Args {
public:
    Args(std::string command, const json& args) : command_(std::move(command)), args_(args) {}

    Result<std::string> text(std::string_view key) const;
    Result<std::optional<std::string>> opt_text(std::string_view key) const;
    Result<bool> boolean(std::string_view key) const;
    Result<std::optional<bool>> opt_boolean(std::string_view key) const;
    Result<int64_t> integer(std::string_view key) const;
    Result<std::optional<int64_t>> opt_integer(std::string_view key) const;
    Result<int32_t> int32(std::string_view key) const;
    Result<std::optional<int32_t>> opt_int32(std::string_view key) const;
    Result<uint32_t> uint32(std::string_view key) const;
    Result<std::optional<uint32_t>> opt_uint32(std::string_view key) const;
    Result<double> number(std::string_view key) const;
    Result<std::optional<double>> opt_number(std::string_view key) const;
    Result<std::vector<std::string>> text_list(std::string_view key) const;
    Result<std::optional<std::map<std::string, std::string>>> opt_text_map(std::string_view key) const;
    // Any JSON value, passed on unchanged (required: must be present and not null).
    Result<json> any(std::string_view key) const;
    // An object for a request type: present, not null, an object; the type's own reader
    // reads its fields (see `Fields`).
    Result<json> object(std::string_view key) const;

    const std::string& command() const { return command_; }

    // The text for a failed key, filled with the key, the command and the reason.
    std::string invalid(std::string_view key, std::string_view reason) const;

private:
    // The value under `key`, or nullptr when missing or null; `missing` tells which.
    const json* lookup(std::string_view key, bool& missing) const;
    template <typename T, typename Convert>
    Result<std::optional<T>> read_optional(std::string_view key, Convert convert) const;
    template <typename T, typename Convert>
    Result<T> read_required(std::string_view key, Convert convert) const;

    std::string command_;
    const json& args_;  // the call's arguments, which outlive the reader
};

// The reason texts of the JSON reader, shared with the request-object readers.
namespace reason {
std::string type_mismatch(const json& value, std::string_view expected);
}
Result<std::string> as_text(const json& v);
Result<bool> as_bool(const json& v);
Result<int64_t> as_i64(const json& v);
Result<int32_t> as_i32(const json& v);
Result<uint32_t> as_u32(const json& v);
Result<double> as_f64(const json& v);

// Field reader for request objects: "missing field `f`" for a required field that is absent,
// type reasons as above; optional fields may be absent or null; unknown fields are ignored.
class Fields {
public:
    explicit Fields(const json& object) : object_(object) {}
    Result<std::string> text(std::string_view field) const;
    Result<std::optional<std::string>> opt_text(std::string_view field) const;
    Result<bool> boolean(std::string_view field) const;
    Result<std::optional<bool>> opt_boolean(std::string_view field) const;
    Result<int64_t> integer(std::string_view field) const;
    Result<std::optional<int64_t>> opt_integer(std::string_view field) const;
    Result<std::optional<int32_t>> opt_int32(std::string_view field) const;
    Result<std::optional<uint32_t>> opt_uint32(std::string_view field) const;
    Result<std::optional<double>> opt_number(std::string_view field) const;
    Result<std::optional<std::vector<std::string>>> opt_text_list(std::string_view field) const;
    // Any JSON value of the field, or null when absent.
    json raw(std::string_view field) const;

private:
    const json* find(std::string_view field) const;
    const json& object_;  // the request object, which outlives the reader
};

}  // namespace brivanta::dispatch
