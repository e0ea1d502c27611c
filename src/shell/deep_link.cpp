#include "shell/deep_link.h"

#include <curl/curl.h>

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
    CURLU* url = curl_url();
    if (!url) return std::nullopt;
    std::optional<std::string> scheme;
    if (curl_url_set(url, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(url, CURLUPART_SCHEME, &part, 0) == CURLUE_OK && part) {
            scheme = ascii_lower(part);
            curl_free(part);
        }
    }
    curl_url_cleanup(url);
    return scheme;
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
