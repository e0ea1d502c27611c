// HTTP status codes as error texts write them: the number, a blank and the standard reason
// phrase ("404 Not Found"), or the number and "<unknown status code>".
#pragma once

#include <string>

namespace brivanta::net {

std::string status_with_reason(long status);

}  // namespace brivanta::net
