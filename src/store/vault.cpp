/*
 * Keeps the signed-in session on disk as one protected file and converts an older plain JSON copy
 * on first load. Saving turns the session into JSON, protects the bytes, puts a short marker in
 * front and replaces the vault file; loading undoes these steps in reverse and checks each one.
 * Save, load and clear hold the same process-wide lock for their whole run, so none sees another's
 * half-done work. The vault takes precedence over the older file, which is deleted only after a
 * vault has been written.
 */
#include "store/vault.h"

#include "dispatch/args.h"
#include "core/files.h"
#include "core/strict_json.h"
#include "core/text.h"
#include "platform/folders.h"
#include "platform/protect.h"

namespace brivanta::store {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMagic = "BRV1";
constexpr std::string_view kPurpose = "BrivantaSession";
constexpr const char* kVaultName = "session.vault";
constexpr const char* kLegacyName = "session.json";

using dispatch::reason::type_mismatch;

// ---- reading -------------------------------------------------------------------------------

Result<std::optional<std::string>> opt_text(const json& v) {
    // Null gives an empty optional, matching how session_to_json writes an unset text.
    if (v.is_null()) return std::optional<std::string>{};
    if (!v.is_string()) return fail(type_mismatch(v, "a string"));
    return std::optional<std::string>(v.get<std::string>());
}

// Unlike opt_flag, this refuses null, so "isKidProfile": null makes the whole session unreadable,
// whereas leaving the member out keeps its default.
Result<bool> flag(const json& v) {
    if (!v.is_boolean()) return fail(type_mismatch(v, "a boolean"));
    return v.get<bool>();
}

Result<std::optional<bool>> opt_flag(const json& v) {
    if (v.is_null()) return std::optional<bool>{};
    BRV_TRY(bool b, flag(v));
    return std::optional<bool>(b);
}

// A signed 64-bit integer as written; fractions (also 5.0) and larger numbers are refused.
Result<std::optional<int64_t>> opt_i64(const json& v) {
    if (v.is_null()) return std::optional<int64_t>{};
    if (v.is_number_integer() && !v.is_number_unsigned()) return std::optional<int64_t>(v.get<int64_t>());
    // The JSON library stores a parsed non-negative integer as unsigned, so an ordinary time stamp
    // takes this branch and the one above serves negative numbers. 9223372036854775807 still fits;
    // one more is refused rather than wrapping to a negative value.
    if (v.is_number_unsigned()) {
        uint64_t u = v.get<uint64_t>();
        if (u <= static_cast<uint64_t>(INT64_MAX)) return std::optional<int64_t>(static_cast<int64_t>(u));
        return fail("invalid value: integer `" + v.dump() + "`, expected i64");
    }
    return fail(type_mismatch(v, "i64"));
}

Result<std::string> text(const json& v) {
    if (!v.is_string()) return fail(type_mismatch(v, "a string"));
    return v.get<std::string>();
}

Result<GuestProfileRecord> guest_from_json(const json& v) {
    if (!v.is_object()) return fail(type_mismatch(v, "struct GuestProfileRecord"));
    GuestProfileRecord g;
    // These flags tell a missing member from one holding an empty text or false. Only avatar may
    // be left out.
    bool has_id = false, has_name = false, has_kid = false;
    for (auto it = v.begin(); it != v.end(); ++it) {
        const std::string& k = it.key();
        if (k == "id") {
            BRV_TRY(g.id, text(*it));
            has_id = true;
        } else if (k == "name") {
            BRV_TRY(g.name, text(*it));
            has_name = true;
        } else if (k == "isKidProfile") {
            BRV_TRY(g.is_kid_profile, flag(*it));
            has_kid = true;
        } else if (k == "avatar") {
            BRV_TRY(g.avatar, text(*it));
        }
    }
    if (!has_id) return fail("missing field `id`");
    if (!has_name) return fail("missing field `name`");
    if (!has_kid) return fail("missing field `isKidProfile`");
    return g;
}

// No member is required: "{}" gives a default session. Unknown members are skipped, and since
// saving writes just the known ones, they are gone after the next save.
Result<StoredSession> session_from_value(const json& v) {
    if (!v.is_object()) return fail(type_mismatch(v, "struct StoredSession"));
    StoredSession s;
    for (auto it = v.begin(); it != v.end(); ++it) {
        const std::string& k = it.key();
        const json& val = *it;
        if (k == "email") { BRV_TRY(s.email, opt_text(val)); }
        else if (k == "displayName") { BRV_TRY(s.display_name, opt_text(val)); }
        else if (k == "accessToken") { BRV_TRY(s.access_token, opt_text(val)); }
        else if (k == "refreshToken") { BRV_TRY(s.refresh_token, opt_text(val)); }
        else if (k == "profileId") { BRV_TRY(s.profile_id, opt_text(val)); }
        else if (k == "profileName") { BRV_TRY(s.profile_name, opt_text(val)); }
        else if (k == "language") { BRV_TRY(s.language, opt_text(val)); }
        else if (k == "isKidProfile") { BRV_TRY(s.is_kid_profile, flag(val)); }
        else if (k == "tokenType") { BRV_TRY(s.token_type, opt_text(val)); }
        else if (k == "expiresAt") { BRV_TRY(s.expires_at, opt_i64(val)); }
        else if (k == "guestHandoffPending") { BRV_TRY(s.guest_handoff_pending, flag(val)); }
        else if (k == "deviceEnrolled") { BRV_TRY(s.device_enrolled, opt_flag(val)); }
        else if (k == "guestProfiles") {
            if (!val.is_array()) return fail(type_mismatch(val, "a sequence"));
            for (const auto& item : val) {
                // One malformed guest fails the whole session instead of being dropped, so a later
                // save cannot lose that profile unnoticed.
                BRV_TRY(auto g, guest_from_json(item));
                s.guest_profiles.push_back(std::move(g));
            }
        }
    }
    return s;
}

// ---- files ---------------------------------------------------------------------------------

bool path_exists(const fs::path& p) {
    std::error_code ec;
    // The status is that of the entry itself, not of a link's target. A dangling link therefore
    // counts as present, and loading tries to read it instead of taking the store for empty.
    auto st = fs::symlink_status(p, ec);
    return !ec && st.type() != fs::file_type::not_found;
}

// Errors are ignored on purpose of the callers' order: the vault is already written, and
// load_session prefers it to any older file left behind.
void remove_if_present(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

}  // namespace

// The mutex has to be recursive because load_session calls save_session while holding it; a plain
// one would deadlock there. A caller can also hold it across a load, a change and a save to make
// the three one step.
std::recursive_mutex& session_lock() {
    static std::recursive_mutex mutex;
    return mutex;
}

// Runs ensure_dir on each call, so loading and clearing also need the folder to be obtainable, not
// just saving.
Result<fs::path> secure_dir() {
    fs::path dir = platform::app_data_dir() / "secure";
    BRV_CHECK(ensure_dir(dir, 0700));
    return dir;
}

ordered_json serialize_guest_profiles(const std::vector<GuestProfileRecord>& profiles) {
    ordered_json list = ordered_json::array();
    for (const auto& g : profiles) {
        ordered_json item;
        item["id"] = g.id;
        item["name"] = g.name;
        item["isKidProfile"] = g.is_kid_profile;
        item["avatar"] = g.avatar;
        list.push_back(std::move(item));
    }
    return list;
}

// Unset optionals are written as null rather than left out, and the opt_ readers turn null back
// into unset, so the member list is the same for each session. ordered_json keeps the members in
// the order assigned here.
std::string session_to_json(const StoredSession& s) {
    ordered_json o;
    o["email"] = value_or_null(s.email);
    o["displayName"] = value_or_null(s.display_name);
    o["accessToken"] = value_or_null(s.access_token);
    o["refreshToken"] = value_or_null(s.refresh_token);
    o["profileId"] = value_or_null(s.profile_id);
    o["profileName"] = value_or_null(s.profile_name);
    o["language"] = value_or_null(s.language);
    o["isKidProfile"] = s.is_kid_profile;
    o["tokenType"] = value_or_null(s.token_type);
    o["expiresAt"] = value_or_null(s.expires_at);
    o["guestProfiles"] = serialize_guest_profiles(s.guest_profiles);
    o["guestHandoffPending"] = s.guest_handoff_pending;
    o["deviceEnrolled"] = value_or_null(s.device_enrolled);
    // Texts come from JSON readers and are valid UTF-8; a stray invalid byte is replaced
    // rather than failing the save.
    return o.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

Result<StoredSession> session_from_json(std::string_view text) {
    BRV_TRY(json value, parse_json_unique_keys(text));
    return session_from_value(value);
}

Status save_session(const StoredSession& session) {
    std::scoped_lock lock(session_lock());
    BRV_TRY(fs::path dir, secure_dir());
    std::string plain = session_to_json(session);
    if (plain.empty()) return fail("DPAPI protect: empty input");
    auto blob = platform::protect_bytes(plain, kPurpose);
    if (!blob) return fail("DPAPI CryptProtectData failed: " + blob.error());
    // An empty blob would leave a file of just the marker, which load_session refuses, so the save
    // fails before it touches the existing vault.
    if (blob->empty()) return fail("DPAPI CryptProtectData returned empty blob");
    std::string content(kMagic);
    content += *blob;
    BRV_CHECK(write_file_atomic(dir / kVaultName, content, 0600));
    BRV_TRY(fs::path again, secure_dir());
    // Comes after the vault write: if protecting or writing fails, the older copy is still there
    // to load from.
    remove_if_present(again / kLegacyName);
    return {};
}

Result<StoredSession> load_session() {
    std::scoped_lock lock(session_lock());
    BRV_TRY(fs::path dir, secure_dir());
    const fs::path vault = dir / kVaultName;
    BRV_TRY(fs::path legacy_dir, secure_dir());
    const fs::path legacy = legacy_dir / kLegacyName;

    // Once a vault exists, a fault in it is returned as an error. Falling through to the older
    // file or to an empty session would pass off stale or missing data as the current state.
    if (path_exists(vault)) {
        BRV_TRY(std::string bytes, read_file(vault));
        // The marker is 4 bytes, so the shortest file accepted here has 5. The length test comes
        // first, which also rules out a marker with nothing behind it.
        if (bytes.size() < kMagic.size() + 1 || std::string_view(bytes).substr(0, kMagic.size()) != kMagic)
            return fail("Invalid session.vault magic (expected BRV1)");
        // The purpose must be the same constant that save_session passes when protecting.
        auto plain = platform::unprotect_bytes(std::string_view(bytes).substr(kMagic.size()), kPurpose);
        if (!plain) return fail("DPAPI CryptUnprotectData failed: " + plain.error());
        if (plain->empty()) return fail("DPAPI CryptUnprotectData returned empty blob");
        auto session = session_from_json(*plain);
        if (!session) return fail("session.vault JSON: " + session.error());
        return std::move(*session);
    }

    if (path_exists(legacy)) {
        BRV_TRY(std::string text, read_file(legacy));
        if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
        BRV_TRY(StoredSession session, session_from_json(text));
        // If the conversion cannot be saved, the load fails too and the older file stays, so the
        // next load tries again.
        BRV_CHECK(save_session(session));
        remove_if_present(legacy);
        return session;
    }
    // With neither file present the result is a default session and a success, not an error.
    return StoredSession{};
}

Status clear_stored_session() {
    std::scoped_lock lock(session_lock());
    BRV_TRY(fs::path dir, secure_dir());
    std::string failure;
    // Both files have to go: an older copy left alone would be converted into a new vault by the
    // next load, bringing the session back. The loop goes on after a failure, so one stuck file
    // does not protect the other, and the first failure is the one reported.
    for (const char* name : {kVaultName, kLegacyName}) {
        std::error_code ec;
        fs::remove(dir / name, ec);  // a missing file is no error (remove gives false)
        if (ec && failure.empty()) failure = "cannot delete " + (dir / name).string() + ": " + ec.message();
    }
    if (!failure.empty()) return fail(failure);
    return {};
}

}  // namespace brivanta::store
