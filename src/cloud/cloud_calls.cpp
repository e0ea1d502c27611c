#include "cloud/cloud_calls.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <limits>

#include "app/args.h"
#include "app/config.h"
#include "core/files.h"
#include "core/strict_json.h"
#include "core/text.h"

namespace brivanta::cloud::calls {

using app::reason::type_mismatch;

// ---- bases and paths ----------------------------------------------------------------------

std::string cloud_origin() {
    if (const char* file = std::getenv("BRIVANTA_ENDPOINTS"); file && *file) {
        if (auto text = read_file(file)) {
            auto parsed = json::parse(*text, nullptr, false);
            if (parsed.is_object() && parsed.contains("cloud") && parsed["cloud"].is_string())
                return parsed["cloud"].get<std::string>();
        }
    }
    return BRIVANTA_CLOUD_ORIGIN;
}

Result<std::string> endpoint(Base base, std::initializer_list<std::string_view> segments) {
    std::string url = cloud_origin();
    url += base == Base::Account ? "/api/account" : base == Base::V2 ? "/api/v2" : "/api/v1";
    for (std::string_view segment : segments) {
        if (segment.empty()) return fail("Empty id in a cloud path");
        char* escaped = curl_easy_escape(nullptr, segment.data(), static_cast<int>(segment.size()));
        if (!escaped) return fail("Could not encode a cloud path");
        url += '/';
        url += escaped;
        curl_free(escaped);
    }
    return url;
}

// ---- headers and envelope -----------------------------------------------------------------

namespace {

bool has_control_byte(std::string_view v) {
    for (unsigned char c : v)
        if ((c < 32 && c != '\t') || c == 127) return true;
    return false;
}

std::string check_text(const net::HttpResponse& r, size_t budget, std::string_view body) {
    return "HTTP " + http_status_text(r.status) + ": " + cut_text(body, budget);
}

bool ok_status(long s) { return s >= 200 && s <= 299; }

Result<std::optional<std::string>> opt_string(const json& v) {
    if (v.is_null()) return std::optional<std::string>{};
    if (!v.is_string()) return fail(type_mismatch(v, "a string"));
    return std::optional<std::string>(v.get<std::string>());
}

Result<std::optional<int64_t>> opt_i64(const json& v) {
    if (v.is_null()) return std::optional<int64_t>{};
    if (v.is_number_integer() && !v.is_number_unsigned()) return std::optional<int64_t>(v.get<int64_t>());
    if (v.is_number_unsigned() && v.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX))
        return std::optional<int64_t>(static_cast<int64_t>(v.get<uint64_t>()));
    return fail(type_mismatch(v, "i64"));
}

// The envelope with its data passed through `read_data` (typed checks fail the envelope).
template <typename ReadData>
Result<Envelope> envelope_with(std::string_view body, ReadData read_data) {
    BRV_TRY(Envelope e, parse_envelope(body));
    if (e.data) BRV_CHECK(read_data(*e.data));
    return e;
}

Result<AccessTokenData> token_data(const json& v) {
    if (!v.is_object()) return fail(type_mismatch(v, "struct AccessTokenData"));
    AccessTokenData t;
    bool has_access = false;
    for (auto it = v.begin(); it != v.end(); ++it) {
        const std::string& k = it.key();
        if (k == "access_token") {
            if (!it->is_string()) return fail(type_mismatch(*it, "a string"));
            t.access_token = it->get<std::string>();
            has_access = true;
        } else if (k == "refresh_token") { BRV_TRY(t.refresh_token, opt_string(*it)); }
        else if (k == "expires_in") { BRV_TRY(t.expires_in, opt_i64(*it)); }
        else if (k == "token_type") { BRV_TRY(t.token_type, opt_string(*it)); }
        else if (k == "profile_id") { BRV_TRY(t.profile_id, opt_string(*it)); }
    }
    if (!has_access) return fail("missing field `access_token`");
    return t;
}

Result<AccountInfoData> account_info_data(const json& v) {
    if (!v.is_object()) return fail(type_mismatch(v, "struct AccountInfoData"));
    AccountInfoData a;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (it.key() == "id") { BRV_TRY(a.id, opt_i64(*it)); }
        else if (it.key() == "email") { BRV_TRY(a.email, opt_string(*it)); }
        else if (it.key() == "display_name") { BRV_TRY(a.display_name, opt_string(*it)); }
    }
    return a;
}

// Typed check: status, envelope with typed data, success, data present.
template <typename T, typename Read>
Result<T> read_cloud_data(const net::HttpResponse& response, Read read) {
    const std::string body = utf8_lossy(response.body);
    if (!ok_status(response.status)) return fail(check_text(response, 300, body));
    std::optional<T> value;
    auto e = envelope_with(body, [&](const json& data) -> Status {
        BRV_TRY(T v, read(data));
        value = std::move(v);
        return {};
    });
    if (!e) return fail("Bad envelope: " + e.error() + "; body=" + cut_text(body, 200));
    if (!e->success) return fail(e->message.empty() ? std::string("Cloud request failed") : e->message);
    if (!value) return fail("Cloud response missing data");
    return std::move(*value);
}

Result<net::HttpResponse> send(const CloudClient& cloud, const char* method, std::string url, Headers headers,
                               std::string body = {}) {
    net::HttpRequest request;
    request.method = method;
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.body = std::move(body);
    return cloud.http->send(request);
}

// The first of two keys that is present decides.
const json* first_key(const json& o, const char* a, const char* b) {
    if (auto it = o.find(a); it != o.end()) return &*it;
    if (auto it = o.find(b); it != o.end()) return &*it;
    return nullptr;
}

bool flag_of(const json& o, const char* a, const char* b) {
    const json* v = first_key(o, a, b);
    return v && v->is_boolean() && v->get<bool>();
}

}  // namespace

Result<Headers> cloud_headers(const std::string& token, bool with_version) {
    std::string value = token.rfind("Bearer ", 0) == 0 ? token : "Bearer " + token;
    if (has_control_byte(value)) return fail("failed to parse header value");
    Headers h{{"Authorization", value}, {"Content-Type", "application/json"}};
    if (with_version) h.emplace_back("Version", std::to_string(app::kBuildNumber));
    return h;
}

Result<Envelope> parse_envelope(std::string_view body) {
    BRV_TRY(json v, parse_json_unique_keys(body));
    if (!v.is_object()) return fail(type_mismatch(v, "struct Envelope"));
    Envelope e;
    bool has_success = false;
    for (auto it = v.begin(); it != v.end(); ++it) {
        const std::string& k = it.key();
        if (k == "success") {
            if (!it->is_boolean()) return fail(type_mismatch(*it, "a boolean"));
            e.success = it->get<bool>();
            has_success = true;
        } else if (k == "message") {
            if (!it->is_string()) return fail(type_mismatch(*it, "a string"));
            e.message = it->get<std::string>();
        } else if (k == "data") {
            if (!it->is_null()) e.data = *it;
        }
    }
    if (!has_success) return fail("missing field `success`");
    return e;
}

std::string http_status_text(long status) {
    static const std::pair<long, const char*> phrases[] = {
        {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {204, "No Content"}, {301, "Moved Permanently"},
        {302, "Found"}, {304, "Not Modified"}, {400, "Bad Request"}, {401, "Unauthorized"},
        {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"}, {408, "Request Timeout"},
        {409, "Conflict"}, {410, "Gone"}, {413, "Payload Too Large"}, {422, "Unprocessable Entity"},
        {429, "Too Many Requests"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
        {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"}};
    for (const auto& [code, phrase] : phrases)
        if (code == status) return std::to_string(status) + " " + phrase;
    return std::to_string(status) + " <unknown status code>";
}

std::string utf8_lossy(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len && i + len <= bytes.size() && is_valid_utf8(bytes.substr(i, len))) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

Result<std::optional<json>> read_cloud_json(const net::HttpResponse& response) {
    const std::string body = utf8_lossy(response.body);
    if (!ok_status(response.status)) return fail(check_text(response, 300, body));
    auto e = parse_envelope(body);
    if (!e) return fail("Bad envelope: " + e.error() + "; body=" + cut_text(body, 200));
    if (!e->success) return fail(e->message.empty() ? std::string("Cloud request failed") : e->message);
    return e->data;
}

Status expect_cloud_success(const net::HttpResponse& response) {
    BRV_TRY(auto data, read_cloud_json(response));
    (void)data;
    return {};
}

Result<AccessTokenData> read_token_response(const net::HttpResponse& response) {
    return read_cloud_data<AccessTokenData>(response, token_data);
}

void apply_access_token(StoredSession& s, const AccessTokenData& t) {
    s.access_token = t.access_token;
    if (t.refresh_token) {
        if (t.refresh_token->empty()) s.refresh_token.reset();
        else s.refresh_token = t.refresh_token;
    }
    if (t.token_type) s.token_type = t.token_type;
    if (t.expires_in) {
        if (*t.expires_in > 1000000000) {
            s.expires_at = t.expires_in;
        } else {
            int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
            if (now < 0) now = 0;
            int64_t sum = 0;
            s.expires_at = __builtin_add_overflow(now, *t.expires_in, &sum) ? std::numeric_limits<int64_t>::max() : sum;
        }
    }
    if (t.profile_id && !t.profile_id->empty()) s.profile_id = t.profile_id;
}

// ---- account ------------------------------------------------------------------------------

Result<AccountInfoData> fetch_account_information(const CloudClient& cloud, const std::string& access_token) {
    BRV_TRY(Headers headers, cloud_headers(access_token, true));
    BRV_TRY(std::string url, endpoint(Base::V2, {"account", "information"}));
    BRV_TRY(net::HttpResponse response, send(cloud, "GET", url, std::move(headers)));
    return read_cloud_data<AccountInfoData>(response, account_info_data);
}

Result<std::vector<AccountProfile>> fetch_profiles(const CloudClient& cloud, const std::string& access_token) {
    BRV_TRY(Headers headers, cloud_headers(access_token, false));
    BRV_TRY(std::string url, endpoint(Base::V2, {"account", "profiles"}));
    BRV_TRY(net::HttpResponse response, send(cloud, "GET", url, std::move(headers)));
    const std::string body = utf8_lossy(response.body);
    if (!ok_status(response.status)) return fail(check_text(response, 300, body));
    auto e = parse_envelope(body);
    if (!e) return fail("Bad envelope: " + e.error());
    if (!e->success) return fail(e->message);
    if (!e->data) return fail("No profiles data");
    if (!e->data->is_array()) return fail("Profiles data is not an array");
    std::vector<AccountProfile> out;
    for (const json& item : *e->data) {
        if (!item.is_object()) return fail("profile missing id");
        const json* id = first_key(item, "profileId", "profile_id");
        if (!id || !id->is_string()) return fail("profile missing id");
        AccountProfile p;
        p.profile_id = id->get<std::string>();
        if (const json* n = first_key(item, "profileName", "profile_name"); n && n->is_string())
            p.profile_name = n->get<std::string>();
        p.is_kid_profile = flag_of(item, "isKidProfile", "is_kid_profile");
        p.is_default = flag_of(item, "isDefault", "is_default");
        p.pin_enabled = flag_of(item, "pinEnabled", "pin_enabled");
        if (auto it = item.find("language"); it != item.end() && it->is_string()) p.language = it->get<std::string>();
        if (const json* a = first_key(item, "avatarId", "avatar_id"); a && a->is_string()) p.avatar_id = a->get<std::string>();
        out.push_back(std::move(p));
    }
    return out;
}

ordered_json serialize_account_profiles(const std::vector<AccountProfile>& profiles) {
    ordered_json list = ordered_json::array();
    for (const auto& p : profiles) {
        ordered_json o;
        o["profileId"] = p.profile_id;
        o["profileName"] = p.profile_name;
        o["isKidProfile"] = p.is_kid_profile;
        o["isDefault"] = p.is_default;
        o["pinEnabled"] = p.pin_enabled;
        o["language"] = p.language ? ordered_json(*p.language) : ordered_json(nullptr);
        o["avatarId"] = p.avatar_id ? ordered_json(*p.avatar_id) : ordered_json(nullptr);
        list.push_back(std::move(o));
    }
    return list;
}

Result<std::string> verify_profile_pin(const CloudClient& cloud, const std::string& access_token,
                                       const std::string& profile_id, const std::string& pin,
                                       const std::string& device_id) {
    BRV_TRY(std::string url, endpoint(Base::V2, {"account", "profile", profile_id, "verify-pin"}));
    BRV_TRY(Headers headers, cloud_headers(access_token, false));
    json body{{"deviceId", device_id}, {"pin", pin}};
    BRV_TRY(net::HttpResponse response, send(cloud, "POST", url, std::move(headers), body.dump()));
    struct PinVerifyData {
        bool verified = false;
        std::optional<std::string> token;
        std::string message;
    };
    BRV_TRY(PinVerifyData data, read_cloud_data<PinVerifyData>(response, [](const json& v) -> Result<PinVerifyData> {
                if (!v.is_object()) return fail(type_mismatch(v, "struct PinVerifyData"));
                PinVerifyData d;
                for (auto it = v.begin(); it != v.end(); ++it) {
                    if (it.key() == "verified") {
                        if (!it->is_boolean()) return fail(type_mismatch(*it, "a boolean"));
                        d.verified = it->get<bool>();
                    } else if (it.key() == "token") {
                        BRV_TRY(d.token, opt_string(*it));
                    } else if (it.key() == "message") {
                        if (!it->is_string()) return fail(type_mismatch(*it, "a string"));
                        d.message = it->get<std::string>();
                    }
                }
                return d;
            }));
    if (data.verified) {
        if (!data.token || data.token->empty()) return fail("PIN verify returned empty token");
        return *data.token;
    }
    return fail(data.message.empty() ? std::string("PIN verification failed") : data.message);
}

Result<Headers> pin_token_headers(const std::string& access_token, const std::optional<std::string>& pin_token) {
    BRV_TRY(Headers headers, cloud_headers(access_token, false));
    if (pin_token) {
        std::string trimmed(trim_white_space(*pin_token));
        if (!trimmed.empty()) {
            if (has_control_byte(trimmed)) return fail("failed to parse header value");
            headers.emplace_back("X-Profile-Pin-Token", trimmed);
        }
    }
    return headers;
}

// ---- watch state --------------------------------------------------------------------------

Status post_meta_watched(const CloudClient& cloud, const std::string& access_token, const std::string& path,
                         const std::string& media_type, const std::string& tmdb,
                         const std::optional<std::string>& imdb, std::optional<int32_t> season,
                         std::optional<int32_t> episode) {
    json ids{{"tmdb", tmdb}};
    if (imdb && !imdb->empty()) ids["imdb"] = *imdb;
    json body{{"ids", ids}, {"type", media_type}};
    if (season) body["season"] = *season;
    if (episode) body["episode"] = *episode;
    BRV_TRY(Headers headers, cloud_headers(access_token, false));
    BRV_TRY(std::string base, endpoint(Base::V1, {}));
    BRV_TRY(net::HttpResponse response, send(cloud, "POST", base + "/" + path, std::move(headers), body.dump()));
    return expect_cloud_success(response);
}

// ---- stored token -------------------------------------------------------------------------

Result<std::optional<std::string>> session_access_token() {
    BRV_TRY(StoredSession s, load_session());
    if (!s.access_token || s.access_token->empty()) return std::optional<std::string>{};
    return s.access_token;
}

Result<std::string> require_access_token() {
    BRV_TRY(std::optional<std::string> token, session_access_token());
    if (!token) return fail("Not signed in");
    return *token;
}

}  // namespace brivanta::cloud::calls
