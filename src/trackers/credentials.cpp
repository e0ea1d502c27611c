/*
 * Assembles the app credentials in layers, then answers questions about the result.
 * gather_tracker_credentials starts from the stored record, lets read_trackers_json overwrite
 * single fields and applies the environment last; a layer with no usable value for a field leaves
 * the earlier one in place. A bad file does not stop the gathering: its fault travels in
 * file_problem and surfaces when require_tracker_credentials finds something missing. The kFields
 * table drives both later layers, so they cover the same fields.
 */
#include "trackers/credentials.h"

#include <cstdlib>
#include <system_error>

#include "core/files.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "platform/folders.h"

namespace brivanta::trackers {

namespace fs = std::filesystem;

namespace {

// The trimmed text of a value when it is a text that is not blank.
std::optional<std::string> usable_text(const json* value) {
    const std::string* text = as_string(value);
    if (!text) return std::nullopt;
    std::string_view trimmed = trim_space(*text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

struct Field {
    std::string_view camel;
    std::string_view snake;
    const char* env;
    std::string TrackerAppCredentials::*member;
};

// A credential added to the struct reaches the file and the environment only through a row here;
// its record value is copied separately in gather_tracker_credentials.
constexpr Field kFields[] = {
    {"traktClientId", "trakt_client_id", "BRIVANTA_TRAKT_CLIENT_ID", &TrackerAppCredentials::trakt_client_id},
    {"traktClientSecret", "trakt_client_secret", "BRIVANTA_TRAKT_CLIENT_SECRET",
     &TrackerAppCredentials::trakt_client_secret},
    {"simklClientId", "simkl_client_id", "BRIVANTA_SIMKL_CLIENT_ID", &TrackerAppCredentials::simkl_client_id},
    {"simklClientSecret", "simkl_client_secret", "BRIVANTA_SIMKL_CLIENT_SECRET",
     &TrackerAppCredentials::simkl_client_secret},
};

// The text is copied at once because a later change to the environment may overwrite what getenv
// points to.
std::optional<std::string> process_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::string credentials_not_json_text(const fs::path& file) {
    return "Tracker credentials file is not valid JSON. Expected " + file.string() + ".";
}

std::string trakt_credentials_missing_text(const fs::path& file) {
    std::string text = "Trakt app credentials are not on this device. Set BRIVANTA_TRAKT_CLIENT_ID and "
                       "BRIVANTA_TRAKT_CLIENT_SECRET";
    if (file.empty()) return text + ".";
    return text + ", or " + file.string() + " (traktClientId, traktClientSecret).";
}

std::string simkl_credentials_missing_text(const fs::path& file) {
    std::string text = "Simkl app credentials are not on this device. Set BRIVANTA_SIMKL_CLIENT_ID";
    if (file.empty()) return text + ".";
    return text + ", or " + file.string() + " (simklClientId).";
}

void read_trackers_json(const fs::path& path, TrackerAppCredentials& credentials) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return;  // follows links; a folder or nothing is skipped
    auto text = read_file(path);
    if (!text || !is_valid_utf8(*text)) {
        credentials.file_problem = std::string(kCredentialsUnreadable);
        return;
    }
    auto value = parse_remote_json(*text);
    if (!value) {
        credentials.file_problem = credentials_not_json_text(path);
        return;
    }
    // Valid JSON of another kind, such as a list, changes nothing and notes no problem.
    if (!value->is_object()) return;
    for (const Field& field : kFields) {
        auto found = usable_text(member(*value, field.camel));
        // The snake_case key also steps in when the camelCase one is present but blank:
        // {"traktClientId": " ", "trakt_client_id": " abc "} gives "abc". With neither usable, the
        // value from the record stays.
        if (!found) found = usable_text(member(*value, field.snake));
        if (found) credentials.*field.member = std::move(*found);
    }
}

TrackerAppCredentials gather_tracker_credentials(const store::AppSecretPayload& record, const fs::path& data_dir,
                                                 const EnvLookup& env) {
    TrackerAppCredentials credentials;
    credentials.trakt_client_id = record.trakt_client_id;
    credentials.trakt_client_secret = record.trakt_client_secret;
    credentials.simkl_client_id = record.simkl_client_id;
    credentials.simkl_client_secret = record.simkl_client_secret;
    if (!data_dir.empty()) {
        // Set before the file is known to exist, so that the "not on this device" texts can name
        // where it belongs.
        credentials.settings_file = data_dir / "trackers.json";
        read_trackers_json(credentials.settings_file, credentials);
    }
    for (const Field& field : kFields) {
        auto value = env(field.env);
        if (!value || !is_valid_utf8(*value)) continue;
        std::string_view trimmed = trim_space(*value);
        if (!trimmed.empty()) credentials.*field.member = std::string(trimmed);
    }
    return credentials;
}

TrackerAppCredentials tracker_app_credentials() {
    return gather_tracker_credentials(store::load_app_secrets(), platform::app_data_dir(), process_env);
}

Status require_tracker_credentials(std::string_view provider, const TrackerAppCredentials& credentials) {
    std::string missing;
    if (provider == kTrakt) {
        if (!credentials.trakt_client_id.empty() && !credentials.trakt_client_secret.empty()) return {};
        missing = trakt_credentials_missing_text(credentials.settings_file);
    } else if (provider == kSimkl) {
        if (!credentials.simkl_client_id.empty()) return {};
        missing = simkl_credentials_missing_text(credentials.settings_file);
    } else {
        missing = kUnknownTracker;
    }
    // Reached only when something is missing; the file's fault is told first, as it may be the
    // cause. A broken file goes unmentioned when the other sources suffice.
    if (credentials.file_problem) return fail(*credentials.file_problem);
    return fail(std::move(missing));
}

// The reference points into `credentials`, so it must not outlive that object; an unknown name
// gets a static empty string, which stays valid.
const std::string& tracker_client_id(std::string_view provider, const TrackerAppCredentials& credentials) {
    static const std::string none;
    if (provider == kTrakt) return credentials.trakt_client_id;
    if (provider == kSimkl) return credentials.simkl_client_id;
    return none;
}

std::string normalize_provider(std::string_view name) {
    // Kept in a named string because trim_space returns a view into it.
    std::string text = to_valid_utf8(name);
    return ascii_lower(trim_space(text));
}

}  // namespace brivanta::trackers
