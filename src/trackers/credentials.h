// The Trakt and Simkl app credentials (client ids and secrets) and the provider names.
//
// Sources, each later one overriding field by field: the application-secrets record, the
// settings file "trackers.json" in the application-data folder, then the environment variables
// BRIVANTA_TRAKT_CLIENT_ID, BRIVANTA_TRAKT_CLIENT_SECRET, BRIVANTA_SIMKL_CLIENT_ID and
// BRIVANTA_SIMKL_CLIENT_SECRET. Nothing is built in, and no file is looked for relative to the
// working folder (that would let whatever folder the program was started from supply them).
// The values are never written to a log or an error text.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "store/service_keys.h"
#include "core/result.h"

namespace brivanta::trackers {

inline constexpr std::string_view kTrakt = "trakt";
inline constexpr std::string_view kSimkl = "simkl";

inline constexpr std::string_view kUnknownTracker = "Unknown tracker.";
inline constexpr std::string_view kCredentialsUnreadable = "Tracker credentials file could not be read.";

// The texts that send the user to the credentials file name the one that is read:
// "Tracker credentials file is not valid JSON. Expected {file}."
std::string credentials_not_json_text(const std::filesystem::path& file);
// "Trakt app credentials are not on this device. Set BRIVANTA_TRAKT_CLIENT_ID and
// BRIVANTA_TRAKT_CLIENT_SECRET, or {file} (traktClientId, traktClientSecret)."; without a file,
// the variables alone.
std::string trakt_credentials_missing_text(const std::filesystem::path& file);
// "Simkl app credentials are not on this device. Set BRIVANTA_SIMKL_CLIENT_ID, or {file}
// (simklClientId)."; without a file, the variable alone.
std::string simkl_credentials_missing_text(const std::filesystem::path& file);

struct TrackerAppCredentials {
    std::string trakt_client_id;
    std::string trakt_client_secret;
    std::string simkl_client_id;
    std::string simkl_client_secret;
    // The credentials file that was looked for (empty when none was).
    std::filesystem::path settings_file;
    // The fault of the last credentials file that existed but could not be used.
    std::optional<std::string> file_problem;
};

// Looks up one environment variable (tests hand in their own).
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// Gathers the credentials afresh from the process's sources. Never fails.
TrackerAppCredentials tracker_app_credentials();

// The same from explicit sources: the record, the "trackers.json" of `data_dir` (skipped when
// empty), then `env`.
TrackerAppCredentials gather_tracker_credentials(const store::AppSecretPayload& record,
                                                 const std::filesystem::path& data_dir, const EnvLookup& env);

// Applies one credentials file: a missing path or one that is no regular file is skipped; an
// unreadable file or one that is not JSON notes the problem; each field is taken from its
// camelCase key, else its snake_case twin, when that holds a text that is not blank (trimmed).
void read_trackers_json(const std::filesystem::path& path, TrackerAppCredentials& credentials);

// Passes for "trakt" with client id and secret, for "simkl" with a client id; otherwise the
// file problem when one was noted, else the provider's "not on this device" text, or
// "Unknown tracker." for any other name.
Status require_tracker_credentials(std::string_view provider, const TrackerAppCredentials& credentials);

// The client id of a normalised provider name (empty for an unknown one).
const std::string& tracker_client_id(std::string_view provider, const TrackerAppCredentials& credentials);

// Trimmed of white space at both ends, ASCII letters lowered.
std::string normalize_provider(std::string_view name);

}  // namespace brivanta::trackers
