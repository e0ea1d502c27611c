// The stored access token and the one-retry rule around cloud requests.
//
// `with_session_retry(cloud, request)`: `request` takes an access token and returns a
// Result<T>; it is called once, or twice with the same inputs but the token, and sends its
// cloud requests on the calling thread (that is where their refusals are noted):
//   1. the stored access token ("Not signed in" when there is none);
//   2. the first attempt; success, or a failure that is not an authorisation failure given by
//      the cloud service itself (see CloudRefusalScope in request.h), is the result;
//   3. otherwise the session is renewed once (`renew_after_refusal`) and
//   4. the second attempt's result, whatever it is, is final.
//
// Renewal is single-flight for the whole process: callers that meet a refusal at the same time
// queue on one lock; each re-reads the vault under it and, when the access token stored there
// is no longer the one that was refused (another caller renewed meanwhile), retries with that
// token instead of renewing again. The vault is deleted only on an authoritative refusal of
// the renewal (a 4xx answer other than 408 and 429, or an envelope with success false), and
// the call then fails with "Session expired — sign in again ({cause})". A transport failure,
// a time-out, a 5xx or an unreadable answer keeps it; the call fails with "Could not renew the
// session now — {cause}", and for a minute no renewal is sent again with that refresh token:
// the calls that meet a refusal meanwhile fail with the same text at once. A failed re-read of
// the vault fails the call and deletes nothing. A retry stays in the account whose token was
// refused: when another account has signed in since, the call fails with kSessionMovedOn.
//
// Never call these while holding `session_lock()`: renewal takes it after its own lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "cloud/client.h"
#include "cloud/request.h"
#include "core/result.h"

namespace brivanta::cloud {

inline constexpr std::string_view kNotSignedIn = "Not signed in";
inline constexpr std::string_view kSessionInvalid = "Session invalid — sign in again";
// "Session expired — sign in again ({cause})": the service refused the renewal.
std::string session_expired_text(std::string_view cause);
// "Could not renew the session now — {cause}": the renewal did not happen; the session is kept.
std::string renewal_failed_text(std::string_view cause);

// The stored access token; a vault read failure unchanged; "Not signed in" when absent or empty.
Result<std::string> require_access_token();

// The stored access token exactly as stored, or none when absent or empty; a vault read failure
// unchanged. Never writes.
Result<std::optional<std::string>> session_access_token();

// The signed-in profile: the stored `profileId` when the session also holds an access token,
// both not empty; none otherwise, also when the vault cannot be read.
std::optional<std::string> signed_in_profile_id();

// Whom the stored session serves: the account's e-mail and the chosen profile (empty when
// none). Work started for one owner checks it again before it writes anything, so that what a
// sign-out, another sign-in or another profile choice overtook lands nowhere rather than in
// the next account or profile.
struct SessionOwner {
    std::string email;
    std::string profile_id;
    bool operator==(const SessionOwner&) const = default;
};

// The owner of the stored session when it holds an access token; none when signed out or the
// vault cannot be read.
std::optional<SessionOwner> session_owner();

inline constexpr std::string_view kSessionMovedOn =
    "Signed out or another profile was chosen meanwhile — nothing was saved";

// Nothing when the stored session still serves `owner` (none: still signed out); otherwise
// fails with kSessionMovedOn.
Status require_session_owner(const std::optional<SessionOwner>& owner);

// The stored `profileId` whatever the token; a vault read failure unchanged; "No profile
// selected." when it is absent or empty.
Result<std::string> require_profile_id();

// Exchanges the stored refresh token for new tokens, stores them and answers the new access
// token. Without a refresh token: the stored access token, or "Session invalid — sign in
// again" (nothing deleted). A refused exchange: "Session expired — sign in again ({})", the
// vault deleted. An exchange that failed otherwise, or that failed so less than a minute ago
// with the same refresh token (then nothing is sent): "Could not renew the session now — {}",
// the vault kept. A write failure: its text, old tokens kept.
Result<std::string> refresh_session(const CloudClient& cloud);

// The stored access token with the e-mail of the account it was issued for; "Not signed in"
// when there is no token.
struct SignedInToken {
    std::string access_token;
    std::optional<std::string> email;
};
Result<SignedInToken> require_signed_in_token();

// Step 3 of the rule, after `refused`'s token was refused: a token to retry with, or the text
// the call fails with. The retry stays in `refused`'s account: when another account has signed
// in meanwhile it fails with kSessionMovedOn and leaves that account's session alone.
Result<std::string> renew_after_refusal(const CloudClient& cloud, const SignedInToken& refused);

template <typename Request>
auto with_session_retry(const CloudClient& cloud, Request&& request)
    -> std::invoke_result_t<Request&, const std::string&> {
    using R = std::invoke_result_t<Request&, const std::string&>;
    auto token = require_signed_in_token();
    if (!token) return R(fail(token.error()));
    std::optional<R> first;
    bool renew = false;
    {
        CloudRefusalScope scope;
        first.emplace(request(static_cast<const std::string&>(token->access_token)));
        renew = !first->ok() && scope.is_cloud_auth_failure(first->failure());
    }
    if (!renew) return std::move(*first);
    auto fresh = renew_after_refusal(cloud, *token);
    if (!fresh) return R(fail(fresh.error()));
    return request(static_cast<const std::string&>(*fresh));
}

}  // namespace brivanta::cloud
