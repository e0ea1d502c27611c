#include "cloud/session.h"

#include <chrono>
#include <mutex>

#include "dispatch/args.h"
#include "cloud/endpoints.h"
#include "cloud/tokens.h"
#include "store/vault.h"

namespace brivanta::cloud {

namespace {

std::mutex& renewal_mutex() {
    static std::mutex mutex;
    return mutex;
}

bool has_text(const std::optional<std::string>& s) { return s && !s->empty(); }

// How long a renewal that failed without a refusal holds back the next one for the same
// refresh token.
constexpr auto kRenewalPause = std::chrono::minutes(1);

// The last renewal that failed without the service refusing it: the refresh token it posted,
// when, and why. Read and written with the renewal lock held. The token is kept only in this
// process's memory, to recognise the same session again.
struct FailedRenewal {
    std::string refresh_token;
    std::chrono::steady_clock::time_point at;
    std::string cause;
};

std::optional<FailedRenewal>& failed_renewal() {
    static std::optional<FailedRenewal> last;
    return last;
}

// The text to fail with when `refresh_token` failed to renew less than a minute ago.
std::optional<std::string> recent_failure(const std::string& refresh_token) {
    const auto& last = failed_renewal();
    if (!last || last->refresh_token != refresh_token) return std::nullopt;
    if (std::chrono::steady_clock::now() - last->at >= kRenewalPause) return std::nullopt;
    return renewal_failed_text(last->cause);
}

// Remembers the failure and answers its text.
Error note_failed_renewal(const std::string& refresh_token, std::string cause) {
    std::string text = renewal_failed_text(cause);
    failed_renewal() = FailedRenewal{refresh_token, std::chrono::steady_clock::now(), std::move(cause)};
    return fail(std::move(text));
}

// The service turned the renewal down for good: a client error that is not a time-out or a
// rate limit, or an envelope that says success false.
bool is_authoritative_refusal(const net::HttpResponse& response) {
    long s = response.status;
    if (s >= 400 && s <= 499) return s != 408 && s != 429;
    if (s < 200 || s > 299) return false;
    auto envelope = parse_envelope(response_text(response));
    return envelope && !envelope->success;
}

// The renewal itself, with the renewal lock held; `session` is the record just read.
Result<std::string> refresh_locked(const CloudClient& cloud, const store::StoredSession& session) {
    if (!has_text(session.refresh_token)) {
        if (has_text(session.access_token)) return *session.access_token;
        return fail(std::string(kSessionInvalid));
    }
    const std::string& posted = *session.refresh_token;
    if (auto held_back = recent_failure(posted)) return fail(std::move(*held_back));
    json body = {{"refresh_token", posted}};
    auto response = send_cloud(cloud, "POST", endpoints().cloud_v2 + "/refresh", {{"Content-Type", "application/json"}},
                               body.dump(-1, ' ', false, json::error_handler_t::replace));
    if (!response) return note_failed_renewal(posted, response.error());
    auto reply = read_token_response(*response);
    if (!reply) {
        if (is_authoritative_refusal(*response)) {
            // Delete the session whose refresh token was refused, not one stored meanwhile by a
            // new sign-in; an unreadable vault is left alone.
            std::scoped_lock lock(store::session_lock());
            auto current = store::load_session();
            if (current && current->refresh_token == session.refresh_token) (void)store::clear_stored_session();
            return fail(session_expired_text(reply.error()));
        }
        return note_failed_renewal(posted, reply.error());
    }
    failed_renewal().reset();

    // Merge into the record as it is now, so nothing another command wrote meanwhile is lost.
    std::scoped_lock lock(store::session_lock());
    BRV_TRY(store::StoredSession current, store::load_session());
    if (current.refresh_token != session.refresh_token || current.access_token != session.access_token) {
        // Signed out, signed in again or another profile chosen while the renewal ran: that
        // record wins over this reply. Another account's token is not this call's to use.
        if (!has_text(current.access_token)) return fail(std::string(kNotSignedIn));
        if (current.email != session.email) return fail(std::string(kSessionMovedOn));
        return *current.access_token;
    }
    apply_access_token(current, *reply);
    BRV_CHECK(store::save_session(current));
    return reply->access_token;
}

}  // namespace

std::string session_expired_text(std::string_view cause) {
    return "Session expired — sign in again (" + std::string(cause) + ")";
}

std::string renewal_failed_text(std::string_view cause) {
    return "Could not renew the session now — " + std::string(cause);
}

Result<std::string> require_access_token() {
    BRV_TRY(store::StoredSession session, store::load_session());
    if (!has_text(session.access_token)) return fail(std::string(kNotSignedIn));
    return std::move(*session.access_token);
}

Result<std::optional<std::string>> session_access_token() {
    BRV_TRY(store::StoredSession session, store::load_session());
    if (!has_text(session.access_token)) return std::optional<std::string>{};
    return std::optional<std::string>(std::move(*session.access_token));
}

std::optional<std::string> signed_in_profile_id() {
    auto session = store::load_session();
    if (!session || !has_text(session->access_token) || !has_text(session->profile_id)) return std::nullopt;
    return *session->profile_id;
}

std::optional<SessionOwner> session_owner() {
    auto session = store::load_session();
    if (!session || !has_text(session->access_token)) return std::nullopt;
    return SessionOwner{session->email.value_or(""), session->profile_id.value_or("")};
}

Status require_session_owner(const std::optional<SessionOwner>& owner) {
    if (session_owner() != owner) return fail(std::string(kSessionMovedOn));
    return {};
}

Result<std::string> require_profile_id() {
    BRV_TRY(store::StoredSession session, store::load_session());
    if (!has_text(session.profile_id)) return fail("No profile selected.");
    return *session.profile_id;
}

Result<std::string> refresh_session(const CloudClient& cloud) {
    CloudRefusalScope renewal_texts;  // the renewal's own texts never count for a caller's attempt
    std::lock_guard<std::mutex> lock(renewal_mutex());
    BRV_TRY(store::StoredSession session, store::load_session());
    return refresh_locked(cloud, session);
}

Result<SignedInToken> require_signed_in_token() {
    BRV_TRY(store::StoredSession session, store::load_session());
    if (!has_text(session.access_token)) return fail(std::string(kNotSignedIn));
    return SignedInToken{std::move(*session.access_token), std::move(session.email)};
}

Result<std::string> renew_after_refusal(const CloudClient& cloud, const SignedInToken& refused) {
    CloudRefusalScope renewal_texts;
    std::lock_guard<std::mutex> lock(renewal_mutex());
    store::StoredSession session;
    {
        std::scoped_lock read_and_decide(store::session_lock());
        BRV_TRY(session, store::load_session());
        // Another account signed in since the refused attempt: neither its token nor its
        // renewal is this call's.
        if (has_text(session.access_token) && session.email != refused.email) return fail(std::string(kSessionMovedOn));
        if (has_text(session.access_token) && *session.access_token != refused.access_token) return *session.access_token;
        if (!has_text(session.refresh_token)) {
            (void)store::clear_stored_session();
            return fail(std::string(kSessionInvalid));
        }
    }
    return refresh_locked(cloud, session);
}

}  // namespace brivanta::cloud
