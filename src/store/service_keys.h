// The application's own credentials for outside services: the TMDB API key and the
// application-secrets record (TMDB keys and the Trakt and Simkl client ids and secrets).
//
// Nothing of the kind is compiled into the program. The record is a setting: the file
// "app_secrets.json" in the configuration folder (kept 0600 by whoever deploys it), holding
// either the record's JSON (an object, or a list of the six values in table order), or the
// record sealed with AES-256-GCM together with what opens it:
//     {"sealed": base64(ciphertext + 16-byte tag), "key": 64 hex digits, "nonce": 24 hex digits}
// with the label "Brivanta app secrets v1 GCM" as associated data. A file that is missing,
// unreadable, or does not open gives the empty record; nothing here reports a fault.
//
// The TMDB key, looked up once per process: BRIVANTA_TMDB_API_KEY (trimmed, when not blank),
// else one of the record's "tmdb" keys, else one usable line of "secrets/tmdb.key" under the
// working folder, then under its parent; picks among several go by the clock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace brivanta::store {

struct AppSecretPayload {
    std::vector<std::string> tmdb;
    std::string trakt_client_id;
    std::string trakt_client_secret;
    std::string simkl_client_id;
    std::string simkl_client_secret;
    std::map<std::string, std::string> extra;

    bool operator==(const AppSecretPayload&) const = default;
};

inline constexpr std::string_view kAppSecretsLabel = "Brivanta app secrets v1 GCM";  // 27 bytes

// Reads the record's JSON: exact keys, no key twice, right kinds; or the six-value list.
Result<AppSecretPayload> parse_app_secrets(std::string_view text);
// Opens a sealed record (ciphertext followed by its tag); fails when the tag does not match.
Result<std::string> open_sealed_secrets(std::string_view sealed, std::string_view key, std::string_view nonce);

// "<config>/app_secrets.json".
std::filesystem::path app_secrets_path();
// The record of the setting file as it is now (empty when it cannot be had).
AppSecretPayload read_app_secrets();
// The record of this process: read on first use, then kept.
const AppSecretPayload& load_app_secrets();

// The lines of a key file that are keys: split at LF (a CR before it dropped), trimmed, leading
// U+FEFF removed; empty lines and lines starting with "#" skipped.
std::vector<std::string> usable_key_lines(std::string_view text);
// Entry h mod count with h = nanos × 0x9E3779B97F4A7C15 (low 64 bits); nanos 1 before 1970.
size_t clock_pick(size_t count, uint64_t nanos);
// Nanoseconds since 1970 by the system clock, or 1 when it reads earlier.
uint64_t clock_nanos();

// The lookup itself, done now; `record` is asked for only when the environment gives no key
// (`tmdb_api_key` runs it once with `load_app_secrets` and keeps the answer).
std::optional<std::string> find_tmdb_api_key(const std::function<const AppSecretPayload&()>& record);
std::optional<std::string> tmdb_api_key();

}  // namespace brivanta::store
