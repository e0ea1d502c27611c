#include "addons/addons.h"

#include <chrono>
#include <set>

#include "core/result.h"
#include "cloud/endpoints.h"
#include "cloud/envelope.h"
#include "cloud/request.h"
#include "cloud/session.h"
#include "core/text.h"
#include "net/url.h"

namespace brivanta::addons {

namespace {

constexpr size_t kListBudget = 200;
constexpr size_t kWriteBudget = 240;

struct Answer {
    net::HttpResponse response;
    std::string text;  // the body as UTF-8
};

Result<Answer> exchange(const cloud::CloudClient& cloud, const std::string& token, std::string method,
                        Result<std::string> url, std::string body) {
    if (!url) return fail(url.error());
    BRV_TRY(cloud::Headers headers, cloud::cloud_headers(token, false));
    BRV_TRY(net::HttpResponse response, cloud::send_cloud(cloud, std::move(method), *url, std::move(headers), std::move(body)));
    std::string text = cloud::response_text(response);
    return Answer{std::move(response), std::move(text)};
}

bool ok_status(const net::HttpResponse& r) { return r.status >= 200 && r.status <= 299; }

// Steps 5 to 7 of every call: the status, the envelope and its success.
Result<cloud::Envelope> checked_envelope(const Answer& a, size_t budget) {
    if (!ok_status(a.response)) return cloud::cloud_status_failure(a.response.status, a.text, budget);
    auto envelope = cloud::parse_envelope(a.text);
    if (!envelope) return fail("Bad envelope: " + envelope.error());
    if (!envelope->success) return fail(cloud::cloud_refusal_text(*envelope, cloud::kCloudRequestFailed));
    return std::move(*envelope);
}

std::vector<json> data_elements(const cloud::Envelope& e) {
    std::vector<json> out;
    if (e.data && e.data->is_array())
        for (const auto& v : *e.data) out.push_back(v);
    return out;
}


std::string trim_ascii(std::string_view s) { return std::string(trim_space(to_valid_utf8(s))); }

}  // namespace

std::string normalize_addon_url(std::string_view url) {
    std::string_view s = url.substr(0, url.find('?'));
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return ascii_lower(s);
}

std::string addon_base_url(std::string_view manifest_url) {
    auto slash = manifest_url.rfind('/');
    return std::string(slash == std::string_view::npos ? manifest_url : manifest_url.substr(0, slash));
}

std::string addon_display_name(const json& row) {
    auto decide = [](const json& v) { return v.is_string() ? v.get<std::string>() : std::string("addon"); };
    if (row.is_object()) {
        for (const char* key : {"third_party_name", "thirdPartyName", "master_name", "name"})
            if (auto it = row.find(key); it != row.end()) return decide(*it);
        if (auto it = row.find("title"); it != row.end()) return decide(*it);
    }
    return "addon";
}

std::string addon_manifest_url(const json& row) {
    if (!row.is_object()) return "";
    auto it = row.find("manifest");
    if (it == row.end()) it = row.find("url");
    if (it == row.end() || !it->is_string()) return "";
    return it->get<std::string>();
}

bool has_orion_key(std::string_view url) { return ascii_lower(url).find("orion=") != std::string::npos; }

std::string utc_timestamp(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    int64_t days = seconds / 86400, rest = seconds % 86400;
    // Civil date from a day count (proleptic Gregorian calendar).
    int64_t z = days + 719468;
    int64_t era = z / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", static_cast<long long>(y),
                  static_cast<long long>(m), static_cast<long long>(d), static_cast<long long>(rest / 3600),
                  static_cast<long long>(rest % 3600 / 60), static_cast<long long>(rest % 60));
    return buf;
}

void stamp_last_updated(std::vector<json>& packages) {
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    std::string stamp = utc_timestamp(now.count());
    for (auto& p : packages)
        if (p.is_object()) p["last_updated"] = stamp;
}

std::vector<json> dedupe_packages(const std::vector<json>& packages) {
    std::set<std::pair<std::string, std::string>> seen;
    std::vector<json> out;
    for (const auto& p : packages) {
        std::string url, type;
        if (p.is_object()) {
            if (auto it = p.find("url"); it != p.end() && it->is_string()) url = normalize_addon_url(it->get<std::string>());
            if (auto it = p.find("type"); it != p.end() && it->is_string()) type = ascii_lower(it->get<std::string>());
        }
        if (url.empty()) continue;
        if (seen.insert({url, type}).second) out.push_back(p);
    }
    return out;
}

json build_thirdparty_record(const std::optional<std::string>& id, const std::string& name,
                             const std::string& manifest_url, bool active) {
    std::string url = trim_ascii(manifest_url);
    const std::string suffix = "/manifest.json";
    while (url.size() >= suffix.size() && url.compare(url.size() - suffix.size(), suffix.size(), suffix) == 0)
        url.erase(url.size() - suffix.size());
    std::string id_text = id && *id != "0" ? *id : "";
    return json{{"active", active},          {"id", id_text},          {"is_active", active},
                {"manifest", manifest_url},  {"thirdPartyName", name}, {"third_party_name", name},
                {"url", url}};
}

Result<std::vector<json>> list_cloud_rows(const cloud::CloudClient& cloud, const std::string& token,
                                          const Result<std::string>& url, size_t budget) {
    BRV_TRY(Answer a, exchange(cloud, token, "GET", url, ""));
    BRV_TRY(cloud::Envelope e, checked_envelope(a, budget));
    return data_elements(e);
}

Result<json> send_cloud_record(const cloud::CloudClient& cloud, const std::string& token, std::string method,
                               const Result<std::string>& url, const json& record, size_t budget) {
    BRV_TRY(Answer a, exchange(cloud, token, std::move(method), url, record.dump()));
    BRV_TRY(cloud::Envelope e, checked_envelope(a, budget));
    return e.data ? *e.data : json();
}

Status delete_cloud_row(const cloud::CloudClient& cloud, const std::string& token, const Result<std::string>& url,
                        size_t budget) {
    BRV_TRY(Answer a, exchange(cloud, token, "DELETE", url, ""));
    if (!ok_status(a.response)) return cloud::cloud_status_failure(a.response.status, a.text, budget);
    auto envelope = cloud::parse_envelope(a.text);
    if (envelope && !envelope->success) return fail(cloud::cloud_refusal_text(*envelope, cloud::kCloudRequestFailed));
    return {};
}

Result<std::vector<json>> list_sync_thirdparties(const cloud::CloudClient& cloud, const std::string& token) {
    return list_cloud_rows(cloud, token, net::fill_url("{}/sync/thirdparties", cloud::endpoints().cloud_v2), kListBudget);
}

Result<std::vector<json>> list_account_thirdparties(const cloud::CloudClient& cloud, const std::string& token) {
    return list_cloud_rows(cloud, token, net::fill_url("{}/thirdparties", cloud::endpoints().cloud_account), kListBudget);
}

Result<std::vector<json>> save_sync_thirdparties(const cloud::CloudClient& cloud, const std::string& token,
                                                 const std::vector<json>& packages) {
    json body = {{"data", packages}};
    BRV_TRY(Answer a,
            exchange(cloud, token, "POST", net::fill_url("{}/sync/thirdparties", cloud::endpoints().cloud_v2), body.dump()));
    BRV_TRY(cloud::Envelope e, checked_envelope(a, kWriteBudget));
    return data_elements(e);
}

Result<json> create_account_thirdparty(const cloud::CloudClient& cloud, const std::string& token, const json& record) {
    return send_cloud_record(cloud, token, "POST", net::fill_url("{}/thirdparties", cloud::endpoints().cloud_account), record,
                             kWriteBudget);
}

Result<json> update_account_thirdparty(const cloud::CloudClient& cloud, const std::string& token, const json& record) {
    BRV_TRY(Answer a, exchange(cloud, token, "PUT", net::fill_url("{}/thirdparties", cloud::endpoints().cloud_account),
                               record.dump()));
    if (a.response.status == 404 || a.response.status == 405) return create_account_thirdparty(cloud, token, record);
    BRV_TRY(cloud::Envelope e, checked_envelope(a, kWriteBudget));
    return e.data ? *e.data : json();
}

Status delete_account_thirdparty(const cloud::CloudClient& cloud, const std::string& token, int64_t id) {
    return delete_cloud_row(cloud, token,
                            net::fill_url("{}/thirdparties/{}", cloud::endpoints().cloud_account, {std::to_string(id)}),
                            kWriteBudget);
}

std::mutex& sync_thirdparties_lock() {
    static std::mutex lock;
    return lock;
}

Result<std::vector<json>> edit_sync_thirdparties(const cloud::CloudClient& cloud, const PackageEdit& edit) {
    return change_sync_thirdparties(cloud, [&](std::vector<json> list) -> Result<std::optional<std::vector<json>>> {
        BRV_TRY(std::vector<json> changed, edit(std::move(list)));
        stamp_last_updated(changed);
        return std::optional<std::vector<json>>(std::move(changed));
    });
}

Result<std::vector<json>> change_sync_thirdparties(const cloud::CloudClient& cloud, const PackageChange& change) {
    std::lock_guard<std::mutex> guard(sync_thirdparties_lock());
    auto current = with_session_retry(cloud, [&](const std::string& token) { return list_sync_thirdparties(cloud, token); });
    if (!current) return fail(current.error());
    std::vector<json> read = *current;
    BRV_TRY(std::optional<std::vector<json>> changed, change(std::move(*current)));
    if (!changed) return read;
    return with_session_retry(cloud,
                              [&](const std::string& token) { return save_sync_thirdparties(cloud, token, *changed); });
}

std::function<Result<json>(const std::string&)> cloud_post_attempt(const cloud::CloudClient& cloud, json body,
                                                                   JsonPost post) {
    return [cloud, body = std::move(body), post](const std::string& token) -> Result<json> {
        json copy = body;
        return post(cloud, token, copy);
    };
}

}  // namespace brivanta::addons
