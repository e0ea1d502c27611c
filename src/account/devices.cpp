#include "account/devices.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <filesystem>
#include <mutex>

#include "core/result.h"
#include "core/identity.h"
#include "account/auth.h"
#include "cloud/endpoints.h"
#include "cloud/request.h"
#include "cloud/session.h"
#include "store/vault.h"
#include "core/files.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "net/http_status.h"
#include "net/url.h"

namespace brivanta::account {
namespace fs = std::filesystem;

namespace {

constexpr const char* kDeviceIdFile = "device_id.txt";


// The text of the first of the keys present (it decides, even when its value is no text).
std::optional<std::string> first_text(const json& object, std::initializer_list<std::string_view> keys) {
    if (const std::string* s = as_string(first_member(object, keys))) return *s;
    return std::nullopt;
}

}  // namespace

Result<std::array<uint8_t, 16>> random_uuid_bytes() {
    std::array<uint8_t, 16> b{};
    if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) {
        char reason[256] = "unknown error";
        if (unsigned long code = ERR_get_error()) ERR_error_string_n(code, reason, sizeof reason);
        return fail(std::string("could not retrieve random bytes for uuid: ") + reason);
    }
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
    return b;
}

std::string uuid_text(const std::array<uint8_t, 16>& b) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < b.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[b[i] >> 4];
        out += digits[b[i] & 0x0F];
    }
    return out;
}

Result<std::string> load_device_id() {
    // One creator at a time: a second task arriving while the first writes the file waits and
    // then reads the id the first one wrote.
    static std::mutex creation;
    std::scoped_lock lock(creation);
    BRV_TRY(fs::path dir, store::secure_dir());
    const fs::path file = dir / kDeviceIdFile;
    std::error_code ec;
    if (fs::symlink_status(file, ec).type() != fs::file_type::not_found && !ec) {
        BRV_TRY(std::string content, read_file(file));
        if (!is_valid_utf8(content)) return fail("stream did not contain valid UTF-8");
        std::string_view id = trim_space(content);
        if (!id.empty()) return std::string(id);
    }
    BRV_TRY(auto bytes, random_uuid_bytes());
    std::string id = uuid_text(bytes);
    BRV_CHECK(write_file_atomic(file, id, 0600));
    return id;
}

ordered_json devices_snapshot_json(const DevicesSnapshot& s) {
    ordered_json rows = ordered_json::array();
    for (const auto& d : s.devices) {
        ordered_json row;
        row["deviceId"] = d.device_id;
        row["deviceName"] = value_or_null(d.device_name);
        row["deviceOs"] = value_or_null(d.device_os);
        row["lastLogin"] = value_or_null(d.last_login);
        row["ip"] = value_or_null(d.ip);
        row["isCurrent"] = d.is_current;
        rows.push_back(std::move(row));
    }
    ordered_json out;
    out["deviceId"] = s.device_id;
    out["devices"] = std::move(rows);
    out["deviceRevoked"] = s.device_revoked;
    out["needsEnroll"] = s.needs_enroll;
    return out;
}

std::vector<DeviceRecord> mark_current_device(const std::vector<json>& entries, const std::string& current_id) {
    std::vector<DeviceRecord> rows;
    for (const json& e : entries) {
        if (!e.is_object()) continue;
        auto id = first_text(e, {"device_id", "deviceId"});
        if (!id) continue;
        DeviceRecord r;
        r.device_id = *id;
        // The information object counts only when it is an object; its keys come first.
        const json* info = first_member(e, {"deviceInformation", "device_information"});
        if (info && !info->is_object()) info = nullptr;
        if (info) r.device_name = first_text(*info, {"deviceName", "device_name"});
        if (!r.device_name) r.device_name = first_text(e, {"device_name", "deviceName"});
        if (info) r.device_os = first_text(*info, {"deviceOs", "device_os"});
        if (!r.device_os) r.device_os = first_text(e, {"device_os", "deviceOs"});
        r.last_login = first_text(e, {"last_login", "lastLogin"});
        r.ip = first_text(e, {"ip"});
        r.is_current = r.device_id == current_id;
        rows.push_back(std::move(r));
    }
    return rows;
}

void set_device_enrolled(bool enrolled) {
    std::scoped_lock lock(store::session_lock());
    auto session = store::load_session();
    if (!session) return;
    if (session->device_enrolled == enrolled) return;
    session->device_enrolled = enrolled;
    (void)store::save_session(*session);
}

json device_registration_body() {
    json body;
    body["audioCodecs"] = json::array();
    body["deviceName"] = std::string(brivanta::kProductName);
    // The platform this build runs on.
    body["deviceOs"] = std::string(brivanta::kPlatformWord);
    body["formFactor"] = "desktop";
    body["hdrSupports"] = json::array();
    body["height"] = 1080;
    body["maxVideoBitrate"] = 0;
    body["memory"] = 0;
    body["version"] = brivanta::kBuildNumber;
    body["versionName"] = std::string(brivanta::kVersion);
    body["videoCodecs"] = json::array();
    body["width"] = 1920;
    return body;
}

Result<std::vector<json>> list_devices(const cloud::CloudClient& cloud, const std::string& access_token) {
    BRV_TRY(auto headers, cloud::cloud_headers(access_token, false));
    BRV_TRY(net::HttpResponse response,
            send_cloud(cloud, "GET", cloud::endpoints().cloud_account + "/devices", std::move(headers)));
    const std::string body = cloud::response_text(response);
    if (response.status < 200 || response.status > 299)
        return fail("devices list " + cloud::cloud_status_error(response.status, body, 200));
    auto envelope = cloud::parse_envelope(body);
    if (!envelope) return fail("Bad envelope: " + envelope.error());
    if (!envelope->success)
        return fail(envelope->message.empty() ? std::string("List devices failed") : envelope->message);
    // Only a real list counts: a reply whose data is anything else is a damaged answer, and
    // taking it for "no devices" would sign this computer out.
    if (!envelope->data || !envelope->data->is_array()) return fail("List devices failed");
    return std::vector<json>(envelope->data->begin(), envelope->data->end());
}

Result<DevicesSnapshot> register_device(const cloud::CloudClient& cloud, const std::string& access_token) {
    BRV_TRY(std::string device_id, load_device_id());
    std::optional<std::string> registration_failure;
    auto url = net::fill_url("{}/devices/{}", cloud::endpoints().cloud_account, {device_id});
    auto headers = cloud::cloud_headers(access_token, true);
    if (!url) {
        registration_failure = url.error();
    } else if (!headers) {
        registration_failure = headers.error();
    } else {
        auto response = send_cloud(cloud, "POST", *url, std::move(*headers), device_registration_body().dump());
        if (!response)
            registration_failure = response.error();
        else if (response->status < 200 || response->status > 299)
            registration_failure = "Could not register this device (HTTP " + net::http_status_text(response->status) + ")";
    }
    BRV_TRY(auto entries, list_devices(cloud, access_token));
    auto rows = mark_current_device(entries, device_id);
    const bool listed = std::any_of(rows.begin(), rows.end(), [](const auto& r) { return r.is_current; });
    set_device_enrolled(listed);
    if (!listed) return fail(registration_failure.value_or("This device was not added to the account"));
    return DevicesSnapshot{device_id, std::move(rows), false, false};
}

Result<DevicesSnapshot> build_devices_snapshot(const cloud::CloudClient& cloud, const std::string& access_token) {
    BRV_TRY(std::string device_id, load_device_id());
    BRV_TRY(auto entries, list_devices(cloud, access_token));
    DevicesSnapshot snapshot{device_id, mark_current_device(entries, device_id), false, false};
    const bool listed =
        std::any_of(snapshot.devices.begin(), snapshot.devices.end(), [](const auto& r) { return r.is_current; });
    std::optional<bool> enrolled;
    if (auto session = store::load_session()) enrolled = session->device_enrolled;
    if (listed) {
        set_device_enrolled(true);
    } else if (enrolled == false) {
        snapshot.needs_enroll = true;
    } else {
        BRV_CHECK(sign_out(cloud));
        snapshot.device_revoked = true;
    }
    return snapshot;
}

// The device commands send their requests under the one-retry renewal, so an expired access
// token is renewed once instead of failing the command.
Result<ordered_json> devices_snapshot_command(const cloud::CloudClient& cloud) {
    BRV_TRY(DevicesSnapshot snapshot, cloud::with_session_retry(cloud, [&](const std::string& token) {
                return build_devices_snapshot(cloud, token);
            }));
    return devices_snapshot_json(snapshot);
}

Result<ordered_json> devices_enroll_command(const cloud::CloudClient& cloud) {
    BRV_TRY(DevicesSnapshot snapshot, cloud::with_session_retry(cloud, [&](const std::string& token) {
                return register_device(cloud, token);
            }));
    return devices_snapshot_json(snapshot);
}

Result<ordered_json> devices_remove_command(const cloud::CloudClient& cloud, const std::string& device_id) {
    BRV_TRY(std::string own_id, load_device_id());
    if (device_id == own_id) return fail("Cannot remove this device while signed in on it");
    BRV_TRY(std::string url, net::fill_url("{}/devices/{}", cloud::endpoints().cloud_account, {device_id}));
    BRV_CHECK(cloud::with_session_retry(cloud, [&](const std::string& token) -> Status {
        BRV_TRY(auto headers, cloud::cloud_headers(token, false));
        BRV_TRY(net::HttpResponse response, send_cloud(cloud, "DELETE", url, std::move(headers)));
        if (response.status < 200 || response.status > 299)
            return fail("device remove " + cloud::cloud_status_error(response.status, cloud::response_text(response), 200));
        return {};
    }));
    BRV_TRY(DevicesSnapshot snapshot, cloud::with_session_retry(cloud, [&](const std::string& token) {
                return register_device(cloud, token);
            }));
    return devices_snapshot_json(snapshot);
}

}  // namespace brivanta::account
