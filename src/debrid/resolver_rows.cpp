#include "debrid/resolver_rows.h"

#include "cloud/endpoints.h"
#include "cloud/envelope.h"
#include "cloud/request.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "net/http_status.h"

namespace brivanta::debrid {

namespace {

// The envelope of a resolvers answer; quoted bodies have their secret values masked first.
Result<cloud::Envelope> read_envelope(const Result<net::HttpResponse>& sent, size_t budget) {
    if (!sent) return fail(sent.error());
    std::string body = cloud::response_text(*sent);
    if (sent->status < 200 || sent->status > 299)
        return fail("HTTP " + net::http_status_text(sent->status) + ": " +
                    clip_debrid_text(cloud::mask_secret_values(body), budget));
    auto envelope = cloud::parse_envelope(body);
    if (!envelope) return fail("Bad envelope: " + envelope.error());
    if (!envelope->success) return fail(envelope->message);
    return std::move(*envelope);
}

std::string map_session_expired_error(std::string text) {
    std::string lower = ascii_lower(text);
    if (lower.find("401") != std::string::npos || lower.find("invalid access token") != std::string::npos)
        return std::string(kSessionRevoked);
    return text;
}

}  // namespace

ActiveResolver read_resolver_row(const json& row) {
    ActiveResolver r;
    r.name = text_or(member(row, "name"), "unknown");
    r.api_key = text_or(member(row, "api_key"), "");
    r.id = as_int64(member(row, "id")).value_or(0);
    const json* keep = member(row, "add_to_cloud");
    r.add_to_cloud = !(keep && keep->is_boolean()) || keep->get<bool>();
    return r;
}

Result<std::vector<ActiveResolver>> fetch_active_resolvers(const cloud::CloudClient& cloud,
                                                           const std::string& access_token) {
    auto listed = [&]() -> Result<cloud::Envelope> {
        BRV_TRY(cloud::Headers headers, cloud::cloud_headers(access_token, false));
        return read_envelope(cloud::send_cloud(cloud, "GET", cloud::endpoints().cloud_account + "/resolvers",
                                               std::move(headers)),
                             200);
    }();
    if (!listed) return fail(map_session_expired_error(listed.error()));
    std::vector<ActiveResolver> active;
    if (!listed->data || !listed->data->is_array()) return active;
    for (const auto& row : *listed->data) {
        const json* flag = member(row, "is_active");
        if (!flag || !flag->is_boolean() || !flag->get<bool>()) continue;
        if (!non_empty_string(member(row, "api_key"))) return fail("Active resolver missing api_key");
        active.push_back(read_resolver_row(row));
    }
    return active;
}

Result<json> save_resolver(const cloud::CloudClient& cloud, const std::string& access_token,
                           const ordered_json& fields) {
    BRV_TRY(cloud::Headers headers, cloud::cloud_headers(access_token, false));
    BRV_TRY(cloud::Envelope envelope,
            read_envelope(cloud::send_cloud(cloud, "POST", cloud::endpoints().cloud_account + "/resolvers",
                                            std::move(headers), fields.dump()),
                          240));
    return envelope.data.value_or(json(nullptr));
}

}  // namespace brivanta::debrid
