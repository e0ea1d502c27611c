#include "debrid/pikpak_auth.h"

#include <cstdlib>
#include <deque>
#include <mutex>

#include "cloud/endpoints.h"
#include "store/service_keys.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "debrid/toolkit.h"
#include "net/url.h"

namespace brivanta::debrid {

namespace {

__extension__ typedef unsigned __int128 Uint128;

constexpr size_t kMemoryPairs = 8;
constexpr std::string_view kClientVersion = "1.53.2";
constexpr std::string_view kDefaultAppId = "com.pikcloud.pikpak";

struct Settings {
    std::string client_id;
    std::string client_secret;
    std::string user_agent;
};

std::string setting(const char* env, const char* extra_key) {
    if (const char* v = std::getenv(env); v && *v) return std::string(trim_space(v));
    const auto& extra = store::load_app_secrets().extra;
    auto it = extra.find(extra_key);
    return it == extra.end() ? "" : std::string(trim_space(it->second));
}

Settings settings() {
    Settings s;
    s.client_id = setting("BRIVANTA_PIKPAK_CLIENT_ID", "pikpak_client_id");
    s.client_secret = setting("BRIVANTA_PIKPAK_CLIENT_SECRET", "pikpak_client_secret");
    std::string app_id = setting("BRIVANTA_PIKPAK_APP_ID", "pikpak_app_id");
    s.user_agent = "ANDROID-" + (app_id.empty() ? std::string(kDefaultAppId) : app_id) + "/" + std::string(kClientVersion);
    return s;
}

struct TokenMemory {
    std::mutex mutex;
    std::deque<std::pair<std::string, std::string>> pairs;  // oldest first
};

TokenMemory& token_memory() {
    static TokenMemory memory;
    return memory;
}

// E-mail and password when the credential has '@' before its first ':' and text after it.
std::optional<std::pair<std::string, std::string>> email_form(std::string_view credential) {
    size_t colon = credential.find(':');
    if (colon == std::string_view::npos || colon + 1 >= credential.size()) return std::nullopt;
    std::string_view user = credential.substr(0, colon);
    if (user.find('@') == std::string_view::npos) return std::nullopt;
    return std::pair<std::string, std::string>{std::string(user), std::string(credential.substr(colon + 1))};
}

}  // namespace

std::optional<std::string> take_pikpak_refresh_token(std::string_view credential) {
    TokenMemory& m = token_memory();
    std::lock_guard<std::mutex> lock(m.mutex);
    for (auto it = m.pairs.begin(); it != m.pairs.end(); ++it)
        if (it->first == credential) {
            std::string token = std::move(it->second);
            m.pairs.erase(it);
            return token;
        }
    return std::nullopt;
}

void remember_pikpak_refresh_token(std::string_view credential, std::string_view refresh_token) {
    if (credential == refresh_token) return;
    TokenMemory& m = token_memory();
    std::lock_guard<std::mutex> lock(m.mutex);
    std::erase_if(m.pairs, [&](const auto& pair) { return pair.first == credential; });
    m.pairs.emplace_back(std::string(credential), std::string(refresh_token));
    while (m.pairs.size() > kMemoryPairs) m.pairs.pop_front();
}

Result<std::pair<std::string, json>> pikpak_auth_request(const net::HttpClient& http, std::string_view path,
                                                         const json& body, std::string_view secret) {
    Settings s = settings();
    std::string last_error = "PikPak sign-in has no service domain";
    for (const auto& domain : cloud::endpoints().pikpak_domains) {
        net::HttpRequest request = json_post(domain.sign_in + std::string(path) + "?" +
                                                 net::form_encode({{"client_id", s.client_id}}),
                                             body);
        request.headers.emplace_back("User-Agent", s.user_agent);
        auto sent = http.send(request);
        if (!sent) {
            last_error = mask_key(sent.error(), secret);
            continue;
        }
        BRV_TRY(json reply, read_provider_reply(*sent, "PikPak", secret));
        return std::pair<std::string, json>{domain.domain, std::move(reply)};
    }
    return fail(last_error);
}

Result<PikPakAuth> parse_pikpak_auth_reply(const json& reply, std::string_view previous_refresh_token,
                                           std::string_view domain) {
    if (auto code = as_int64(member(reply, "error_code")); code && *code != 0)
        return fail(provider_error_message(reply).value_or("PikPak error " + std::to_string(*code)));
    if (member(reply, "error") && !member(reply, "access_token"))
        return fail(provider_error_message(reply).value_or("PikPak rejected the credential"));
    auto access = non_empty_string(member(reply, "access_token"));
    if (!access) return fail("PikPak returned no access token");
    PikPakAuth auth;
    auth.access_token = *access;
    auth.refresh_token = non_empty_string(member(reply, "refresh_token")).value_or(std::string(previous_refresh_token));
    // The refresh token is what the resolver row keeps: an empty one would fail every later use.
    if (auth.refresh_token.empty()) return fail("PikPak returned no refresh token");
    if (!previous_refresh_token.empty()) remember_pikpak_refresh_token(previous_refresh_token, auth.refresh_token);
    const json* user = member(reply, "sub") ? member(reply, "sub") : member(reply, "user_id");
    if (const std::string* id = as_string(user)) auth.user_id = *id;
    auth.domain = std::string(domain);
    return auth;
}

Result<PikPakAuth> pikpak_sign_in(const net::HttpClient& http, std::string_view credential_text) {
    Settings s = settings();
    if (s.client_id.empty() || s.client_secret.empty()) return fail(std::string(kPikPakNotConfigured));
    const std::string credential(trim_space(credential_text));
    if (auto email = email_form(credential)) {
        const std::string& password = email->second;
        json body = {{"client_id", s.client_id},
                     {"client_secret", s.client_secret},
                     {"password", password},
                     {"username", email->first}};
        BRV_TRY(auto answered, pikpak_auth_request(http, "/v1/auth/signin", body, password));
        auto auth = parse_pikpak_auth_reply(answered.second, "", answered.first);
        if (!auth) {
            if (ascii_lower(auth.error()).find("captcha") != std::string::npos) return fail(std::string(kPikPakCaptcha));
            // The whole credential is masked by the caller; the password alone is masked here.
            return fail(mask_key(auth.error(), password));
        }
        remember_pikpak_refresh_token(credential, auth->refresh_token);
        return auth;
    }
    json body = {{"client_id", s.client_id},
                 {"client_secret", s.client_secret},
                 {"grant_type", "refresh_token"},
                 {"refresh_token", credential}};
    BRV_TRY(auto answered, pikpak_auth_request(http, "/v1/auth/token", body, credential));
    auto auth = parse_pikpak_auth_reply(answered.second, credential, answered.first);
    if (!auth) return fail(mask_key(auth.error(), credential));
    return auth;
}

std::string pikpak_device_id(std::string_view refresh_token) {
    Uint128 state = 0x9e3779b97f4a7c15ULL;
    const Uint128 prime = 0x100000001b3ULL;
    for (unsigned char byte : refresh_token) state = state * prime + byte;
    static const char* digits = "0123456789abcdef";
    std::string hex(32, '0');
    for (int i = 31; i >= 0; --i) {
        hex[static_cast<size_t>(i)] = digits[static_cast<unsigned>(state & 0xF)];
        state >>= 4;
    }
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20, 12);
}

Result<json> pikpak_request(const net::HttpClient& http, std::string method, std::string_view path,
                            const std::optional<json>& body, const PikPakAuth& auth, std::string_view device_id) {
    std::string drive;
    for (const auto& domain : cloud::endpoints().pikpak_domains)
        if (domain.domain == auth.domain) drive = domain.drive;
    if (drive.empty()) return fail("PikPak service domain " + auth.domain + " is not known");
    net::HttpRequest request = body ? json_post(drive + std::string(path), *body) : get_with_query(drive + std::string(path), {});
    request.method = std::move(method);
    request.headers.push_back(bearer(auth.access_token));
    request.headers.emplace_back("X-Device-Id", std::string(device_id));
    request.headers.emplace_back("User-Agent", settings().user_agent);
    return provider_request(http, request, "PikPak", auth.access_token);
}

}  // namespace brivanta::debrid
