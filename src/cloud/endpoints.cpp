/*
 * Builds the record of outside origins from fixed production values and, when the environment
 * names one, a JSON override file. A process-wide override guarded by one mutex comes before the
 * file, and the file comes before the plain defaults. File values are checked as they are copied
 * over a default record, and the first fault rejects the whole file. A rejected file does not fall
 * back to the defaults: endpoints() then answers with unresolvable origins, while
 * endpoints_status() takes the same path and hands back the text of the fault.
 */
#include "cloud/endpoints.h"

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>

#include "core/base64.h"
#include "core/result.h"
#include "core/files.h"
#include "core/strict_json.h"

namespace brivanta::cloud {

namespace {

// Where every origin points when the override file cannot be used: a reserved name that never
// resolves, so a broken test set-up fails instead of reaching a real service.
constexpr const char* kUnusableOrigin = "https://endpoints-file-unusable.invalid";

void set_cloud_origin(Endpoints& e, std::string origin) {
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    e.cloud_origin = origin;
    e.cloud_account = origin + "/api/account";
    e.cloud_v2 = origin + "/api/v2";
    e.cloud_v1 = origin + "/api/v1";
}

std::string with_final_slash(std::string url) {
    if (url.empty() || url.back() != '/') url += '/';
    return url;
}

// An absolute http or https URL with a host.
Status check_url(std::string_view key, const std::string& url) {
    CURLU* h = curl_url();
    if (!h) return fail("endpoints: out of memory");
    // With flags 0 curl guesses no scheme, so a bare "host/path" fails here instead of being taken
    // as http.
    CURLUcode rc = curl_url_set(h, CURLUPART_URL, url.c_str(), 0);
    char* scheme = nullptr;
    char* host = nullptr;
    // The order of the chain matters: a string_view may not be built from a null pointer, so
    // scheme is compared only after curl has filled it.
    bool ok = rc == CURLUE_OK && curl_url_get(h, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
              curl_url_get(h, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host &&
              (std::string_view(scheme) == "http" || std::string_view(scheme) == "https");
    // Both parts are curl's allocations and are released on success and failure alike; curl_free
    // accepts the null of a part that was never fetched.
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(h);
    if (!ok) return fail("endpoints: `" + std::string(key) + "` is not an http or https URL");
    return {};
}

// Returns the text exactly as written once check_url accepts it. Slashes are not adjusted here;
// the callers for the cloud, Trakt and Simkl keys do that themselves.
Result<std::string> url_value(std::string_view key, const json& value) {
    if (!value.is_string()) return fail("endpoints: `" + std::string(key) + "` must be a text");
    std::string url = value.get<std::string>();
    BRV_CHECK(check_url(key, url));
    return url;
}

// Either both entries pass or the call fails. List order is kept, since the domains are tried in
// that order, and further members of an entry are ignored.
Result<std::vector<PikPakDomain>> pikpak_value(const json& value) {
    if (!value.is_array() || value.size() != 2)
        return fail("endpoints: `pikpakDomains` must be a list of two domains");
    std::vector<PikPakDomain> out;
    for (const auto& item : value) {
        if (!item.is_object() || !item.contains("domain") || !item["domain"].is_string() ||
            !item.contains("signIn") || !item.contains("drive"))
            return fail("endpoints: each of `pikpakDomains` needs domain, signIn and drive");
        PikPakDomain d;
        d.domain = item["domain"].get<std::string>();
        BRV_TRY(d.sign_in, url_value("pikpakDomains.signIn", item["signIn"]));
        BRV_TRY(d.drive, url_value("pikpakDomains.drive", item["drive"]));
        out.push_back(std::move(d));
    }
    return out;
}

// The shape of an updater key: standard base64 of a text whose second line is the base64 of
// the 42-byte Ed25519 key record (algorithm "Ed" or "ED", key id, key). The updater reads the
// key itself when it uses it; this only refuses a value that could never be one.
Result<std::string> updater_key_value(const json& value) {
    const Error bad = fail("endpoints file: `updaterKey` must be the base64 of a minisign public-key file");
    if (!value.is_string()) return bad;
    std::string key = value.get<std::string>();
    auto file = base64_decode(key);
    if (key.empty() || !file) return bad;
    size_t start = file->find('\n');
    if (start == std::string::npos) return bad;
    // The first line is skipped without being looked at. When nothing ends the second line, find
    // gives npos and substr keeps the rest, so a final newline is not required.
    std::string_view line = std::string_view(*file).substr(start + 1);
    line = line.substr(0, line.find('\n'));
    // A file with CRLF line ends leaves a carriage return here, which is not part of the base64
    // text.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto record = base64_decode(line);
    // The 42 bytes are 2 of algorithm, 8 of key id and 32 of key.
    bool ed25519 = record && record->size() == 42 && (record->starts_with("Ed") || record->starts_with("ED"));
    if (!ed25519) return bad;
    // The answer is the outer base64 text as given, not the decoded file, because that is the form
    // updater_key holds.
    return key;
}

// Replaces every origin, so an origin field added to Endpoints needs a line here too or it stays
// empty. trusted_ca_file and updater_key keep their empty defaults.
Endpoints unusable_endpoints() {
    Endpoints e;
    set_cloud_origin(e, kUnusableOrigin);
    for (std::string* s : {&e.tmdb_api_base, &e.tmdb_api_alt_base, &e.tmdb_image_base, &e.real_debrid_api,
                           &e.alldebrid_api, &e.premiumize_api, &e.debrid_link_api, &e.easydebrid_api,
                           &e.offcloud_api, &e.debrider_api, &e.torbox_api, &e.update_origin, &e.web_site})
        *s = kUnusableOrigin;
    e.trakt_api_base = e.simkl_api_base = std::string(kUnusableOrigin) + "/";
    // Two entries, as in the default record, so the rule of exactly two domains holds here as
    // well.
    e.pikpak_domains = {{"invalid", kUnusableOrigin, kUnusableOrigin}, {"invalid", kUnusableOrigin, kUnusableOrigin}};
    return e;
}

struct State {
    std::mutex mutex;
    // Read and written only with the mutex held; nullopt means that the file or the defaults
    // decide.
    std::optional<Endpoints> override_record;
};

State& state() {
    // A function-local static is built on first use, and the language makes that first use
    // thread-safe.
    static State s;
    return s;
}

// The record of the override file. The file is small and only set for tests, so it is read on
// every call: a test that writes a new file is followed at once.
Result<Endpoints> from_file(const std::string& path) {
    auto text = read_file(path);
    if (!text) return fail("endpoints file BRIVANTA_ENDPOINTS_FILE: " + text.error());
    // The overrides start from the production record, so a key the file leaves out keeps its
    // production origin.
    return apply_endpoint_overrides(default_endpoints(), *text);
}

}  // namespace

// The Trakt and Simkl bases are written with their final slash, which their fields promise; the
// cloud build setting may have one or not, as set_cloud_origin strips it.
Endpoints default_endpoints() {
    Endpoints e;
    set_cloud_origin(e, BRIVANTA_CLOUD_ORIGIN);
    e.tmdb_api_base = "https://api.tmdb.org/3";
    e.tmdb_api_alt_base = "https://api.themoviedb.org/3";
    e.tmdb_image_base = "https://image.tmdb.org";
    e.trakt_api_base = "https://api.trakt.tv/";
    e.simkl_api_base = "https://api.simkl.com/";
    e.real_debrid_api = "https://api.real-debrid.com";
    e.alldebrid_api = "https://api.alldebrid.com";
    e.premiumize_api = "https://www.premiumize.me";
    e.debrid_link_api = "https://debrid-link.com";
    e.easydebrid_api = "https://easydebrid.com";
    e.offcloud_api = "https://offcloud.com";
    e.debrider_api = "https://debrider.app";
    e.torbox_api = "https://api.torbox.app";
    e.pikpak_domains = {{"mypikpak.com", "https://user.mypikpak.com", "https://api-drive.mypikpak.com"},
                        {"mypikpak.net", "https://user.mypikpak.net", "https://api-drive.mypikpak.net"}};
    e.update_origin = BRIVANTA_UPDATE_ORIGIN;
    e.web_site = "https://brivanta.app";
    return e;
}

// Works on its own copy of the record, so a fault halfway through discards the changes already
// made and the caller never sees a partly applied file.
Result<Endpoints> apply_endpoint_overrides(Endpoints e, std::string_view json_text) {
    auto parsed = parse_json_unique_keys(json_text);
    if (!parsed) return fail("endpoints file: " + parsed.error());
    const json& o = *parsed;
    if (!o.is_object()) return fail("endpoints file: expected a JSON object");
    // Keys whose value is a URL stored unchanged, each with the field it sets. A new key of that
    // kind needs only a row here; one that needs more work gets its own branch in the loop.
    const std::pair<const char*, std::string Endpoints::*> plain[] = {
        {"tmdbApi", &Endpoints::tmdb_api_base},     {"tmdbApiAlt", &Endpoints::tmdb_api_alt_base},
        {"tmdbImages", &Endpoints::tmdb_image_base}, {"realDebrid", &Endpoints::real_debrid_api},
        {"allDebrid", &Endpoints::alldebrid_api},    {"premiumize", &Endpoints::premiumize_api},
        {"debridLink", &Endpoints::debrid_link_api}, {"easyDebrid", &Endpoints::easydebrid_api},
        {"offcloud", &Endpoints::offcloud_api},      {"debrider", &Endpoints::debrider_api},
        {"torbox", &Endpoints::torbox_api},          {"update", &Endpoints::update_origin},
        {"webSite", &Endpoints::web_site},
    };
    for (auto it = o.begin(); it != o.end(); ++it) {
        const std::string& key = it.key();
        if (key == "cloud") {
            BRV_TRY(std::string url, url_value(key, *it));
            set_cloud_origin(e, url);
            continue;
        }
        if (key == "traktApi" || key == "simklApi") {
            BRV_TRY(std::string url, url_value(key, *it));
            (key == "traktApi" ? e.trakt_api_base : e.simkl_api_base) = with_final_slash(url);
            continue;
        }
        if (key == "pikpakDomains") {
            BRV_TRY(e.pikpak_domains, pikpak_value(*it));
            continue;
        }
        if (key == "trustedCaFile") {
            // The empty test must come before the look at the first character. Only the form of
            // the path is checked, not whether the file exists.
            if (!it->is_string() || it->get<std::string>().empty() || it->get<std::string>()[0] != '/')
                return fail("endpoints file: `trustedCaFile` must be an absolute path");
            e.trusted_ca_file = it->get<std::string>();
            continue;
        }
        if (key == "updaterKey") {
            BRV_TRY(e.updater_key, updater_key_value(*it));
            continue;
        }
        bool known = false;
        for (const auto& [name, member] : plain) {
            if (key != name) continue;
            BRV_TRY(e.*member, url_value(key, *it));
            known = true;
            break;
        }
        // A misspelt key must fail, because otherwise the origin it was meant to replace would
        // silently stay the production one.
        if (!known) return fail("endpoints file: unknown key `" + key + "`");
    }
    return e;
}

json endpoints_pointing_at(const std::string& origin) {
    json o = json::object();
    for (const char* key : {"cloud", "tmdbImages", "traktApi", "simklApi", "realDebrid", "allDebrid", "premiumize",
                            "debridLink", "easyDebrid", "offcloud", "debrider", "torbox", "update", "webSite"})
        o[key] = origin;
    o["tmdbApi"] = origin + "/3";
    o["tmdbApiAlt"] = origin + "/3";
    o["pikpakDomains"] = json::array({{{"domain", "pikpak-1.test"}, {"signIn", origin}, {"drive", origin}},
                                      {{"domain", "pikpak-2.test"}, {"signIn", origin}, {"drive", origin}}});
    return o;
}

// Answers a copy, so a caller's record does not change when the override does. The lock is held
// while the file is read, and nothing called from here may take it again, as the mutex is not
// recursive.
Endpoints endpoints() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.override_record) return *s.override_record;
    const char* path = std::getenv("BRIVANTA_ENDPOINTS_FILE");
    // A variable set to the empty string counts as not set.
    if (!path || !*path) return default_endpoints();
    auto record = from_file(path);
    return record ? *record : unusable_endpoints();
}

Status endpoints_status() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // With an override in force the file is not consulted, so its faults are not reported either.
    if (s.override_record) return {};
    const char* path = std::getenv("BRIVANTA_ENDPOINTS_FILE");
    if (!path || !*path) return {};
    auto record = from_file(path);
    if (!record) return fail(record.error());
    return {};
}

std::optional<Endpoints> set_endpoints_override(std::optional<Endpoints> record) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // After the swap the parameter holds the previous override. Setting A and then B answers
    // nullopt and then A, so nested callers can restore in reverse order.
    std::swap(s.override_record, record);
    return record;
}

}  // namespace brivanta::cloud
