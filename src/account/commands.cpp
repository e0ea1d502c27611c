#include "account/commands.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "dispatch/args.h"
#include "dispatch/runtime.h"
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
#include "account/auth.h"
#include "account/guest_profiles.h"

namespace brivanta::account {

namespace {

// "{v2}/account/profile/{id}" followed by `tail` ("" or "/select", "/pin"); the id is one
// encoded segment.
Result<std::string> profile_url(const std::string& id, std::string_view tail) {
    return net::fill_url("{}/account/profile/{}" + std::string(tail), cloud::endpoints().cloud_v2, {id});
}

Result<const cloud::CloudClient*> cloud_of(const dispatch::CommandCall& call) {
    BRV_TRY(auto cloud, dispatch::managed_state<cloud::CloudClient>(call, "cloud"));
    return cloud.get();
}

}  // namespace


// ---- sign-in and registration ------------------------------------------------------------

namespace {

struct SignedIn {
    std::string email;
    std::string display_name;
    std::vector<AccountProfile> profiles;
};

ordered_json login_result_json(const SignedIn& s) {
    ordered_json o;
    o["email"] = s.email;
    o["displayName"] = s.display_name;
    o["profiles"] = serialize_account_profiles(s.profiles);
    return o;
}

const cloud::Headers kJsonOnly = {{"Content-Type", "application/json"}};

Result<cloud::AccessTokenData> post_login(const cloud::CloudClient& cloud, const std::string& email, const std::string& password,
                                   const std::string& device_id, int32_t build) {
    json body;
    body["device_id"] = device_id;
    body["email"] = email;
    body["password"] = password;
    body["version"] = build;
    BRV_TRY(net::HttpResponse response, send_cloud(cloud, "POST", cloud::endpoints().cloud_v2 + "/login", kJsonOnly, body.dump()));
    return cloud::read_token_response(response);
}

Result<SignedIn> finish_sign_in(const cloud::CloudClient& cloud, const cloud::AccessTokenData& token, const std::string& email,
                                bool handoff_pending) {
    auto info = fetch_account_information(cloud, token.access_token);
    std::string display = email;
    if (info && info->display_name) display = *info->display_name;
    else if (info && info->email) display = *info->email;

    store::StoredSession session;
    session.email = email;
    session.display_name = display;
    session.guest_handoff_pending = handoff_pending;
    session.device_enrolled = false;
    apply_access_token(session, token);
    // The new session is stored before anything local is given up: when the save fails, the
    // guest libraries are still there.
    BRV_CHECK(store::save_session(session));
    if (!handoff_pending) remove_guest_libraries();

    BRV_TRY(DevicesSnapshot registered, register_device(cloud, token.access_token));
    (void)registered;
    BRV_TRY(auto profiles, fetch_profiles(cloud, token.access_token));
    return SignedIn{email, display, std::move(profiles)};
}

struct Credentials {
    std::string email;
    std::string password;
    std::string device_id;
};

Result<Credentials> read_credentials(const dispatch::CommandCall& call) {
    std::string email = call.args.text("email");
    std::string password = call.args.text("password");
    std::string trimmed(trim_space(email));
    if (!validate_credentials(trimmed) || password.empty()) return fail("Enter a valid email and a password");
    BRV_TRY(std::string device_id, load_device_id());
    return Credentials{std::move(trimmed), std::move(password), std::move(device_id)};
}

Result<ordered_json> auth_login(const dispatch::CommandCall& call) {
    BRV_TRY(const cloud::CloudClient* cloud, cloud_of(call));
    BRV_TRY(Credentials c, read_credentials(call));
    BRV_TRY(cloud::AccessTokenData token, post_login(*cloud, c.email, c.password, c.device_id, brivanta::kBuildNumber));
    BRV_TRY(SignedIn done, finish_sign_in(*cloud, token, c.email, false));
    return login_result_json(done);
}

Result<ordered_json> auth_register(const dispatch::CommandCall& call) {
    BRV_TRY(const cloud::CloudClient* cloud, cloud_of(call));
    BRV_TRY(Credentials c, read_credentials(call));
    ordered_json body;
    body["device_id"] = c.device_id;
    body["email"] = c.email;
    body["password"] = c.password;
    body["syncAddons"] = false;
    body["version"] = brivanta::kBuildNumber;
    BRV_TRY(net::HttpResponse response,
            send_cloud(*cloud, "POST", cloud::endpoints().cloud_v2 + "/register", kJsonOnly, body.dump()));
    BRV_CHECK(cloud::expect_cloud_success(response));
    auto token = post_login(*cloud, c.email, c.password, c.device_id, brivanta::kBuildNumber);
    if (!token)
        return fail("Account created, but sign-in failed: " + token.error() +
                    ". Use Sign in. A separate sign-in does not upload the Guest library.");
    BRV_TRY(SignedIn done, finish_sign_in(*cloud, *token, c.email, true));
    return login_result_json(done);
}

// ---- status, guest profiles and sign-out commands -----------------------------------------

Result<ordered_json> auth_get_status(const dispatch::CommandCall&) {
    BRV_TRY(store::StoredSession session, ensure_guest_profiles());
    return auth_status_json(build_auth_status(session));
}

Result<ordered_json> auth_list_guest_profiles(const dispatch::CommandCall&) {
    BRV_TRY(store::StoredSession session, ensure_guest_profiles());
    return serialize_guest_profiles(session.guest_profiles);
}

Result<ordered_json> auth_select_guest_profile(const dispatch::CommandCall& call) {
    std::string id = call.args.text("profileId");
    std::scoped_lock lock(store::session_lock());
    BRV_TRY(std::optional<std::string> token, cloud::session_access_token());
    if (token) return fail("Sign out before choosing a Guest profile");
    if (!library::is_guest_profile_id(id)) return fail("Unknown Guest profile");
    BRV_TRY(store::StoredSession session, ensure_guest_profiles());
    auto& list = session.guest_profiles;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& g) { return g.id == id; });
    if (it == list.end()) return fail("Guest profile is not seeded");
    trackers::reset_tracker_sync();
    trackers::cancel_pending_login();
    session.profile_id = id;
    session.profile_name = it->name;
    session.is_kid_profile = it->is_kid_profile;
    session.language.reset();
    BRV_CHECK(store::save_session(session));
    return auth_status_json(build_auth_status(session));
}

Result<ordered_json> auth_logout(const dispatch::CommandCall& call) {
    BRV_TRY(const cloud::CloudClient* cloud, cloud_of(call));
    BRV_CHECK(sign_out(*cloud));
    return auth_status_json(build_auth_status(store::StoredSession{}));
}

// ---- profile commands ---------------------------------------------------------------------

// The stored session's token, "Not signed in" when it has none or an empty one.
Result<std::string> signed_in_token(const store::StoredSession& session) {
    if (!has_token(session)) return fail("Not signed in");
    return *session.access_token;
}

Result<AccountProfile> find_profile(const std::vector<AccountProfile>& profiles, const std::string& id) {
    auto it = std::find_if(profiles.begin(), profiles.end(), [&](const auto& p) { return p.profile_id == id; });
    if (it == profiles.end()) return fail("Profile not found: " + id);
    return *it;
}

// Re-reads the stored session under the session lock, lets `change` alter it and saves it.
template <typename Change>
Result<store::StoredSession> update_stored_session(Change change) {
    std::scoped_lock lock(store::session_lock());
    BRV_TRY(store::StoredSession session, store::load_session());
    change(session);
    BRV_CHECK(store::save_session(session));
    return session;
}

// As update_stored_session, for the account signed in as `email` only: when that account was
// signed out, or another one signed in, meanwhile, nothing is written and the change fails.
template <typename Change>
Result<store::StoredSession> update_session_of(const std::optional<std::string>& email, Change change) {
    std::scoped_lock lock(store::session_lock());
    BRV_TRY(store::StoredSession session, store::load_session());
    if (!session.access_token || session.email != email) return fail(std::string(cloud::kSessionMovedOn));
    change(session);
    BRV_CHECK(store::save_session(session));
    return session;
}

// The profile, PIN and avatar commands send their requests under the one-retry renewal: an
// expired access token is renewed once and the request sent again, as the other account
// commands do, instead of leaving the profile choice stuck on the refusal.
template <typename Request>
auto with_renewal(const cloud::CloudClient& cloud, Request&& request) {
    return cloud::with_session_retry(cloud, std::forward<Request>(request));
}

Result<std::vector<AccountProfile>> fetch_profiles_renewing(const cloud::CloudClient& cloud) {
    return with_renewal(cloud, [&](const std::string& token) { return fetch_profiles(cloud, token); });
}

Result<ordered_json> auth_list_profiles(const dispatch::CommandCall& call) {
    BRV_TRY(const cloud::CloudClient* cloud, cloud_of(call));
    BRV_TRY(auto profiles, fetch_profiles_renewing(*cloud));
    return serialize_account_profiles(profiles);
}

// What the service answered a profile selection, with the list the profile was found in.
struct Selection {
    cloud::AccessTokenData reply;
    AccountProfile profile;
    std::vector<AccountProfile> profiles;
};

Result<ordered_json> auth_select_profile(const dispatch::CommandCall& call) {
    BRV_TRY(const cloud::CloudClient* cloud, cloud_of(call));
    std::string profile_id = call.args.text("profileId");
    std::optional<std::string> pin = call.args.opt_text("pin");
    BRV_TRY(std::string device_id, load_device_id());
    BRV_TRY(store::StoredSession stored, store::load_session());
    if (!stored.access_token) return fail("Not signed in");
    BRV_TRY(Selection selection, with_renewal(*cloud, [&](const std::string& access_token) -> Result<Selection> {
                BRV_TRY(auto profiles, fetch_profiles(*cloud, access_token));
                BRV_TRY(AccountProfile profile, find_profile(profiles, profile_id));
                BRV_TRY(auto pin_token, require_profile_pin_token(*cloud, access_token, profile, pin, device_id));
                BRV_TRY(auto headers, cloud::cloud_headers(access_token, false));
                ordered_json body;
                body["deviceId"] = device_id;
                body["token"] = value_or_null(pin_token);
                BRV_TRY(std::string url, profile_url(profile_id, "/select"));
                BRV_TRY(net::HttpResponse response, send_cloud(*cloud, "POST", url, std::move(headers), body.dump()));
                BRV_TRY(cloud::AccessTokenData reply, cloud::read_token_response(response));
                return Selection{std::move(reply), std::move(profile), std::move(profiles)};
            }));
    const cloud::AccessTokenData& reply = selection.reply;
    const AccountProfile& profile = selection.profile;

    // The reply's tokens belong to the account the selection started in: a sign-out or another
    // sign-in while the service answered stands.
    BRV_TRY(store::StoredSession session, update_session_of(stored.email, [&](store::StoredSession& s) {
                apply_access_token(s, reply);
                s.profile_id = reply.profile_id ? *reply.profile_id : profile.profile_id;
                s.profile_name = profile.profile_name;
                s.display_name = profile.profile_name;
                s.language = profile.language;
                s.is_kid_profile = profile.is_kid_profile;
            }));
    trackers::reset_tracker_sync();
    trackers::cancel_pending_login();

    std::optional<std::string> note;
    if (session.guest_handoff_pending) {
        BRV_TRY(GuestHandoffOutcome outcome, hand_off_guest_libraries(*cloud, reply.access_token,
                                                                      session.profile_id.value_or(""), selection.profiles));
        note = outcome.note;
        BRV_TRY(session, update_session_of(stored.email, [&](store::StoredSession& s) { s.guest_handoff_pending = outcome.pending; }));
    }
    AuthStatus status = build_auth_status(session);
    status.guest_handoff_note = note;

    auto devices = build_devices_snapshot(*cloud, reply.access_token);
    if (devices && devices->device_revoked) {
        status = build_auth_status(store::StoredSession{});
        status.device_revoked = true;
    }
    return auth_status_json(status);
}

Result<ordered_json> auth_create_profile(const dispatch::CommandCall& call) {
    BRV_TRY(const cloud::CloudClient* cloud, cloud_of(call));
    std::string name = call.args.text("name");
    bool is_kid = call.args.boolean("isKid");
    std::optional<std::string> avatar = call.args.opt_text("avatarId");
    BRV_TRY(store::StoredSession stored, store::load_session());
    BRV_TRY(std::string signed_in, signed_in_token(stored));
    (void)signed_in;
    BRV_TRY(std::string trimmed, profile_name_arg(name));
    const std::string url = cloud::endpoints().cloud_v2 + "/account/profile/create";
    const std::string body = profile_body(trimmed, is_kid, avatar, std::nullopt).dump();
    BRV_CHECK(with_renewal(*cloud, [&](const std::string& token) -> Status {
        BRV_TRY(auto headers, cloud::cloud_headers(token, false));
        BRV_TRY(net::HttpResponse response, send_cloud(*cloud, "POST", url, std::move(headers), body));
        return cloud::expect_cloud_success(response);
    }));
    BRV_TRY(auto profiles, fetch_profiles_renewing(*cloud));
    return profiles_response(profiles, false);
}

// What a profile change checks before it sends anything: the account's list (`profile` still
// none: checked before the lookup), then the profile found in it.
using ChangeCheck = std::function<Status(const std::vector<AccountProfile>&, const AccountProfile*)>;

// Finds the profile in the account's list, proves its PIN when it has one and sends `method` to
// `url` with the PIN token's headers and `body` (none for a deletion).
Status send_profile_change(const cloud::CloudClient& cloud, const std::string& profile_id,
                           const std::optional<std::string>& pin, const std::string& device_id, const std::string& method,
                           const std::string& url, const std::function<std::optional<std::string>(const AccountProfile&)>& body,
                           const ChangeCheck& check) {
    return with_renewal(cloud, [&](const std::string& token) -> Status {
        BRV_TRY(auto profiles, fetch_profiles(cloud, token));
        BRV_CHECK(check(profiles, nullptr));
        BRV_TRY(AccountProfile profile, find_profile(profiles, profile_id));
        BRV_CHECK(check(profiles, &profile));
        BRV_TRY(auto pin_token, require_profile_pin_token(cloud, token, profile, pin, device_id));
        BRV_TRY(auto headers, pin_token_headers(token, pin_token));
        std::optional<std::string> content = body(profile);
        BRV_TRY(net::HttpResponse response, content ? send_cloud(cloud, method, url, std::move(headers), *content)
                                                    : send_cloud(cloud, method, url, std::move(headers)));
        return cloud::expect_cloud_success(response);
    });
}

Status no_check(const std::vector<AccountProfile>&, const AccountProfile*) { return {}; }

Result<ordered_json> auth_update_profile(const dispatch::CommandCall& call) {
    BRV_TRY(const cloud::CloudClient* cloud, cloud_of(call));
    std::string profile_id = call.args.text("profileId");
    std::string name = call.args.text("name");
    bool is_kid = call.args.boolean("isKid");
    std::optional<std::string> avatar = call.args.opt_text("avatarId");
    std::optional<std::string> pin = call.args.opt_text("pin");
    BRV_TRY(std::string device_id, load_device_id());
    BRV_TRY(store::StoredSession stored, store::load_session());
    BRV_TRY(std::string signed_in, signed_in_token(stored));
    (void)signed_in;
    BRV_TRY(std::string trimmed, profile_name_arg(name));
    BRV_TRY(std::string url, profile_url(profile_id, ""));
    BRV_CHECK(send_profile_change(
        *cloud, profile_id, pin, device_id, "PUT", url,
        [&](const AccountProfile& profile) -> std::optional<std::string> {
            return profile_body(trimmed, is_kid, avatar, profile.language).dump();
        },
        no_check));
    BRV_TRY(auto updated, fetch_profiles_renewing(*cloud));
    auto changed = std::find_if(updated.begin(), updated.end(), [&](const auto& p) { return p.profile_id == profile_id; });
    if (changed != updated.end()) {
        BRV_TRY(store::StoredSession saved, update_stored_session([&](store::StoredSession& s) { apply_profile_to_session(s, *changed); }));
        (void)saved;
    }
    return profiles_response(updated, false);
}

Result<ordered_json> auth_delete_profile(const dispatch::CommandCall& call) {
    BRV_TRY(const cloud::CloudClient* cloud, cloud_of(call));
    std::string profile_id = call.args.text("profileId");
    std::optional<std::string> pin = call.args.opt_text("pin");
    BRV_TRY(std::string device_id, load_device_id());
    BRV_TRY(store::StoredSession stored, store::load_session());
    BRV_TRY(std::string signed_in, signed_in_token(stored));
    (void)signed_in;
    const bool was_selected = stored.profile_id && *stored.profile_id == profile_id;
    BRV_TRY(std::string url, profile_url(profile_id, ""));
    BRV_CHECK(send_profile_change(
        *cloud, profile_id, pin, device_id, "DELETE", url,
        [](const AccountProfile&) -> std::optional<std::string> { return std::nullopt; },
        [](const std::vector<AccountProfile>& profiles, const AccountProfile*) -> Status {
            if (profiles.size() < 2) return fail("Keep at least one profile");
            return {};
        }));
    if (was_selected) {
        BRV_TRY(store::StoredSession saved, update_stored_session([&](store::StoredSession& s) {
                    if (s.profile_id && *s.profile_id == profile_id) clear_profile_from_session(s);
                }));
        (void)saved;
    }
    BRV_TRY(auto updated, fetch_profiles_renewing(*cloud));
    return profiles_response(updated, was_selected);
}

Result<ordered_json> auth_set_profile_pin(const dispatch::CommandCall& call) {
    BRV_TRY(const cloud::CloudClient* cloud, cloud_of(call));
    std::string profile_id = call.args.text("profileId");
    std::optional<std::string> current_pin = call.args.opt_text("currentPin");
    std::optional<std::string> new_pin = call.args.opt_text("newPin");
    BRV_TRY(std::string device_id, load_device_id());
    BRV_TRY(store::StoredSession stored, store::load_session());
    BRV_TRY(std::string signed_in, signed_in_token(stored));
    (void)signed_in;
    const std::string pin = trimmed_pin(new_pin).value_or("");
    BRV_TRY(std::string url, profile_url(profile_id, "/pin"));
    BRV_CHECK(send_profile_change(
        *cloud, profile_id, current_pin, device_id, "PUT", url,
        [&](const AccountProfile&) -> std::optional<std::string> { return json{{"pin", pin}}.dump(); },
        [&](const std::vector<AccountProfile>&, const AccountProfile* profile) -> Status {
            if (profile && pin.empty() && !profile->pin_enabled) return fail("This profile has no PIN");
            return {};
        }));
    BRV_TRY(auto updated, fetch_profiles_renewing(*cloud));
    return profiles_response(updated, false);
}

Result<ordered_json> auth_list_avatars(const dispatch::CommandCall& call) {
    BRV_TRY(const cloud::CloudClient* cloud, cloud_of(call));
    BRV_TRY(store::StoredSession stored, store::load_session());
    BRV_TRY(std::string signed_in, signed_in_token(stored));
    (void)signed_in;
    BRV_TRY(std::optional<json> data, with_renewal(*cloud, [&](const std::string& token) -> Result<std::optional<json>> {
                BRV_TRY(auto headers, cloud::cloud_headers(token, false));
                BRV_TRY(net::HttpResponse response,
                        send_cloud(*cloud, "GET", cloud::endpoints().cloud_v2 + "/account/avatars", std::move(headers)));
                return cloud::read_cloud_json(response);
            }));
    ordered_json out = ordered_json::array();
    for (const auto& a : parse_avatars(data.value_or(json(nullptr)))) {
        ordered_json item;
        item["id"] = a.id;
        item["url"] = a.url;
        out.push_back(std::move(item));
    }
    return out;
}

// ---- device commands ----------------------------------------------------------------------

Result<ordered_json> devices_snapshot(const dispatch::CommandCall& call) {
    BRV_TRY(const cloud::CloudClient* cloud, cloud_of(call));
    return devices_snapshot_command(*cloud);
}

Result<ordered_json> devices_enroll(const dispatch::CommandCall& call) {
    BRV_TRY(const cloud::CloudClient* cloud, cloud_of(call));
    return devices_enroll_command(*cloud);
}

Result<ordered_json> devices_remove(const dispatch::CommandCall& call) {
    BRV_TRY(const cloud::CloudClient* cloud, cloud_of(call));
    std::string device_id = call.args.text("deviceId");
    return devices_remove_command(*cloud, device_id);
}

}  // namespace

void add_account_commands(dispatch::CommandTable& table) {
    namespace arg = dispatch::arg;
    using dispatch::Mode;
    table.push_back({"auth_create_profile", Mode::Task, {arg::text("name"), arg::boolean("isKid"), arg::opt_text("avatarId")}, auth_create_profile});
    table.push_back({"auth_delete_profile", Mode::Task, {arg::text("profileId"), arg::opt_text("pin")}, auth_delete_profile});
    table.push_back({"auth_get_status", Mode::Task, {}, auth_get_status});
    table.push_back({"auth_list_avatars", Mode::Task, {}, auth_list_avatars});
    table.push_back({"auth_list_guest_profiles", Mode::Lane, {}, auth_list_guest_profiles, &dispatch::file_lane()});
    table.push_back({"auth_list_profiles", Mode::Task, {}, auth_list_profiles});
    table.push_back({"auth_login", Mode::Task, {arg::text("email"), arg::text("password")}, auth_login});
    table.push_back({"auth_logout", Mode::Task, {}, auth_logout});
    table.push_back({"auth_register", Mode::Task, {arg::text("email"), arg::text("password")}, auth_register});
    table.push_back({"auth_select_guest_profile", Mode::Lane, {arg::text("profileId")}, auth_select_guest_profile, &dispatch::file_lane()});
    table.push_back({"auth_select_profile", Mode::Task, {arg::text("profileId"), arg::opt_text("pin")}, auth_select_profile});
    table.push_back({"auth_set_profile_pin", Mode::Task, {arg::text("profileId"), arg::opt_text("currentPin"), arg::opt_text("newPin")}, auth_set_profile_pin});
    table.push_back({"auth_update_profile", Mode::Task, {arg::text("profileId"), arg::text("name"), arg::boolean("isKid"), arg::opt_text("avatarId"), arg::opt_text("pin")}, auth_update_profile});
    table.push_back({"devices_enroll", Mode::Task, {}, devices_enroll});
    table.push_back({"devices_remove", Mode::Task, {arg::text("deviceId")}, devices_remove});
    table.push_back({"devices_snapshot", Mode::Task, {}, devices_snapshot});
}

}  // namespace brivanta::account
