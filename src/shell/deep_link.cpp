#include "shell/deep_link.h"

#include <mutex>

#include "shell/config.h"
#include "core/text.h"
#include "dispatch/events.h"

namespace brivanta::shell {

namespace {
std::mutex& link_mutex() {
    static std::mutex m;
    return m;
}
std::optional<std::string>& current_link() {
    static std::optional<std::string> link;
    return link;
}
}  // namespace

std::optional<std::string> url_scheme(const std::string& text) {
    // A scheme is a letter, then letters, digits, "+", "-" or ".", up to the first ":"; what
    // follows may be anything ("brivanta:detail/x", a raw space in a query). Blanks and
    // control bytes around the text are ignored, as URL readers do.
    size_t begin = 0;
    while (begin < text.size() && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
    size_t colon = text.find(':', begin);
    if (colon == std::string::npos || colon == begin) return std::nullopt;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(text[begin])) return std::nullopt;
    for (size_t i = begin + 1; i < colon; ++i) {
        char c = text[i];
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    return ascii_lower(std::string_view(text).substr(begin, colon - begin));
}

std::optional<std::string> deep_link_of(const std::vector<std::string>& args) {
    if (args.size() != 2) return std::nullopt;
    auto scheme = url_scheme(args[1]);
    if (!scheme || *scheme != brivanta::kUrlScheme) return std::nullopt;
    return args[1];
}

bool handle_deep_link_args(const std::vector<std::string>& args) {
    auto link = deep_link_of(args);
    if (!link) return false;
    set_current_deep_link(link);
    dispatch::emit_event("deep-link://new-url", ordered_json::array({*link}));
    return true;
}

void set_current_deep_link(std::optional<std::string> url) {
    std::lock_guard<std::mutex> g(link_mutex());
    current_link() = std::move(url);
}

std::optional<std::vector<std::string>> current_deep_link() {
    std::lock_guard<std::mutex> g(link_mutex());
    if (!current_link()) return std::nullopt;
    return std::vector<std::string>{*current_link()};
}

}  // namespace brivanta::shell
