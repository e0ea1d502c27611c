/*
 * Signs a user in to Trakt or Simkl by device code. `metadata_connect_start` requests a code and
 * stores a pending login; each call of `metadata_connect_poll` then asks the tracker at most once
 * whether the user has approved it. A reply is parsed, classified per tracker, turned into a
 * `PollOutcome` and acted on in one switch. After approval the tokens are saved first and the
 * first sync runs next. The session owner recorded at the start is compared again before the login
 * is stored, before each request to the tracker and before saving, because the user may switch
 * accounts in between.
 */
#include "trackers/sign_in.h"

#include <cmath>
#include <limits>

#include "core/result.h"
#include "cloud/endpoints.h"
#include "cloud/session.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "net/url.h"
#include "trackers/activation.h"
#include "trackers/credentials.h"
#include "trackers/http.h"

namespace brivanta::trackers {

namespace {

bool is_success(long status) { return status >= 200 && status <= 299; }

// True when a Unicode white-space character starts at some character boundary of `text`.
bool has_space_inside(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // Skips UTF-8 continuation bytes (binary 10xxxxxx), so that `trim_space` is handed whole
        // characters, never the tail of one.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        std::string_view rest = text.substr(i);
        // Trimming shortens `rest` when white space starts here, and also when it ends the text;
        // in both cases the text does contain white space, so the answer holds.
        if (trim_space(rest).size() != rest.size()) return true;
    }
    return false;
}

// The first of `keys` holding a text that is not blank, trimmed.
std::optional<std::string> first_text(const json& body, std::initializer_list<std::string_view> keys) {
    // The order of `keys` is the order of preference, and a blank text does not stop the search:
    // `{"user_code":" ","userCode":"AB12"}` gives "AB12".
    for (auto key : keys) {
        const std::string* text = as_string(member(body, key));
        if (!text) continue;
        std::string_view trimmed = trim_space(*text);
        if (!trimmed.empty()) return std::string(trimmed);
    }
    return std::nullopt;
}

// Keeps codes to characters that need no escaping in a URL. The Simkl poll relies on this when it
// puts the code into its request path as it is.
bool is_code(std::string_view code) {
    for (char c : code) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return !code.empty();
}

// A JSON number of at least 0, cut toward zero and saturating at 64 bits; none otherwise.
std::optional<uint64_t> whole_non_negative(const json* value) {
    if (!value || !value->is_number()) return std::nullopt;
    // Tested before the signed case because `is_number_integer` is true for unsigned values too,
    // and a value above the int64_t range would come out negative there.
    if (value->is_number_unsigned()) return value->get<uint64_t>();
    if (value->is_number_integer()) {
        int64_t n = value->get<int64_t>();
        if (n < 0) return std::nullopt;
        return static_cast<uint64_t>(n);
    }
    double d = value->get<double>();
    // Written as a negation so that NaN is refused along with negative numbers. 5.9 passes and is
    // cut to 5; -0.5 gives none.
    if (!(d >= 0)) return std::nullopt;
    // As a double this constant is 2 to the power of 64, so whatever reaches the cast below fits;
    // casting a larger double would be undefined.
    if (d >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(std::trunc(d));
}

uint64_t clamp_u64(uint64_t v, uint64_t lo, uint64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

std::string verification_url_or_default(std::string_view value, std::string_view fallback) {
    // `url` is a view into `valid`, which therefore has to stay alive until the result is copied
    // out.
    std::string valid = to_valid_utf8(value);
    std::string_view url = trim_space(valid);
    if (url.size() >= 8 && url.size() <= 299 && url.substr(0, 8) == "https://" && !has_space_inside(url))
        return std::string(url);
    return std::string(fallback);
}

Result<PendingDeviceLogin> read_login_start_reply(std::string_view provider, const json& body,
                                                  LoginClock::time_point now) {
    std::string no_user_code = std::string(provider) + " did not return a user code.";
    if (!body.is_object() || body.empty()) return fail(no_user_code);
    auto user_code = first_text(body, {"user_code", "userCode"});
    // The code has been trimmed by `first_text`, so white space around it is harmless, while white
    // space inside it is refused.
    if (!user_code || !is_code(*user_code)) return fail(no_user_code);

    PendingDeviceLogin login;
    login.provider = std::string(provider);
    login.user_code = *user_code;
    if (provider == kTrakt) {
        auto device_code = first_text(body, {"device_code", "deviceCode"});
        if (!device_code || !is_code(*device_code)) return fail("Trakt did not return a device code.");
        login.device_code = *device_code;
    } else {
        // Simkl is polled with the user code itself. Storing it as the device code lets the poll
        // read the same ticket field for both trackers.
        login.device_code = *user_code;
    }

    std::string_view fallback = provider == kTrakt ? kTraktActivatePage : kSimklPinPage;
    auto url = first_text(body, {"verification_url", "verification_uri", "verificationUrl"});
    login.verification_url = url ? verification_url_or_default(*url, fallback) : std::string(fallback);

    // Seconds between polls: 5 when missing or unusable, then held to 1 to 60, so a reply of 0
    // becomes 1 and 3600 becomes 60.
    uint64_t interval = whole_non_negative(member(body, "interval")).value_or(5);
    login.poll_interval = std::chrono::seconds(static_cast<int64_t>(clamp_u64(interval, 1, 60)));

    auto lifetime = whole_non_negative(member(body, "expires_in"));
    if (!lifetime) lifetime = whole_non_negative(member(body, "expiresIn"));
    // Without a usable lifetime the code lasts 600 seconds; a given one is held between 30 seconds
    // and one day, so 5 becomes 30. The limits also have to come before the cast, since a
    // saturated 64-bit value would not fit int64_t.
    login.expires_at = now + std::chrono::seconds(static_cast<int64_t>(clamp_u64(lifetime.value_or(600), 30, 86400)));
    return login;
}

Result<DeviceLoginDto> metadata_connect_start(const cloud::CloudClient& cloud, std::string_view provider_arg) {
    std::string provider = normalize_provider(provider_arg);
    if (provider != kTrakt && provider != kSimkl) return fail(std::string(kUnknownTracker));
    // Called for its check alone: without a session token the start ends here, before the tracker
    // is contacted.
    BRV_TRY(auto session_token, cloud::require_access_token());
    (void)session_token;
    // The sign-in belongs to the session that asked for it; read before the tracker is asked, so
    // a sign-out or another sign-in while the code comes does not hand it to whoever signed in meanwhile.
    const std::optional<cloud::SessionOwner> owner = cloud::session_owner();
    auto credentials = tracker_app_credentials();
    BRV_CHECK(require_tracker_credentials(provider, credentials));

    // A placeholder until one of the two branches assigns the real answer.
    Result<net::HttpResponse> response = fail("");
    if (provider == kTrakt) {
        cloud::Headers headers = {{"trakt-api-version", "2"},
                                  {"trakt-api-key", credentials.trakt_client_id},
                                  {"Content-Type", "application/json"}};
        // Asking for a code takes the client id only; the secret is first sent when the poll
        // exchanges the code.
        json body = {{"client_id", credentials.trakt_client_id}};
        response = send_tracker_request(cloud, "POST", cloud::endpoints().trakt_api_base + "oauth/device/code",
                                        std::move(headers), body.dump(), kCouldNotReachTrakt);
    } else {
        std::string url = cloud::endpoints().simkl_api_base + "oauth/pin?client_id=" +
                          net::percent_encode(credentials.simkl_client_id);
        response = send_tracker_request(cloud, "GET", std::move(url), {{"simkl-api-key", credentials.simkl_client_id}},
                                        {}, kCouldNotReachSimkl);
    }
    if (!response) return fail(response.error());
    std::string not_started = provider == kTrakt ? "Trakt did not start device login." : "Simkl did not start PIN login.";
    if (!is_success(response->status)) return fail(not_started);
    auto body = parse_remote_json(response->body);
    if (!body) return fail(not_started);

    BRV_TRY(PendingDeviceLogin login, read_login_start_reply(provider, *body, login_clock_now()));
    // The requests above take time, so ownership is checked once more before anything is stored.
    // On a mismatch the new code is dropped and the pending login is not replaced.
    BRV_CHECK(cloud::require_session_owner(owner));
    // The poll gets this id back in its ticket and names the login by it when it gives the login
    // back or forgets it.
    login.login_id = next_login_id();
    login.owner = owner;
    // Has to be built before the next line moves `login` away.
    DeviceLoginDto dto = device_login_dto(login, login_clock_now());
    store_pending_login(std::move(login));
    return dto;
}

ordered_json to_json(const DeviceLoginPollDto& dto) {
    ordered_json o;
    o["status"] = dto.status;
    o["message"] = value_or_null(dto.message);
    o["items"] = to_json(dto.items);
    return o;
}

// Sorts a Simkl PIN reply by status and body. The order of the tests matters: rejected credentials
// come first, then a refusal in `result`, then a token, and only then the statuses that mean
// waiting.
TokenReplyOutcome classify_simkl_pin_reply(long status, const json& body) {
    if (status == 401 || status == 403) return {TokenReply::failed, "Simkl rejected the app credentials."};
    std::optional<std::string> token, result;
    if (body.is_object()) {
        token = first_text(body, {"access_token"});
        result = first_text(body, {"result"});
    }
    // A refusal outranks a token in the same reply.
    if (result && (ascii_lower(*result) == "error" || ascii_lower(*result) == "denied")) return {TokenReply::denied, {}};
    // A token without any `result` counts as success; with a `result`, that word has to be "ok" in
    // any letter case.
    if (token && (!result || ascii_lower(*result) == "ok")) return {TokenReply::connected, {}};
    // No token yet. A 200 with `{"result":"KO"}` is neither a refusal nor a success, so it lands
    // here and the login stays open.
    if (status == 200 || status == 400 || status == 404) return {TokenReply::pending, {}};
    return {TokenReply::failed, "Simkl connection failed."};
}

// Joins the classified reply with the tokens in its body. "Connected" is reported only once the
// needed tokens are really there; otherwise it becomes `CommandFailure`, which the poll answers as
// an error while keeping the login.
PollOutcome device_poll_outcome(const TokenReplyOutcome& reply, const json& body, std::string_view provider) {
    PollOutcome out;
    switch (reply.kind) {
        case TokenReply::pending: out.kind = PollOutcome::Kind::Pending; return out;
        case TokenReply::slow_down: out.kind = PollOutcome::Kind::SlowDown; return out;
        case TokenReply::expired: out.kind = PollOutcome::Kind::Expired; return out;
        case TokenReply::denied: out.kind = PollOutcome::Kind::Denied; return out;
        case TokenReply::failed:
            out.kind = PollOutcome::Kind::Failed;
            out.message = reply.message;
            return out;
        case TokenReply::connected: break;
    }
    out.access_token = json_text_field(body, "access_token");
    if (out.access_token.empty()) {
        out.kind = PollOutcome::Kind::CommandFailure;
        out.message = std::string(provider) + " did not return a token.";
        return out;
    }
    // Only Trakt has to supply a refresh token; for Simkl the field is left as it was.
    if (provider == kTrakt) {
        out.refresh_token = json_text_field(body, "refresh_token");
        if (out.refresh_token.empty()) {
            out.kind = PollOutcome::Kind::CommandFailure;
            out.message = "Trakt did not return a refresh token.";
            return out;
        }
    }
    out.kind = PollOutcome::Kind::Connected;
    return out;
}

Result<DeviceLoginPollDto> metadata_connect_poll(const cloud::CloudClient& cloud) {
    auto credentials = tracker_app_credentials();
    // Only a `Go` ticket leads to a request; the other kinds are answered at once from the stored
    // state.
    PollTicket ticket = begin_device_poll(login_clock_now());
    switch (ticket.kind) {
        case PollTicket::Kind::Idle: return DeviceLoginPollDto{"idle", std::nullopt, {}};
        case PollTicket::Kind::Expired: return DeviceLoginPollDto{"expired", std::string(kCodeExpired), {}};
        case PollTicket::Kind::Wait: return DeviceLoginPollDto{"pending", std::string(kWaitingForApproval), {}};
        case PollTicket::Kind::Go: break;
    }
    const std::string& provider = ticket.provider;
    const uint64_t id = ticket.login_id;
    // From here on each way out has to settle the ticket: `give_back` keeps the login for another
    // poll, `forget_device_login` ends it. A new return that does neither would leave the poll
    // begun above unfinished.
    auto give_back = [&](bool slow_down) { finish_device_poll(id, slow_down, login_clock_now()); };
    // A sign-in the session no longer belongs to ends before the tracker is asked, so the user is
    // not sent to approve a code whose tokens would be saved nowhere.
    auto moved_on = [&] {
        forget_device_login(id);
        return DeviceLoginPollDto{"error", std::string(cloud::kSessionMovedOn), {}};
    };
    if (!cloud::require_session_owner(ticket.owner)) return moved_on();

    if (auto checked = require_tracker_credentials(provider, credentials); !checked) {
        // Missing app credentials say nothing about the user's code, so the login is kept.
        give_back(false);
        return fail(checked.error());
    }
    Result<net::HttpResponse> response = fail("");
    if (provider == kTrakt) {
        cloud::Headers headers = {{"trakt-api-version", "2"},
                                  {"trakt-api-key", credentials.trakt_client_id},
                                  {"Content-Type", "application/json"}};
        json body = {{"client_id", credentials.trakt_client_id},
                     {"client_secret", credentials.trakt_client_secret},
                     {"code", ticket.device_code}};
        response = send_tracker_request(cloud, "POST", cloud::endpoints().trakt_api_base + "oauth/device/token",
                                        std::move(headers), body.dump(), kCouldNotReachTrakt);
    } else {
        std::string url = cloud::endpoints().simkl_api_base + "oauth/pin/" + ticket.device_code +
                          "?client_id=" + net::percent_encode(credentials.simkl_client_id);
        response = send_tracker_request(cloud, "GET", std::move(url), {{"simkl-api-key", credentials.simkl_client_id}},
                                        {}, kCouldNotReachSimkl);
    }
    if (!response) {
        // A failed connection leaves the login in place, and the next poll can ask about the same
        // code.
        give_back(false);
        return fail(response.error());
    }
    // A body that does not parse stays null and the status has to decide alone: a Simkl 404 with
    // an HTML page still counts as pending, and a 500 as failed.
    json body = nullptr;
    if (auto parsed = parse_remote_json(response->body)) body = std::move(*parsed);
    TokenReplyOutcome reply = provider == kTrakt ? classify_token_reply(response->status, body)
                                                 : classify_simkl_pin_reply(response->status, body);
    PollOutcome outcome = device_poll_outcome(reply, body, provider);

    switch (outcome.kind) {
        case PollOutcome::Kind::Pending:
        case PollOutcome::Kind::SlowDown:
            // The caller sees the same "pending" either way; the flag passes the tracker's request
            // for slower polling to the stored login.
            give_back(outcome.kind == PollOutcome::Kind::SlowDown);
            return DeviceLoginPollDto{"pending", std::string(kWaitingForApproval), {}};
        case PollOutcome::Kind::Expired:
            forget_device_login(id);
            return DeviceLoginPollDto{"expired", std::string(kCodeExpired), {}};
        case PollOutcome::Kind::Denied:
            forget_device_login(id);
            return DeviceLoginPollDto{"error", std::string(kAuthorizationDenied), {}};
        case PollOutcome::Kind::Failed:
            forget_device_login(id);
            return DeviceLoginPollDto{"error", outcome.message, {}};
        // Unlike `Failed`, which ends the login and is reported as a normal "error" status, this
        // keeps the login and fails the command itself.
        case PollOutcome::Kind::CommandFailure:
            give_back(false);
            return fail(outcome.message);
        case PollOutcome::Kind::Connected: break;
    }

    // Approved for the session that started the sign-in; once the user signed out, signed in to
    // another account or chose another profile, the tokens are not saved for the new one.
    if (!cloud::require_session_owner(ticket.owner)) return moved_on();
    auto saved = cloud::with_session_retry(cloud, [&](const std::string& token) {
        return activate_tracker_connection(cloud, token, provider, outcome.access_token, outcome.refresh_token);
    });
    // Done before the save result is looked at: the tracker has already handed out tokens for this
    // code, so the login is over even when saving them failed.
    forget_device_login(id);
    if (!saved) return fail(saved.error());
    // Runs after the connection is saved, so a failed first sync does not undo it: the status is
    // still "connected" and only the message differs.
    auto synced = run_activation_sync(cloud, provider, outcome.access_token, tracker_client_id(provider, credentials));
    return DeviceLoginPollDto{"connected", std::string(synced ? kConnectedMerged : kConnectedUnmerged),
                              std::move(*saved)};
}

}  // namespace brivanta::trackers
