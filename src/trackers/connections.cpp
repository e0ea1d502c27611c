#include "trackers/connections.h"

#include <mutex>

#include "dispatch/args.h"
#include "cloud/endpoints.h"
#include "cloud/envelope.h"
#include "cloud/request.h"
#include "cloud/session.h"
#include "store/vault.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "net/http_status.h"
#include "trackers/credentials.h"
#include "trackers/http.h"
#include "trackers/queue.h"

namespace brivanta::trackers {

namespace {

constexpr size_t kListBodyBudget = 200;
constexpr std::string_view kRefreshFailed = "Trakt refresh failed.";

bool is_success(long status) { return status >= 200 && status <= 299; }

// A renewed Trakt pair whose store in the account failed: used and stored again later.
struct UnsavedPair {
    int64_t row_id = 0;
    std::string access_token;
    std::string refresh_token;
};

std::mutex& unsaved_mutex() {
    static std::mutex m;
    return m;
}
std::optional<UnsavedPair>& unsaved_pair() {
    static std::optional<UnsavedPair> pair;
    return pair;
}

std::string first_text(const json& row, std::initializer_list<std::string_view> keys) {
    for (auto key : keys) {
        std::string value = json_text_field(row, key);
        if (!value.empty()) return value;
    }
    return {};
}

std::optional<int64_t> row_id_of(const json* v) {
    if (auto n = as_int64(v)) return n;
    if (const std::string* s = as_string(v)) return parse_decimal_i64(*s);
    return std::nullopt;
}

// Stores a kept pair when there is one for `row_id`; answers the pair to use, if any.
std::optional<UnsavedPair> settle_unsaved_pair(const cloud::CloudClient& cloud, int64_t row_id) {
    std::optional<UnsavedPair> pair;
    {
        std::scoped_lock lock(unsaved_mutex());
        pair = unsaved_pair();
    }
    if (!pair || pair->row_id != row_id) return std::nullopt;
    if (save_refreshed_trakt_tokens(cloud, pair->row_id, pair->access_token, pair->refresh_token)) {
        std::scoped_lock lock(unsaved_mutex());
        if (unsaved_pair() && unsaved_pair()->refresh_token == pair->refresh_token) unsaved_pair().reset();
    }
    return pair;
}

}  // namespace

Result<std::vector<json>> list_metadatas(const cloud::CloudClient& cloud, const std::string& access_token) {
    BRV_TRY(cloud::Headers headers, cloud::cloud_headers(access_token, false));
    BRV_TRY(net::HttpResponse response,
            cloud::send_cloud(cloud, "GET", cloud::endpoints().cloud_account + "/metadatas", std::move(headers)));
    const std::string body = cloud::response_text(response);
    if (!is_success(response.status)) return cloud::cloud_status_failure(response.status, body, kListBodyBudget);
    auto envelope = cloud::parse_envelope(body);
    if (!envelope) return fail("Bad envelope: " + envelope.error());
    if (!envelope->success) return fail(cloud::cloud_refusal_text(*envelope, kRequestFailed));
    std::vector<json> rows;
    if (envelope->data && envelope->data->is_array())
        for (auto& row : *envelope->data) rows.push_back(std::move(row));
    return rows;
}

std::string json_text_field(const json& value, std::string_view key) {
    const std::string* s = as_string(member(value, key));
    return s ? std::string(trim_space(*s)) : std::string();
}

bool row_is_active(const json& row) {
    const json* v = first_member(row, {"is_active", "isActive", "active"});
    if (!v) return false;
    if (v->is_boolean()) return v->get<bool>();
    if (auto n = as_int64(v)) return *n != 0;
    if (const std::string* s = as_string(v)) {
        std::string w = ascii_lower(trim_space(*s));
        return w == "1" || w == "yes" || w == "true";
    }
    return false;
}

MetadataRow parse_metadata_row(const json& row) {
    MetadataRow r;
    r.id = row_id_of(member(row, "id")).value_or(0);
    r.name = json_text_field(row, "name");
    r.token = first_text(row, {"api_key", "apikey", "access_token", "token"});
    r.refresh_token = first_text(row, {"refresh_token", "refreshToken"});
    r.is_active = row_is_active(row);
    return r;
}

Result<std::optional<TrackerConnection>> tracker_connections(const cloud::CloudClient& cloud) {
    BRV_TRY(store::StoredSession session, store::load_session());
    auto has = [](const std::optional<std::string>& s) { return s && !s->empty(); };
    if (!has(session.access_token) || !has(session.profile_id)) return std::optional<TrackerConnection>();
    BRV_TRY(std::vector<json> rows, cloud::with_session_retry(cloud, [&](const std::string& token) {
                return list_metadatas(cloud, token);
            }));
    for (const auto& json_row : rows) {
        MetadataRow row = parse_metadata_row(json_row);
        std::string provider = normalize_provider(row.name);
        if (!row.is_active || (provider != kTrakt && provider != kSimkl) || row.token.empty()) continue;
        TrackerAppCredentials credentials = tracker_app_credentials();
        const std::string& client_id = tracker_client_id(provider, credentials);
        if (client_id.empty()) return std::optional<TrackerConnection>();
        TrackerConnection c{provider, row.token, row.refresh_token, client_id, row.id};
        if (provider == kTrakt)
            if (auto kept = settle_unsaved_pair(cloud, row.id)) {
                c.access_token = kept->access_token;
                c.refresh_token = kept->refresh_token;
            }
        return std::optional<TrackerConnection>(std::move(c));
    }
    return std::optional<TrackerConnection>();
}

json build_metadata_row(int64_t row_id, const std::string& name, const std::string& access_token,
                        const std::string& refresh_token, bool active) {
    return json{{"api_key", access_token},
                {"client_id", ""},
                {"client_secret", ""},
                {"id", row_id >= 1 ? row_id : -1},
                {"is_active", active},
                {"name", normalize_provider(name)},
                {"refresh_token", refresh_token}};
}

Status post_metadata_row(const cloud::CloudClient& cloud, const std::string& session_token, const json& row) {
    BRV_TRY(cloud::Headers headers, cloud::cloud_headers(session_token, false));
    BRV_TRY(net::HttpResponse response,
            cloud::send_cloud(cloud, "POST", cloud::endpoints().cloud_account + "/metadatas", std::move(headers),
                              row.dump(-1, ' ', false, json::error_handler_t::replace)));
    const std::string body = cloud::response_text(response);
    if (!is_success(response.status)) {
        std::string text = "HTTP " + net::http_status_text(response.status) + ": " + metadata_error_text(body);
        cloud::note_cloud_refusal(response.status, text);
        bool refused = cloud::is_token_refusal(response.status, text);
        return fail(refused ? ErrorKind::CloudAuth : ErrorKind::HttpStatus, text, response.status);
    }
    auto envelope = cloud::parse_envelope(body);
    if (envelope && !envelope->success) {
        std::string text = sanitize_metadata_error(envelope->message);
        cloud::note_cloud_refusal(0, text);
        return fail(text);
    }
    return {};
}

Status save_metadata_row(const cloud::CloudClient& cloud, const std::string& session_token, int64_t row_id,
                         const std::string& name, const std::string& access_token, const std::string& refresh_token,
                         bool active) {
    return post_metadata_row(cloud, session_token,
                             build_metadata_row(row_id, name, access_token, refresh_token, active));
}

std::string cut_error_text(std::string_view text) { return cut_text(text, kMetadataErrorBudget); }

std::string sanitize_metadata_error(std::string_view text) {
    std::string lower = ascii_lower(text);
    for (const char* key : {"api_key", "access_token", "refresh_token", "client_secret", "device_code"})
        if (lower.find(key) != std::string::npos) return std::string(kMetadataRejected);
    std::string_view trimmed = trim_space(text);
    if (trimmed.empty()) return std::string(kRequestFailed);
    return cut_error_text(trimmed);
}

std::string metadata_error_text(std::string_view body) {
    auto value = parse_remote_json(body);
    if (value && value->is_object()) {
        if (const std::string* m = as_string(member(*value, "message"))) return sanitize_metadata_error(*m);
        if (const std::string* e = as_string(member(*value, "error"))) return sanitize_metadata_error(*e);
    }
    return std::string(kRequestFailed);
}

TokenReplyOutcome classify_token_reply(long status, const json& body) {
    std::string error, token;
    if (body.is_object()) {
        if (const std::string* e = as_string(member(body, "error"))) error = *e;
        token = json_text_field(body, "access_token");
        if (status == 200 && !token.empty()) return {TokenReply::connected, {}};
    }
    if (error == "authorization_pending") return {TokenReply::pending, {}};
    if (error == "slow_down") return {TokenReply::slow_down, {}};
    if (error == "expired_token") return {TokenReply::expired, {}};
    if (error == "access_denied" || error == "invalid_grant") return {TokenReply::denied, {}};
    switch (status) {
        case 400:
            if (error.empty()) return {TokenReply::pending, {}};
            return {TokenReply::failed, "Trakt connection failed."};
        case 401:
        case 403: return {TokenReply::failed, "Trakt rejected the app credentials."};
        case 410: return {TokenReply::expired, {}};
        case 418: return {TokenReply::denied, {}};
        case 429: return {TokenReply::slow_down, {}};
        default: return {TokenReply::failed, "Trakt connection failed."};
    }
}

Status save_refreshed_trakt_tokens(const cloud::CloudClient& cloud, int64_t row_id, const std::string& access_token,
                                   const std::string& refresh_token) {
    json row = build_metadata_row(row_id, std::string(kTrakt), access_token, refresh_token, true);
    return cloud::with_session_retry(
        cloud, [&](const std::string& token) { return post_metadata_row(cloud, token, row); });
}

Result<std::pair<std::string, std::string>> refresh_trakt_token(const cloud::CloudClient& cloud,
                                                                const std::string& client_id,
                                                                const std::string& client_secret,
                                                                const std::string& refresh_token, int64_t row_id) {
    json body = {{"client_id", client_id},
                 {"client_secret", client_secret},
                 {"grant_type", "refresh_token"},
                 {"redirect_uri", "urn:ietf:wg:oauth:2.0:oob"},
                 {"refresh_token", refresh_token}};
    cloud::Headers headers = {
        {"trakt-api-version", "2"}, {"trakt-api-key", client_id}, {"Content-Type", "application/json"}};
    auto response = send_tracker_request(cloud, "POST", cloud::endpoints().trakt_api_base + "oauth/token",
                                         std::move(headers), body.dump(-1, ' ', false, json::error_handler_t::replace),
                                         kRefreshFailed);
    if (!response) return fail(std::string(kRefreshFailed));
    auto parsed = parse_remote_json(response->body);
    json reply = parsed ? std::move(*parsed) : json();
    if (!is_success(response->status)) {
        TokenReplyOutcome outcome = classify_token_reply(response->status, reply);
        switch (outcome.kind) {
            case TokenReply::expired: return fail("The Trakt connection expired. Connect again.");
            case TokenReply::denied: return fail("Trakt denied the refresh.");
            case TokenReply::failed: return fail(outcome.message);
            default: return fail(std::string(kRefreshFailed));
        }
    }
    std::string access = json_text_field(reply, "access_token");
    std::string refresh = json_text_field(reply, "refresh_token");
    if (access.empty() || refresh.empty()) return fail("Trakt refresh did not return a token.");
    // The refresh token just spent is gone at Trakt: the new pair is stored first, or kept here
    // for this run and stored by the next sync when the account cannot take it now.
    auto token = cloud::require_access_token();
    Status stored = token ? save_refreshed_trakt_tokens(cloud, row_id, access, refresh) : Status(fail(token.error()));
    std::scoped_lock lock(unsaved_mutex());
    if (stored) {
        unsaved_pair().reset();
    } else {
        unsaved_pair() = UnsavedPair{row_id, access, refresh};
    }
    return std::make_pair(std::move(access), std::move(refresh));
}

Result<std::string> refresh_tracker_token(const cloud::CloudClient& cloud, const TrackerConnection& connection) {
    TrackerAppCredentials credentials = tracker_app_credentials();
    BRV_CHECK(require_tracker_credentials(kTrakt, credentials));
    BRV_TRY(auto pair, refresh_trakt_token(cloud, credentials.trakt_client_id, credentials.trakt_client_secret,
                                           connection.refresh_token, connection.row_id));
    return std::move(pair.first);
}

void clear_pending_tracker_actions() {
    auto profile = cloud::require_profile_id();
    if (!profile) return;
    auto path = tracker_sync_file_path();
    if (!path) return;
    (void)change_sync_file(*path, [&](SyncFile& file) {
        if (auto it = file.profiles.find(*profile); it != file.profiles.end()) it->second.pending.clear();
        return true;
    });
}

}  // namespace brivanta::trackers
