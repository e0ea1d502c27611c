#include "app/environment.h"

#include <cstdlib>

#include "core/text.h"

namespace brivanta::app {

// Decodes one UTF-8 character at `i` (input already validated) and tells whether it is
// Unicode white space.
static bool unicode_space_at(std::string_view s, size_t i, size_t& len) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        len = 1;
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    }
    unsigned cp;
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else { len = 4; cp = c & 0x07; }
    for (size_t k = 1; k < len && i + k < s.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
           cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

std::vector<std::string> filter_webview2_args(std::string_view value) {
    static constexpr std::string_view dropped[] = {
        "--remote-debugging-port", "--remote-debugging-pipe", "--auto-open-devtools-for-tabs"};
    std::vector<std::string> kept;
    std::string current;
    auto flush = [&] {
        if (current.empty()) return;
        std::string lower = ascii_lower(current);
        bool drop = false;
        for (auto prefix : dropped) drop = drop || lower.rfind(prefix, 0) == 0;
        if (!drop) kept.push_back(current);
        current.clear();
    };
    for (size_t i = 0; i < value.size();) {
        size_t len = 1;
        if (unicode_space_at(value, i, len)) {
            flush();
        } else {
            current.append(value.substr(i, len));
        }
        i += len;
    }
    flush();
    return kept;
}

Result<std::optional<std::string>> clean_webview_environment(bool automation) {
    static constexpr const char* kArgs = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
    if (const char* raw = std::getenv(kArgs); raw && is_valid_utf8(raw)) {
        std::string value(raw);
        std::string joined;
        for (const auto& s : filter_webview2_args(value)) {
            if (!joined.empty()) joined += ' ';
            joined += s;
        }
        if (joined != value && ::setenv(kArgs, joined.c_str(), 1) != 0)
            return fail("cannot write the environment");
    }
    std::optional<std::string> driver_channel;
    if (const char* channel = std::getenv("WEBKIT_INSPECTOR_SERVER"); automation && channel)
        driver_channel = std::string(channel);
    if (::unsetenv("WEBKIT_INSPECTOR_SERVER") != 0 || ::unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER") != 0)
        return fail("cannot write the environment");
    return driver_channel;
}

void choose_page_painting(bool gpu) {
    if (!gpu) ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
}

}  // namespace brivanta::app
