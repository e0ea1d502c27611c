// Opens outside URLs in the system's default handler. Only mailto, tel, http and https are
// ever opened; anything else (a file path, another scheme) is refused.
#pragma once

#include <string>

#include "core/result.h"

namespace brivanta::shell {

Status open_url(const std::string& url);

}  // namespace brivanta::shell
