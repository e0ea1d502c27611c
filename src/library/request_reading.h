// Reading the page's request objects of the watch-state commands in their two forms: an object
// read by key, or an array of the fields in order. Texts are the JSON reader's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace brivanta::library {

// Nothing when `value` is an object, or an array of `min_size` to `max_size` elements; else
// "invalid type: …, expected struct {name}" or "invalid length {n}, expected struct {name}
// with {max_size} elements" (too few) / "… expected fewer elements in array" (too many).
Status check_request_shape(const json& value, std::string_view name, size_t min_size, size_t max_size);

}  // namespace brivanta::library
