// This computer as a device of the account: its lasting device id ("device_id.txt" in the
// secure folder), the registration and listing requests, the device rows with this computer
// marked, the enrolment flag in the stored session, the snapshot that decides whether this
// computer is enrolled, must enrol again or was removed (then it is signed out), and the three
// device commands (added to the table by the account commands).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cloud/client.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::account {

// 16 bytes from the system's cryptographic random source with the version 4 and variant bits
// set; fails with "could not retrieve random bytes for uuid: {}".
Result<std::array<uint8_t, 16>> random_uuid_bytes();
// The 36-character lower-case hyphenated text of a UUID.
std::string uuid_text(const std::array<uint8_t, 16>& bytes);

// This computer's id: the trimmed content of the id file, or a new UUID written there when the
// file is missing or blank. Creation happens once under a process-wide lock and the file is
// written atomically, so two first-start tasks or a crash never give this computer two ids.
Result<std::string> load_device_id();

struct DeviceRecord {
    std::string device_id;
    std::optional<std::string> device_name;
    std::optional<std::string> device_os;
    std::optional<std::string> last_login;
    std::optional<std::string> ip;
    bool is_current = false;
};

struct DevicesSnapshot {
    std::string device_id;
    std::vector<DeviceRecord> devices;
    bool device_revoked = false;
    bool needs_enroll = false;
};

ordered_json devices_snapshot_json(const DevicesSnapshot& snapshot);

// The rows of the service's entries (entries that are no object or have no text id are left
// out), isCurrent where the id equals `current_id` byte for byte.
std::vector<DeviceRecord> mark_current_device(const std::vector<json>& entries, const std::string& current_id);

// Stores the flag in the session when it differs; never fails (failures are ignored).
void set_device_enrolled(bool enrolled);

// The registration body (sorted keys).
json device_registration_body();

// GET {account}/devices: the entries of the envelope's data array. A reply whose data is not an
// array fails ("List devices failed"), so a damaged answer never reads as "no devices".
Result<std::vector<json>> list_devices(const cloud::CloudClient& cloud, const std::string& access_token);
// POST the registration, then list; fails when this computer is not listed afterwards.
Result<DevicesSnapshot> register_device(const cloud::CloudClient& cloud, const std::string& access_token);
// Lists and decides: enrolled, needs enrolment, or revoked (signed out).
Result<DevicesSnapshot> build_devices_snapshot(const cloud::CloudClient& cloud, const std::string& access_token);

// The handlers of "devices_snapshot", "devices_enroll" and "devices_remove".
Result<ordered_json> devices_snapshot_command(const cloud::CloudClient& cloud);
Result<ordered_json> devices_enroll_command(const cloud::CloudClient& cloud);
Result<ordered_json> devices_remove_command(const cloud::CloudClient& cloud, const std::string& device_id);

}  // namespace brivanta::account
