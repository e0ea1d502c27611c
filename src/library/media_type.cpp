#include "library/media_type.h"

#include "core/text.h"

namespace brivanta::library {

std::string normalize_media_type(std::string_view word) {
    std::string w = ascii_lower(trim_space(word));
    return (w == "series" || w == "show" || w == "tv") ? "tv" : "movie";
}

}  // namespace brivanta::library
