#include "library/request_reading.h"

#include "dispatch/args.h"

namespace brivanta::library {

Status check_request_shape(const json& value, std::string_view name, size_t min_size, size_t max_size) {
    if (value.is_object()) return {};
    if (!value.is_array()) return fail(dispatch::reason::type_mismatch(value, "struct " + std::string(name)));
    size_t n = value.size();
    if (n < min_size)
        return fail("invalid length " + std::to_string(n) + ", expected struct " + std::string(name) + " with " +
                    std::to_string(max_size) + " elements");
    if (n > max_size) return fail("invalid length " + std::to_string(n) + ", expected fewer elements in array");
    return {};
}

}  // namespace brivanta::library
