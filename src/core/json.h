// JSON aliases: `json` keeps keys sorted (maps the program assembles), `ordered_json`
// keeps insertion order (typed records written in field order); and an optional value as JSON.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>

namespace brivanta {
using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// The value, or null when there is none.
template <typename T>
ordered_json value_or_null(const std::optional<T>& value) {
    return value ? ordered_json(*value) : ordered_json(nullptr);
}
}  // namespace brivanta
