// The session vault: the one stored session of this user, kept protected in
// "<data>/secure/session.vault" ("BRV1" + a protect_bytes blob of the compact JSON).
// Nothing is cached: every load reads the file again, every save writes the whole record.
//
// Saves are serialised by `session_lock()` and replace the vault through a unique temporary
// file that is flushed and renamed, so a crash or two saves at once never leave a torn or
// mixed vault. A routine that loads, changes and saves the session holds the lock around
// all three steps:
//     std::scoped_lock lock(store::session_lock());
//     BRV_TRY(auto session, store::load_session());
//     ... change session ...
//     BRV_CHECK(store::save_session(session));
// The lock is recursive: load_session, save_session and clear_stored_session take it
// themselves, so they may be called with or without it held. Never hold it across a call
// that waits for another thread which itself takes the lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace brivanta::store {

struct GuestProfileRecord {
    std::string id;
    std::string name;
    bool is_kid_profile = false;
    std::string avatar;  // empty when none

    bool operator==(const GuestProfileRecord&) const = default;
};

// A missing value (absent key or null) is std::nullopt; an empty text is a value.
struct StoredSession {
    std::optional<std::string> email;
    std::optional<std::string> display_name;
    std::optional<std::string> access_token;
    std::optional<std::string> refresh_token;
    std::optional<std::string> profile_id;
    std::optional<std::string> profile_name;
    std::optional<std::string> language;
    bool is_kid_profile = false;
    std::optional<std::string> token_type;
    std::optional<int64_t> expires_at;  // Unix seconds
    std::vector<GuestProfileRecord> guest_profiles;
    bool guest_handoff_pending = false;
    std::optional<bool> device_enrolled;  // nullopt: not yet known

    bool operator==(const StoredSession&) const = default;
};

// The process-wide lock around the session files (see above).
std::recursive_mutex& session_lock();

// "<data>/secure", created (0700, with missing parents) on every call.
Result<std::filesystem::path> secure_dir();

// The stored session; the empty record when neither file exists. A plain "session.json"
// of the older layout is moved into the vault (saved, then deleted). Error texts:
// "Invalid session.vault magic (expected BRV1)", "DPAPI CryptUnprotectData failed: {}",
// "DPAPI CryptUnprotectData returned empty blob", "session.vault JSON: {}", read failures,
// and for the plain file the JSON reader's message alone.
Result<StoredSession> load_session();

// Writes the whole record into the vault, then deletes "session.json".
Status save_session(const StoredSession& session);

// Sign-out: deletes "session.vault", then "session.json". A file that is not there is no
// error; any other failure to delete (after trying both) or to have the secure folder is
// returned, so a caller never claims a sign-out that did not happen.
Status clear_stored_session();

// The compact JSON of a record, every key in the stored order.
std::string session_to_json(const StoredSession& session);
// Reads a record by the strict rules (exact keys, no key twice, strict types, unknown keys
// skipped); fails with the JSON reader's message.
Result<StoredSession> session_from_json(std::string_view text);

// The guest profiles as a JSON array of {id, name, isKidProfile, avatar}.
ordered_json serialize_guest_profiles(const std::vector<GuestProfileRecord>& profiles);

}  // namespace brivanta::store
