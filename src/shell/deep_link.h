// Deep links of the "brivanta" scheme: the current link, and the hand-over from a second
// start, which is emitted to the page as "deep-link://new-url".
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brivanta::shell {

// The link an argument list carries: exactly two entries, the program path and one text
// whose scheme is "brivanta". Anything else carries none.
std::optional<std::string> deep_link_of(const std::vector<std::string>& args);

// For a second start's argument list: makes its link current and emits it to the page.
// Returns whether anything was emitted.
bool handle_deep_link_args(const std::vector<std::string>& args);

// Sets the current link without emitting (the first start's own arguments).
void set_current_deep_link(std::optional<std::string> url);
// The current link as the list the page expects, or null.
std::optional<std::vector<std::string>> current_deep_link();

// The scheme of a URL, lower-cased: the text before the first ":" when it is a valid scheme
// (whatever follows the ":"); none otherwise.
std::optional<std::string> url_scheme(const std::string& text);

}  // namespace brivanta::shell
