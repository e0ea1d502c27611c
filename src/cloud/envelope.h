// The cloud service's response envelope {success, message, data, last_check} and its strict
// reader. Rules: leading white space is skipped, the body must be one JSON object with only
// white space after it; "success" is a required boolean; "message" is a text (absent: empty;
// null or another kind: a fault); "data" and "last_check" take any value (null counts as
// absent); other keys are skipped; a known key given twice is a fault. Typed readers read
// "data" as their record in the same pass (`RecordShape` + `DataReader`), so a record of the
// wrong shape makes the whole envelope bad.
//
// Faults read "{what} at line {l} column {c}", e.g. "missing field `success` at line 1 column
// 20". They never quote a text value of the body (so no token can reach them).
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace brivanta::cloud {

struct Envelope {
    bool success = false;
    std::string message;
    std::optional<json> data;        // absent or null: none
    std::optional<json> last_check;  // absent or null: none; not interpreted
};

// Where a member's value ended in the body (byte offset), for fault positions.
struct MemberPosition {
    std::string key;
    size_t end = 0;
};

// The record of a typed reader: its name in faults and the keys it reads, all literals.
struct RecordShape {
    std::string_view name;  // "AccessTokenData"
    std::vector<std::string_view> keys;
};

// The "data" object as a typed reader sees it. Every reader answers a fault text positioned at
// the member's value; none quotes a text value. It refers to the envelope reader's own parse
// (the object, the members' positions, the body), so it lives only while `DataReader` runs.
class RecordView {
public:
    RecordView(const json& object, const std::vector<MemberPosition>& members, size_t end, std::string_view body)
        : object_(object), members_(members), end_(end), body_(body) {}

    // The value under `key`, or nullptr when absent (null is a value here).
    const json* find(std::string_view key) const;
    // "{what} at line l column c", placed at the value of `key` (or the object's end).
    std::string fault(std::string_view what, std::string_view key) const;

    // Text fields: absent or null gives none; another kind is a fault.
    Result<std::optional<std::string>> opt_text(std::string_view key) const;
    // Required text: absent or null gives "missing field `key`".
    Result<std::string> text(std::string_view key) const;
    // A JSON integer in the signed 64-bit range; fractions, texts and larger numbers are faults.
    Result<std::optional<int64_t>> opt_i64(std::string_view key) const;
    // Booleans: absent or null gives none.
    Result<std::optional<bool>> opt_bool(std::string_view key) const;
    // Text or boolean whose null is a fault (absent gives none).
    Result<std::optional<std::string>> text_not_null(std::string_view key) const;
    Result<std::optional<bool>> bool_not_null(std::string_view key) const;

private:
    const json& object_;
    const std::vector<MemberPosition>& members_;
    size_t end_;
    std::string_view body_;
};

using DataReader = std::function<Status(const RecordView&)>;

// The untyped reader: data kept as a JSON value.
Result<Envelope> parse_envelope(std::string_view body);

// The typed reader: a non-null "data" must be an object of `shape` (no known key twice) and is
// handed to `read`, whose fault makes the envelope bad. Data is read whatever "success" says.
Result<Envelope> parse_envelope(std::string_view body, const RecordShape& shape, const DataReader& read);

// Reads a whole body as one JSON value by the same rules (no trailing characters), with faults
// in the same form; used for replies that are not always an envelope.
Result<json> parse_cloud_json(std::string_view body);

// The kind of a JSON value as faults name it: "null", "boolean", "string", "integer",
// "floating point", "sequence", "map".
std::string json_kind(const json& value);

}  // namespace brivanta::cloud
