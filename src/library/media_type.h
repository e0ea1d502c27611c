// The media-type word of the watch state: "tv" for a series, "movie" for everything else.
#pragma once

#include <string>
#include <string_view>

namespace brivanta::library {

// "tv" when the word, trimmed and with ASCII letters lowered, is "series", "show" or "tv";
// else "movie" (also for an empty word).
std::string normalize_media_type(std::string_view word);

}  // namespace brivanta::library
