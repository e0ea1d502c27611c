/*
 * Asks the cloud service for the signed-in account and its profiles, checks a profile's PIN and
 * prepares headers that carry a PIN token. Each request builds its headers from the access token
 * passed in, sends through the given client and turns the answer into a typed record or a failure
 * text. BRV_TRY hands the first failure straight back to the caller, so later steps may rely on
 * the earlier ones. Nothing is kept between calls: the token from a successful PIN check goes to
 * the caller.
 */
#include "account/account.h"

#include "core/result.h"
#include "cloud/endpoints.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "net/url.h"

namespace brivanta::account {

namespace {

// These are the keys read_account_info asks for, so a field added to one belongs in the other too.
const cloud::RecordShape kAccountInfoShape{"AccountInfoData", {"id", "email", "display_name"}};
const cloud::RecordShape kPinVerifyShape{"PinVerifyData", {"verified", "token", "message"}};

Result<AccountInfoData> read_account_info(const cloud::RecordView& v) {
    AccountInfoData d;
    BRV_TRY(d.id, v.opt_i64("id"));
    BRV_TRY(d.email, v.opt_text("email"));
    BRV_TRY(d.display_name, v.opt_text("display_name"));
    return d;
}

Result<PinVerifyData> read_pin_verify(const cloud::RecordView& v) {
    PinVerifyData d;
    BRV_TRY(auto verified, v.bool_not_null("verified"));
    // An answer without this value counts as not verified, so verify_profile_pin ends in a
    // failure, not a token.
    d.verified = verified.value_or(false);
    BRV_TRY(d.token, v.opt_text("token"));
    BRV_TRY(auto message, v.text_not_null("message"));
    d.message = message.value_or("");
    return d;
}

// The first key present decides, even when its value is of another kind.
bool flag(const json& o, std::string_view first, std::string_view second) {
    // With {"isDefault": "yes", "is_default": true} the first key is found, is no boolean, and the
    // result is false.
    const json* v = first_member(o, {first, second});
    return v && v->is_boolean() && v->get<bool>();
}

std::optional<std::string> opt_text(const json* v) {
    if (const std::string* s = as_string(v)) return *s;
    return std::nullopt;
}

}  // namespace

Result<AccountInfoData> fetch_account_information(const cloud::CloudClient& cloud, const std::string& access_token) {
    BRV_TRY(cloud::Headers headers, cloud::cloud_headers(access_token, true));
    BRV_TRY(auto response, cloud::send_cloud(cloud, "GET", cloud::endpoints().cloud_v2 + "/account/information", headers));
    return read_cloud_data<AccountInfoData>(response, kAccountInfoShape, read_account_info);
}

// Only the id is required. Any other field that is absent or of the wrong kind falls back to
// false, no value or the record's initial name, and the profile is still accepted.
Result<AccountProfile> read_account_profile(const json& element) {
    if (!element.is_object()) return fail("profile missing id");
    AccountProfile p;
    const json* id = first_member(element, {"profileId", "profile_id"});
    if (!id || !id->is_string()) return fail("profile missing id");
    p.profile_id = id->get<std::string>();
    if (auto name = opt_text(first_member(element, {"profileName", "profile_name"}))) p.profile_name = *name;
    p.is_kid_profile = flag(element, "isKidProfile", "is_kid_profile");
    p.is_default = flag(element, "isDefault", "is_default");
    p.pin_enabled = flag(element, "pinEnabled", "pin_enabled");
    p.language = opt_text(member(element, "language"));
    p.avatar_id = opt_text(first_member(element, {"avatarId", "avatar_id"}));
    return p;
}

Result<std::vector<AccountProfile>> fetch_profiles(const cloud::CloudClient& cloud, const std::string& access_token) {
    BRV_TRY(cloud::Headers headers, cloud::cloud_headers(access_token, false));
    BRV_TRY(auto response, cloud::send_cloud(cloud, "GET", cloud::endpoints().cloud_v2 + "/account/profiles", headers));
    std::string body = cloud::response_text(response);
    // Checked before the envelope is parsed, so an error answer whose body is not an envelope is
    // still reported by its status.
    if (response.status < 200 || response.status > 299) return cloud::cloud_status_failure(response.status, body);
    auto envelope = cloud::parse_envelope(body);
    if (!envelope) return fail("Bad envelope: " + envelope.error());
    // A refusal without a message still fails with a text the page can show.
    if (!envelope->success) return fail(cloud::cloud_refusal_text(*envelope, cloud::kCloudRequestFailed));
    // Missing data is a failure, while an empty array is a valid answer and gives an empty list.
    if (!envelope->data) return fail("No profiles data");
    if (!envelope->data->is_array()) return fail("Profiles data is not an array");
    std::vector<AccountProfile> profiles;
    for (const auto& element : *envelope->data) {
        // One profile without a usable id fails the whole list; the profiles read before it are
        // dropped.
        BRV_TRY(auto profile, read_account_profile(element));
        profiles.push_back(std::move(profile));
    }
    return profiles;
}

// Writes only the camelCase keys, whichever spelling was read, and keeps the optional ones present
// as null.
ordered_json serialize_account_profiles(const std::vector<AccountProfile>& profiles) {
    ordered_json list = ordered_json::array();
    for (const auto& p : profiles) {
        ordered_json o;
        o["profileId"] = p.profile_id;
        o["profileName"] = p.profile_name;
        o["isKidProfile"] = p.is_kid_profile;
        o["isDefault"] = p.is_default;
        o["pinEnabled"] = p.pin_enabled;
        o["language"] = value_or_null(p.language);
        o["avatarId"] = value_or_null(p.avatar_id);
        list.push_back(std::move(o));
    }
    return list;
}

Result<std::string> verify_profile_pin(const cloud::CloudClient& cloud, const std::string& access_token,
                                       const std::string& profile_id, const std::string& pin,
                                       const std::string& device_id) {
    BRV_TRY(std::string url, net::fill_url("{}/account/profile/{}/verify-pin", cloud::endpoints().cloud_v2, {profile_id}));
    BRV_TRY(cloud::Headers headers, cloud::cloud_headers(access_token, false));
    json body = {{"deviceId", device_id}, {"pin", pin}};  // sorted keys: deviceId, then pin
    // A plain dump throws on invalid UTF-8; the replace handler substitutes the bad bytes, so an
    // odd PIN or device id still gets sent.
    BRV_TRY(auto response, cloud::send_cloud(cloud, "POST", url, headers,
                                      body.dump(-1, ' ', false, json::error_handler_t::replace)));
    BRV_TRY(PinVerifyData data, read_cloud_data<PinVerifyData>(response, kPinVerifyShape, read_pin_verify));
    if (data.verified) {
        // Success therefore always carries a non-empty token, and callers need not test for one.
        if (!data.token || data.token->empty()) return fail("PIN verify returned empty token");
        return std::move(*data.token);
    }
    return fail(data.message.empty() ? "PIN verification failed" : data.message);
}

// A missing or blank token is no error: the ordinary headers come back without the extra one.
Result<cloud::Headers> pin_token_headers(const std::string& access_token, const std::optional<std::string>& pin_token) {
    BRV_TRY(cloud::Headers headers, cloud::cloud_headers(access_token, false));
    if (!pin_token) return headers;
    std::string text = to_valid_utf8(*pin_token);
    // A view into text, which must outlive it; the header gets its own copy. Trimming comes before
    // the validity check, so " abc " is judged and sent as "abc".
    std::string_view trimmed = trim_space(text);
    if (trimmed.empty()) return headers;
    if (!cloud::is_valid_header_value(trimmed)) return fail(std::string(cloud::kHeaderValueError));
    headers.emplace_back("X-Profile-Pin-Token", std::string(trimmed));
    return headers;
}

}  // namespace brivanta::account
