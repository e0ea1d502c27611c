// The account commands: sign-in and registration, the session status, the two guest
// profiles, sign-out with its local clean-up, profile listing and selection (with the guest
// library hand-over), profile creation, change and deletion, the profile PIN and avatars;
// `add_account_commands` registers them with the three device commands. Also the input checks
// they share (e-mail, profile name, PIN) as pure functions.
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

AuthStatus build_auth_status(const store::StoredSession& session);
ordered_json auth_status_json(const AuthStatus& status);

// ---- guest profiles -----------------------------------------------------------------------

// The built-in avatar ids a guest profile draws from.
extern const std::array<std::string_view, 18> kAdultAvatars;
extern const std::array<std::string_view, 8> kKidsAvatars;
// The avatar for 16 random bytes read as one big-endian 128-bit number, modulo the table size.
std::string_view pick_avatar(const std::array<uint8_t, 16>& bytes, bool kids);

// The stored session with "guest_main" ("Main") and "guest_kid" ("Kids") in place unless an
// account is signed in; saved when it changed.
Result<store::StoredSession> ensure_guest_profiles();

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

// ---- commands -----------------------------------------------------------------------------

// The sixteen account and device commands.
void add_account_commands(dispatch::CommandTable& table);

}  // namespace brivanta::account
