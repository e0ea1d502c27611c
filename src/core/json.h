// JSON aliases: `json` keeps keys sorted (maps the program assembles), `ordered_json`
// keeps insertion order (typed records written in field order).
#pragma once

#include <nlohmann/json.hpp>

namespace brivanta {
using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;
}  // namespace brivanta
