#include "streams/info_hash.h"

#include "core/text.h"

namespace brivanta::streams {

Result<std::string> normalize_info_hash(std::string_view text) {
    constexpr std::string_view kMagnet = "magnet:?xt=urn:btih:";
    constexpr std::string_view kUrn = "urn:btih:";
    std::string_view s = trim_space(text);
    while (s.substr(0, kMagnet.size()) == kMagnet) s.remove_prefix(kMagnet.size());
    if (s.size() >= kUrn.size() && s.substr(0, kUrn.size()) == kUrn) s.remove_prefix(kUrn.size());
    s = s.substr(0, s.find('&'));
    std::string hash = ascii_lower(trim_space(s));
    auto all = [&](auto pred) {
        for (char c : hash)
            if (!pred(static_cast<unsigned char>(c))) return false;
        return true;
    };
    auto is_hex = [](unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    auto is_alnum = [](unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); };
    if (hash.size() == 40) {
        if (all(is_hex)) return hash;
        return fail("Invalid infoHash characters");
    }
    if (hash.size() == 32) {
        if (all(is_alnum)) return hash;
        return fail("Invalid infoHash characters");
    }
    return fail("Invalid infoHash length " + std::to_string(hash.size()));
}

}  // namespace brivanta::streams
