#include "iptv/records.h"

#include <cmath>
#include <limits>

#include "core/text.h"

namespace brivanta::iptv {

namespace {

// The value of the first of `keys` that the object has, or nullptr.
template <size_t N>
const json* first_present(const json& record, const char* const (&keys)[N]) {
    if (!record.is_object()) return nullptr;
    for (const char* key : keys) {
        auto it = record.find(key);
        if (it != record.end()) return &*it;
    }
    return nullptr;
}

const json* member(const json& record, const char* key) {
    if (!record.is_object()) return nullptr;
    auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
}

// The member's text, or empty when it is absent or not text.
std::string text_member(const json& record, const char* key) {
    const json* v = member(record, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A form value: "%XX" a byte, "+" a blank, a stray "%" kept; invalid UTF-8 replaced.
std::string form_decode(std::string_view value) {
    std::string bytes;
    bytes.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%' && i + 2 < value.size() && hex_value(value[i + 1]) >= 0 &&
                   hex_value(value[i + 2]) >= 0) {
            bytes += static_cast<char>(hex_value(value[i + 1]) * 16 + hex_value(value[i + 2]));
            i += 2;
        } else {
            bytes += c;
        }
    }
    return utf8_lossy(bytes);
}

}  // namespace

bool json_truthy(const json& value) {
    switch (value.type()) {
    case json::value_t::boolean:
        return value.get<bool>();
    case json::value_t::number_integer:
        return value.get<int64_t>() != 0;
    case json::value_t::number_unsigned:
        return value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) &&
               value.get<uint64_t>() != 0;
    case json::value_t::string: {
        std::string word = ascii_lower(value.get_ref<const std::string&>());
        return word == "1" || word == "yes" || word == "true";
    }
    default:
        return false;
    }
}

int64_t playlist_record_id(const PlaylistRecord& record) {
    static const char* const keys[] = {"xcapi_id", "xcapiId", "id"};
    const json* v = first_present(record, keys);
    if (!v) return 0;
    switch (v->type()) {
    case json::value_t::number_integer:
        return v->get<int64_t>();
    case json::value_t::number_unsigned:
        return static_cast<int64_t>(v->get<uint64_t>());
    case json::value_t::number_float: {
        double d = std::trunc(v->get<double>());
        if (std::isnan(d)) return 0;
        if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
        if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(d);
    }
    case json::value_t::string:
        return parse_decimal_i64(v->get_ref<const std::string&>()).value_or(0);
    default:
        return 0;
    }
}

bool record_has_xtream_credentials(const PlaylistRecord& record) {
    std::string user = text_member(record, "username");
    std::string pass = text_member(record, "password");
    if (!trim_space(user).empty() && !trim_space(pass).empty()) return true;
    std::string url = text_member(record, "url");
    XtreamAddress address = normalize_xtream_url(trim_space(url), std::nullopt);
    return address.username && !address.username->empty() && address.password && !address.password->empty();
}

std::string normalize_playlist_type(const PlaylistRecord& record) {
    static const char* const keys[] = {"playlist_type", "play_list_type"};
    const json* v = first_present(record, keys);
    std::string word;
    if (v && v->is_string()) word = ascii_lower(trim_space(v->get_ref<const std::string&>()));
    if (word == "xc" || word == "xc_api" || word == "xtream" || word == "xtream_codes") return "xc_api";
    if (word == "m3u" || word == "m3u8" || word.empty())
        return record_has_xtream_credentials(record) ? "xc_api" : "generic_m3u";
    if (word == "vod") return record_has_xtream_credentials(record) ? "vod" : "generic_m3u";
    return word;
}

XtreamAddress normalize_xtream_url(std::string_view url, std::optional<std::string_view> port) {
    XtreamAddress out;
    std::string text(trim_space(url));
    // The scheme is compared without case, so "HTTP://host" is not prefixed a second time.
    bool https = starts_with_ascii_nocase(text, "https://");
    if (!https && !starts_with_ascii_nocase(text, "http://")) text = "http://" + text;
    std::string_view rest = std::string_view(text).substr(https ? 8 : 7);
    std::string_view query;
    bool has_query = false;
    if (auto q = rest.find('?'); q != std::string_view::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
        has_query = true;
    }
    std::string authority(rest.substr(0, rest.find('/')));
    // A "user:password@" before the host is no part of the server's address: the address is
    // shown and stored, and must never carry credentials.
    if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    if (authority.empty()) return out;
    if (authority.find(':') == std::string::npos && port) {
        std::string_view p = trim_space(*port);
        if (!p.empty() && p != "80" && p != "443") authority += ":" + std::string(p);
    }
    if (has_query) {
        size_t start = 0;
        while (start <= query.size()) {
            size_t end = query.find('&', start);
            if (end == std::string_view::npos) end = query.size();
            std::string_view piece = query.substr(start, end - start);
            if (auto eq = piece.find('='); eq != std::string_view::npos) {
                std::string key = ascii_lower(trim_space(piece.substr(0, eq)));
                std::string value = form_decode(piece.substr(eq + 1));
                if (key == "username" && !value.empty()) out.username = value;
                if (key == "password" && !value.empty()) out.password = value;
            }
            start = end + 1;
        }
    }
    out.base = std::string(https ? "https" : "http") + "://" + authority;
    return out;
}

std::optional<PlaylistSource> playlist_source_from_record(const PlaylistRecord& record) {
    static const char* const url_keys[] = {"url", "host"};
    const json* url_value = first_present(record, url_keys);
    if (!url_value || !url_value->is_string()) return std::nullopt;
    std::string url(trim_space(url_value->get_ref<const std::string&>()));
    if (url.empty()) return std::nullopt;

    std::string username = text_member(record, "username");
    std::string password = text_member(record, "password");
    std::optional<std::string> port;
    if (const json* p = member(record, "port")) {
        if (p->is_string()) port = p->get<std::string>();
        else if (p->is_number_integer()) port = p->dump();
    }
    XtreamAddress address = normalize_xtream_url(url, port ? std::optional<std::string_view>(*port) : std::nullopt);
    if (username.empty() && address.username) username = *address.username;
    if (password.empty() && address.password) password = *address.password;

    PlaylistSource source;
    static const char* const name_keys[] = {"name_collection", "collection_name", "name"};
    const json* name = first_present(record, name_keys);
    source.name = name && name->is_string() ? name->get<std::string>() : "Playlist";
    // The id follows the record id's own rule, and only positive ids name an account
    // playlist: a source without one would share the "0_*" cache files with others.
    source.id = playlist_record_id(record);
    if (source.id <= 0) return std::nullopt;
    source.playlist_type = normalize_playlist_type(record);
    const json* primary = member(record, "is_primary_live_tv");
    source.is_primary_live_tv = primary && json_truthy(*primary);

    if (is_generic_m3u(source.playlist_type)) {
        if (!validate_playlist_url(url)) return std::nullopt;
        source.base_url = url;
        return source;
    }
    if (username.empty() || password.empty() || address.base.empty()) return std::nullopt;
    source.base_url = address.base;
    source.username = std::move(username);
    source.password = std::move(password);
    return source;
}

bool is_generic_m3u(std::string_view type) {
    return ascii_lower(trim_space(type)) == "generic_m3u";
}

Result<std::string> validate_playlist_url(std::string_view url) {
    std::string trimmed(trim_space(url));
    std::string lower = ascii_lower(trimmed);
    if (lower.size() >= 5 && (lower.rfind("file:", 0) == 0 || lower.rfind("data:", 0) == 0 ||
                              lower.rfind("blob:", 0) == 0 ||
                              (lower.size() >= 11 && lower.rfind("javascript:", 0) == 0)))
        return fail("Playlist URL must be http or https");
    if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0)
        return fail("Playlist URL must start with http:// or https://");
    std::string_view after = std::string_view(trimmed).substr(trimmed.find("://") + 3);
    std::string_view authority = trim_space(after.substr(0, after.find_first_of("/?#")));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    if (authority.empty()) return fail("Playlist URL has no host");
    return trimmed;
}

std::string playlist_url_hint(std::string_view url) {
    auto sep = url.find("://");
    if (sep == std::string_view::npos) return "playlist";
    std::string_view scheme = url.substr(0, sep);
    std::string_view after = url.substr(sep + 3);
    std::string_view host = after.substr(0, after.find_first_of("/?#"));
    // User information never reaches the hint.
    if (auto at = host.rfind('@'); at != std::string_view::npos) host = host.substr(at + 1);
    if (host.empty()) return std::string(scheme) + "://…";
    return std::string(scheme) + "://" + std::string(host) + "/…";
}

std::string mask_playlist_url(std::string_view text, std::string_view url) {
    if (url.size() <= 7) return std::string(text);
    std::string hint = playlist_url_hint(url);
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t hit = text.find(url, pos);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(pos, hit - pos));
        out += hint;
        pos = hit + url.size();
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace brivanta::iptv
