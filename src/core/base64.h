// Standard base64 (RFC 4648 alphabet with "=" padding): encoding, and a strict decoding that
// refuses anything but whole, correctly padded groups of the standard alphabet (no white
// space, no missing padding, no bits left over in the last group).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brivanta {

std::string base64_encode(std::string_view bytes);

// The decoded bytes, or none when `text` is not strict standard base64.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace brivanta
