#include "account/auth.h"

#include <algorithm>

#include "dispatch/args.h"
#include "core/identity.h"
#include "platform/folders.h"
#include "account/devices.h"
#include "cloud/endpoints.h"
#include "account/guest_handoff.h"
#include "library/guest_library.h"
#include "store/profile_cache.h"
#include "cloud/request.h"
#include "cloud/session.h"
#include "cloud/tokens.h"
#include "trackers/pending_login.h"
#include "trackers/tracker_sync.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "net/url.h"

namespace brivanta::account {
namespace fs = std::filesystem;

// ---- input checks -------------------------------------------------------------------------

bool validate_credentials(std::string_view email) {
    const size_t at = email.find('@');
    if (at == std::string_view::npos || at == 0) return false;
    const std::string_view domain = email.substr(at + 1);
    if (domain.find('.') == std::string_view::npos) return false;
    if (domain.front() == '.') return false;
    return email.back() != '.';
}

Result<std::string> profile_name_arg(std::string_view name) {
    std::string_view trimmed = trim_space(name);
    if (trimmed.empty()) return fail("Name is required");
    return std::string(trimmed);
}

std::optional<std::string> trimmed_pin(const std::optional<std::string>& pin) {
    if (!pin) return std::nullopt;
    std::string_view trimmed = trim_space(*pin);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

json profile_body(const std::string& name, bool is_kid, const std::optional<std::string>& avatar_id,
                  const std::optional<std::string>& language) {
    auto blank_is_null = [](const std::optional<std::string>& v) {
        if (!v) return json(nullptr);
        std::string_view t = trim_space(*v);
        return t.empty() ? json(nullptr) : json(std::string(t));
    };
    json body;
    body["profileName"] = name;
    body["isKidProfile"] = is_kid;
    body["avatarId"] = blank_is_null(avatar_id);
    body["language"] = blank_is_null(language);
    return body;
}

bool has_token(const store::StoredSession& s) { return s.access_token && !s.access_token->empty(); }

// ---- session status -----------------------------------------------------------------------

AuthStatus build_auth_status(const store::StoredSession& session) {
    AuthStatus s;
    s.email = session.email;
    s.display_name = session.display_name;
    s.profile_id = session.profile_id;
    s.profile_name = session.profile_name;
    s.language = session.language;
    s.is_kid_profile = session.is_kid_profile;
    s.signed_in = has_token(session);
    auto device_id = load_device_id();
    s.device_id = device_id ? *device_id : "unknown";
    s.app_version = brivanta::kBuildNumber;
    s.has_tmdb_key = store::tmdb_api_key().has_value();
    if (s.signed_in)
        s.session_kind = "account";
    else if (session.profile_id && library::is_guest_profile_id(*session.profile_id))
        s.session_kind = "guest";
    else
        s.session_kind = "none";
    return s;
}

ordered_json auth_status_json(const AuthStatus& s) {
    ordered_json o;
    o["signedIn"] = s.signed_in;
    o["email"] = value_or_null(s.email);
    o["displayName"] = value_or_null(s.display_name);
    o["profileId"] = value_or_null(s.profile_id);
    o["profileName"] = value_or_null(s.profile_name);
    if (s.language) o["language"] = *s.language;
    o["isKidProfile"] = s.is_kid_profile;
    o["deviceId"] = s.device_id;
    o["appVersion"] = s.app_version;
    o["hasTmdbKey"] = s.has_tmdb_key;
    o["deviceRevoked"] = s.device_revoked;
    o["sessionKind"] = s.session_kind;
    if (s.guest_handoff_note) o["guestHandoffNote"] = *s.guest_handoff_note;
    return o;
}
// ---- sign-out -----------------------------------------------------------------------------

void remove_guest_libraries() {
    for (std::string_view id : {library::kGuestMainId, library::kGuestKidId}) {
        auto path = library::guest_library_path(id);
        if (!path) continue;
        std::error_code ec;
        fs::remove(*path, ec);
    }
}

Status sign_out(const cloud::CloudClient& cloud) {
    auto session = store::load_session();
    std::optional<std::string> profile;
    std::optional<std::string> token;
    if (session) {
        profile = session->profile_id;
        if (has_token(*session)) token = session->access_token;
    }
    if (token) {
        // Ending the cloud session is a courtesy: its outcome changes nothing here.
        auto headers = cloud::cloud_headers(*token, false);
        if (headers) (void)send_cloud(cloud, "POST", cloud::endpoints().cloud_v2 + "/account/logout", std::move(*headers));
    }
    trackers::reset_tracker_sync();
    trackers::cancel_pending_login();
    if (auto cache = platform::cache_dir()) (void)store::remove_profile_cache_files(*cache, profile);
    remove_guest_libraries();
    return store::clear_stored_session();
}

// ---- profiles -----------------------------------------------------------------------------

Result<std::optional<std::string>> require_profile_pin_token(const cloud::CloudClient& cloud, const std::string& access_token,
                                                             const AccountProfile& profile,
                                                             const std::optional<std::string>& pin,
                                                             const std::string& device_id) {
    if (!profile.pin_enabled) return std::optional<std::string>{};
    auto typed = trimmed_pin(pin);
    if (!typed) return fail("PIN required for this profile");
    BRV_TRY(std::string token, verify_profile_pin(cloud, access_token, profile.profile_id, *typed, device_id));
    return std::optional<std::string>(std::move(token));
}

ordered_json profiles_response(const std::vector<AccountProfile>& profiles, bool reselect_required) {
    ordered_json o;
    o["profiles"] = serialize_account_profiles(profiles);
    o["reselectRequired"] = reselect_required;
    return o;
}

void apply_profile_to_session(store::StoredSession& session, const AccountProfile& profile) {
    if (!session.profile_id || *session.profile_id != profile.profile_id) return;
    session.profile_name = profile.profile_name;
    session.display_name = profile.profile_name;
    session.language = profile.language;
    session.is_kid_profile = profile.is_kid_profile;
}

void clear_profile_from_session(store::StoredSession& session) {
    session.profile_id.reset();
    session.profile_name.reset();
    session.language.reset();
    session.is_kid_profile = false;
    session.display_name = session.email;
}

std::vector<AvatarItem> parse_avatars(const json& data) {
    const json* list = nullptr;
    if (data.is_array()) {
        list = &data;
    } else if (data.is_object()) {
        auto avatars = data.find("avatars");
        auto items = data.find("items");
        if (avatars != data.end() && avatars->is_array()) list = &*avatars;
        else if (items != data.end() && items->is_array()) list = &*items;
    }
    std::vector<AvatarItem> out;
    if (!list) return out;
    // The first key present decides, even when its value cannot be used.
    for (const json& e : *list) {
        if (!e.is_object() || e.empty()) continue;
        auto id = id_text(first_member(e, {"id", "avatarId", "avatar_id"}));
        if (!id) continue;
        AvatarItem item;
        item.id = std::move(*id);
        if (const std::string* url = as_string(first_member(e, {"url", "avatarUrl", "avatar_url", "image", "src"})))
            item.url = std::string(trim_space(*url));
        out.push_back(std::move(item));
    }
    return out;
}
}  // namespace brivanta::account
