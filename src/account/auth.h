// The account's session logic the commands share: the input checks (e-mail, profile name,
// PIN) as pure functions, the session status, sign-out with its local clean-up, and the
// profile helpers (PIN token, the profiles answer, the profile kept in the session, avatars).
//
// Every load–change–save of the stored session runs under the vault's session lock. Network
// requests never run under it: a command that changes the session after a request re-reads the
// stored session under the lock and applies its change to what is stored then, so two
// commands never write back a stale copy.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/commands.h"
#include "account/account.h"
#include "cloud/client.h"
#include "store/vault.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::account {

// ---- input checks -------------------------------------------------------------------------

// The e-mail rule on the trimmed text: something before the first "@", a "." in the part
// after it, that part not starting with ".", and the whole text not ending with ".".
bool validate_credentials(std::string_view email);
// The trimmed name, or "Name is required" when nothing is left.
Result<std::string> profile_name_arg(std::string_view name);
// A typed PIN trimmed at both ends; nullopt when absent or blank.
std::optional<std::string> trimmed_pin(const std::optional<std::string>& pin);
// {"avatarId", "isKidProfile", "language", "profileName"}; blank avatar and language are null.
json profile_body(const std::string& name, bool is_kid, const std::optional<std::string>& avatar_id,
                  const std::optional<std::string>& language);

// ---- session status -----------------------------------------------------------------------

struct AuthStatus {
    bool signed_in = false;
    std::optional<std::string> email, display_name, profile_id, profile_name, language;
    bool is_kid_profile = false;
    std::string device_id;
    int app_version = 0;
    bool has_tmdb_key = false;
    bool device_revoked = false;
    std::string session_kind;  // "account", "guest" or "none"
    std::optional<std::string> guest_handoff_note;
};

// The session holds an access token: an account is signed in.
bool has_token(const store::StoredSession& session);

AuthStatus build_auth_status(const store::StoredSession& session);
ordered_json auth_status_json(const AuthStatus& status);

// ---- sign-out -----------------------------------------------------------------------------

// Deletes the guest libraries of both guest profiles; failures are ignored.
void remove_guest_libraries();
// Ends the cloud session (outcome ignored), resets the tracker sync, removes the profile cache
// files and the guest libraries, then clears the vault; fails only when the vault cannot be
// cleared, and then the caller must not report a signed-out computer.
Status sign_out(const cloud::CloudClient& cloud);

// ---- profiles -----------------------------------------------------------------------------

// The PIN token a protected profile needs ("PIN required for this profile" without a PIN),
// or nullopt for an unprotected one.
Result<std::optional<std::string>> require_profile_pin_token(const cloud::CloudClient& cloud, const std::string& access_token,
                                                             const AccountProfile& profile,
                                                             const std::optional<std::string>& pin,
                                                             const std::string& device_id);
// {"profiles": [...], "reselectRequired": flag}.
ordered_json profiles_response(const std::vector<AccountProfile>& profiles, bool reselect_required);

void apply_profile_to_session(store::StoredSession& session, const AccountProfile& profile);
void clear_profile_from_session(store::StoredSession& session);

// The item list of an avatar reply's data (bare list, "avatars" or "items"); never fails.
struct AvatarItem {
    std::string id;
    std::string url;
};
std::vector<AvatarItem> parse_avatars(const json& data);

}  // namespace brivanta::account
