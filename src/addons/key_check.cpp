#include "addons/key_check.h"

#include <mutex>

#include "core/result.h"
#include "addons/resolvers.h"
#include "cloud/endpoints.h"
#include "cloud/request.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "net/http_status.h"
#include "net/url.h"

namespace brivanta::addons {

namespace {

constexpr size_t kClipBytes = 120;

std::mutex& auth_lock() {
    static std::mutex lock;
    return lock;
}

PikPakAuth& auth_slot() {
    static PikPakAuth auth;
    return auth;
}

enum class KeyPlace { Bearer, Query };

// One provider's account request and how its answer reads.
struct Service {
    std::string_view id;
    std::string_view label;  // of "{label} HTTP {}: {}"
    KeyPlace place;
    bool non_json_is_valid;  // a 2xx body that is not JSON counts as null
};

constexpr Service kServices[] = {
    {"torbox", "TorBox", KeyPlace::Bearer, false},
    {"realdebrid", "Real-Debrid", KeyPlace::Bearer, false},
    {"alldebrid", "AllDebrid", KeyPlace::Query, false},
    {"premiumize", "Premiumize", KeyPlace::Query, false},
    {"debridlink", "Debrid-Link", KeyPlace::Bearer, false},
    {"easydebrid", "EasyDebrid", KeyPlace::Bearer, true},
    {"offcloud", "Offcloud", KeyPlace::Query, true},
    {"debrider", "Debrider", KeyPlace::Bearer, true},
};

const Service* find_service(std::string_view id) {
    for (const auto& s : kServices)
        if (s.id == id) return &s;
    return nullptr;
}

Result<std::string> account_url(std::string_view id, const std::string& key) {
    cloud::Endpoints e = cloud::endpoints();
    if (id == "torbox") return net::fill_url("{}/v1/api/user/me", e.torbox_api);
    if (id == "realdebrid") return net::fill_url("{}/rest/1.0/user", e.real_debrid_api);
    if (id == "alldebrid") return net::fill_url("{}/v4/user?agent=Brivanta&apikey={}", e.alldebrid_api, {key});
    if (id == "premiumize") return net::fill_url("{}/api/account/info?apikey={}", e.premiumize_api, {key});
    if (id == "debridlink") return net::fill_url("{}/api/v2/account/infos", e.debrid_link_api);
    if (id == "easydebrid") return net::fill_url("{}/api/v1/user/details", e.easydebrid_api);
    if (id == "offcloud") return net::fill_url("{}/api/account/info?key={}", e.offcloud_api, {key});
    return net::fill_url("{}/api/v1/account", e.debrider_api);
}

// The first present of `keys` decides: its text, or none when it holds another kind.
std::optional<std::string> first_text(const json& object, std::initializer_list<std::string_view> keys) {
    if (const std::string* s = as_string(first_member(object, keys))) return *s;
    return std::nullopt;
}

// `key` inside `outer`, or `outer` itself when it has no such member.
const json& inner_or_self(const json& outer, std::string_view key) {
    const json* inner = member(outer, key);
    return inner ? *inner : outer;
}

bool is_false(const json* v) { return v && v->is_boolean() && !v->get<bool>(); }
bool is_true(const json* v) { return v && v->is_boolean() && v->get<bool>(); }

// Real-Debrid's account record names the account by a text username or e-mail, or by an
// integer id; any other answer (an error object, a list, a bare value, those keys holding
// other kinds) proves nothing about the key.
bool is_real_debrid_account(const json& body) {
    const json* id = member(body, "id");
    return as_string(member(body, "username")) || as_string(member(body, "email")) ||
           (id && id->is_number_integer());
}

struct Verdict {
    bool ok = false;
    std::optional<std::string> username;
    std::optional<std::string> detail;
    std::string error;
};

Verdict judge(std::string_view id, const json& body) {
    Verdict v;
    if (id == "torbox") {
        // An object whose "success" is the boolean true, or which leaves it out, accepts the key;
        // "success" of any other value or an answer that is no object proves nothing about it.
        const json* success = member(body, "success");
        v.ok = body.is_object() && (!success || is_true(success));
        if (v.ok) v.username = first_text(inner_or_self(body, "data"), {"email", "user", "username"});
        else v.error = first_text(body, {"detail", "error"}).value_or("TorBox rejected key");
    } else if (id == "realdebrid") {
        v.ok = is_real_debrid_account(body);
        if (v.ok) {
            v.username = first_text(body, {"username", "email"});
            if (const std::string* t = as_string(member(body, "type"))) v.detail = *t;
        } else {
            v.error = non_empty_string(member(body, "error")).value_or("Real-Debrid answer is not an account record");
        }
    } else if (id == "alldebrid") {
        const std::string* status = as_string(member(body, "status"));
        v.ok = status && *status == "success";
        if (v.ok) {
            const json* data = member(body, "data");
            const json* user = data ? member(*data, "user") : nullptr;
            v.username = first_text(user ? *user : body, {"username", "email"});
        } else {
            const json* error = member(body, "error");
            const std::string* message = error ? as_string(member(*error, "message")) : nullptr;
            v.error = message ? *message : "AllDebrid rejected key";
        }
    } else if (id == "premiumize") {
        const std::string* status = as_string(member(body, "status"));
        v.ok = !(status && *status == "error");
        if (v.ok) {
            if (const json* customer = member(body, "customer_id")) v.username = customer->dump();
            else if (const std::string* email = as_string(member(body, "email"))) v.username = *email;
            if (const json* until = member(body, "premium_until")) v.detail = "premium_until=" + until->dump();
        } else {
            const std::string* message = as_string(member(body, "message"));
            v.error = message ? *message : "Premiumize rejected key";
        }
    } else if (id == "debridlink") {
        v.ok = !is_false(member(body, "success"));
        if (v.ok) v.username = first_text(inner_or_self(body, "value"), {"username", "email"});
        else v.error = "Debrid-Link rejected key";
    } else if (id == "easydebrid") {
        v.ok = true;
        if (const json* uid = member(body, "id")) v.username = uid->dump();
        else if (const std::string* email = as_string(member(body, "email"))) v.username = *email;
    } else if (id == "offcloud") {
        v.ok = true;
        if (const json* who = first_member(body, {"email", "userId"}))
            v.username = who->is_string() ? who->get<std::string>() : who->dump();
    } else {
        v.ok = true;
        v.username = first_text(body, {"email", "username"});
    }
    return v;
}

ResolverValidateResult refused(const std::string& provider, std::string error) {
    ResolverValidateResult r;
    r.provider = provider;
    r.error = std::move(error);
    return r;
}

ResolverValidateResult check_http_service(const net::HttpClient& http, const Service& service,
                                          const std::string& key) {
    const std::string provider(service.id);
    auto url = account_url(service.id, key);
    if (!url) return refused(provider, url.error());
    net::HttpRequest request;
    request.url = *url;
    // An account record is a few hundred bytes.
    request.max_body_bytes = size_t{1} << 20;
    request.body_name = std::string(service.label) + " answer";
    if (service.place == KeyPlace::Bearer) {
        std::string value = "Bearer " + key;
        if (!cloud::is_valid_header_value(value)) return refused(provider, std::string(cloud::kHeaderValueError));
        request.headers.emplace_back("Authorization", std::move(value));
    }
    auto response = http.send(request);
    if (!response) return refused(provider, mask_key(response.error(), key));
    std::string body = utf8_lossy(response->body);
    if (response->status < 200 || response->status > 299)
        return refused(provider, std::string(service.label) + " HTTP " + net::http_status_text(response->status) +
                                     ": " + clip_resolver_text(mask_key(body, key), kClipBytes));
    json document;
    if (auto parsed = parse_remote_json(body)) document = std::move(*parsed);
    else if (!service.non_json_is_valid) return refused(provider, mask_key(parsed.error(), key));
    Verdict v = judge(service.id, document);
    if (!v.ok) return refused(provider, mask_key(v.error, key));
    ResolverValidateResult r;
    r.ok = true;
    r.provider = provider;
    r.username = std::move(v.username);
    r.detail = std::move(v.detail);
    return r;
}

ResolverValidateResult check_pikpak(const net::HttpClient& http, const std::string& key) {
    PikPakAuth auth = pikpak_auth();
    if (!auth.sign_in) return refused("pikpak", "PikPak sign-in is not available");
    auto tokens = auth.sign_in(http, key);
    if (!tokens) return refused("pikpak", mask_key(tokens.error(), key));
    ResolverValidateResult r;
    r.ok = true;
    r.provider = "pikpak";
    r.username = tokens->user_id;
    return r;
}

}  // namespace

ordered_json to_json(const ResolverValidateResult& r) {
    auto opt = [](const std::optional<std::string>& s) { return s ? ordered_json(*s) : ordered_json(nullptr); };
    ordered_json out;
    out["ok"] = r.ok;
    out["provider"] = r.provider;
    out["username"] = opt(r.username);
    out["detail"] = opt(r.detail);
    out["error"] = opt(r.error);
    return out;
}

void set_pikpak_auth(PikPakAuth auth) {
    std::lock_guard<std::mutex> guard(auth_lock());
    auth_slot() = std::move(auth);
}

PikPakAuth pikpak_auth() {
    std::lock_guard<std::mutex> guard(auth_lock());
    return auth_slot();
}

std::string clip_resolver_text(std::string_view text, size_t limit) { return cut_text(text, limit); }

std::string mask_key(std::string_view text, std::string_view key) {
    std::string out(text);
    if (key.empty()) return out;
    for (const std::string& form : {std::string(key), net::percent_encode(key)}) {
        for (size_t at = out.find(form); at != std::string::npos; at = out.find(form, at + kKeyMask.size()))
            out.replace(at, form.size(), kKeyMask);
    }
    return out;
}

ResolverValidateResult check_resolver_key(const net::HttpClient& http, const std::string& provider,
                                          const std::string& key) {
    if (provider == "pikpak") return check_pikpak(http, key);
    const Service* service = find_service(provider);
    if (!service) return refused(provider, "Validate not implemented for '" + provider + "'");
    return check_http_service(http, *service, key);
}

Result<ResolverValidateResult> resolvers_validate(const net::HttpClient& http, std::string_view name,
                                                  std::string_view credential) {
    BRV_TRY(std::string provider, normalize_resolver_provider(name));
    BRV_TRY(std::string key, check_resolver_key_text(credential));
    return check_resolver_key(http, provider, key);
}

}  // namespace brivanta::addons
