// A JSON reader for records that must refuse a key given twice in one object (nlohmann
// keeps the last one silently). The whole input must be one JSON value with only white
// space around it. Error texts are the reader's message without nlohmann's "[json...]"
// prefix, or "duplicate field `k`".
#pragma once

#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace brivanta {

Result<json> parse_json_unique_keys(std::string_view text);

// nlohmann's exception text without its "[json.exception.<kind>.<id>] " prefix.
std::string json_error_text(const std::exception& e);

}  // namespace brivanta
