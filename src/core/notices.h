// Notices of faults the program mended by itself (a damaged file set aside, say), for whoever
// reads its diagnostics: one line each on the standard error stream, which start-up sends to
// the null device unless BRIVANTA_KEEP_STDIO keeps it. A text is said at most once per run.
#pragma once

#include <functional>
#include <string>

namespace brivanta {

// Says `text` unless it was already said in this run.
void notice_once(const std::string& text);

// Sends later notices to `sink` instead (none: the standard error stream again) and forgets
// which texts were said (tests).
void set_notice_sink(std::function<void(const std::string&)> sink);

}  // namespace brivanta
