// The per-profile tracker queue and pull cursors in "tracker-sync.json", directly in the
// application-data folder: the file's records, its strict reader and compact writer, the
// identity key of a queued action, and the one way to change the file, `change_sync_file`,
// which reads, changes and saves it under one process-wide lock. The file is replaced
// atomically (temporary file, flush, rename), so a crash during a save leaves the previous
// file whole; a damaged file is never saved over: it is set aside beside itself (with a time
// stamp) and the queue starts empty.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "library/tracker_action.h"

namespace brivanta::trackers {

using library::PendingAction;
using library::tracker_kind;

struct ProviderCursor {
    std::string activities;  // the tracker's last-activities answer, at most 20,000 characters
    bool pushed_once = false;

    bool operator==(const ProviderCursor&) const = default;
};

struct ProfileSync {
    std::optional<ProviderCursor> trakt;
    std::optional<ProviderCursor> simkl;
    std::vector<PendingAction> pending;  // oldest first

    bool operator==(const ProfileSync&) const = default;
};

struct SyncFile {
    std::map<std::string, ProfileSync> profiles;  // written in ascending byte order of the ids

    bool operator==(const SyncFile&) const = default;
};

inline constexpr size_t kMaxPendingActions = 50;

// "scrobble|{tmdb}|{kind}|{season}|{episode}" for the scrobble operations, else
// "{op}|{tmdb}|{kind}|{season}|{episode}".
std::string pending_action_key(const PendingAction& action);

// The file's text: compact JSON, records in field order, "imdb" null when absent.
std::string write_sync_file(const SyncFile& file);
// The strict reader: one JSON value, no key twice, the record kinds and ranges of the file;
// unknown keys are skipped, absent optional members take their defaults.
Result<SyncFile> read_sync_file(std::string_view text);

// "<data>/tracker-sync.json".
Result<std::filesystem::path> tracker_sync_file_path();

// A missing file is an empty SyncFile. A damaged one (not UTF-8, or not of the file's form)
// is renamed to "tracker-sync.json.damaged-{UTC stamp}", said once as a notice, and read as
// an empty SyncFile. A file that cannot be read, or a damaged one that cannot be moved,
// fails with "tracker-sync.json could not be read: {reason}".
Result<SyncFile> load_sync_file(const std::filesystem::path& path);
// Creates the folder, then replaces the file atomically.
Status save_sync_file(const std::filesystem::path& path, const SyncFile& file);

// Under the file's process-wide lock: loads the file, calls `change`, and saves the file when
// `change` answers true. A load failure is answered without calling `change` (nothing is
// written over a damaged file); a save failure is answered.
Status change_sync_file(const std::filesystem::path& path, const std::function<bool(SyncFile&)>& change);

// A load under the same lock, for readers that change nothing.
Result<SyncFile> read_sync_file_locked(const std::filesystem::path& path);

}  // namespace brivanta::trackers
