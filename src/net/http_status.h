// HTTP status codes as error texts show them: the number, a blank and the standard reason
// phrase ("404 Not Found"), or "<unknown status code>" in place of a phrase the code lacks.
#pragma once

#include <string>
#include <string_view>

namespace brivanta::net {

// The standard reason phrase of a status code; empty when it has none.
std::string_view http_reason_phrase(long status);

// "404 Not Found", "599 <unknown status code>".
std::string http_status_text(long status);

}  // namespace brivanta::net
