// The page's row of one installed add-on (`addon_row`), built from an account row or from a
// synchronised package, and the short display form of an add-on URL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace brivanta::addons {

struct AddonRow {
    int64_t id = 0;
    std::string name;
    std::optional<std::string> url_hint;     // null when the URL is empty
    std::optional<std::string> package_url;  // left out when the URL is empty
    bool is_active = true;
    std::string kind;
    std::string source;  // "account" or "sync"
    bool manageable = false;
    std::vector<std::string> resources;
};
ordered_json to_json(const AddonRow& row);

// The part before the first "?", cut to 72 bytes at a character boundary with "…".
std::string addon_url_hint(std::string_view url);

// The integer id rule: a JSON integer that fits, or a text that reads as a signed 64-bit
// decimal ("+"/"-" allowed, nothing else); else 0.
int64_t addon_row_id(const json& row);

AddonRow account_addon_row(const json& row);
AddonRow package_addon_row(const json& package);

}  // namespace brivanta::addons
