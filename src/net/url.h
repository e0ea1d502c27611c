// Stand-in for the URL builder until the cloud-client branch lands (replaced then).
#pragma once

#include <string>
#include <string_view>

namespace brivanta::net {

// Percent-encodes every byte but ASCII letters, digits, "-", ".", "_" and "~".
std::string percent_encode(std::string_view text);

}  // namespace brivanta::net
