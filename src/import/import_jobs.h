// Import jobs: how an import of one account playlist is asked for, refused or accepted (one
// job per playlist at a time, through the process-wide running-import set), the loading of
// the playlist's configuration from the account, and the job that runs the pipeline in the
// background under its 30-minute limit, reports its failure and leaves a cool-down.
// Callers: the page's "playlists_run_import", the background refresh and the playlist
// creation, all through `start_playlist_import`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cloud/client.h"
#include "iptv/records.h"
#include "core/result.h"
#include "import/import_rules.h"

namespace brivanta::import {

struct PlaylistImportConfig {
    iptv::PlaylistSource source;
    bool is_primary_live_tv = false;
    bool enabled_as_media_source = false;
};

// Who asked for an import.
enum class ImportOrigin { page, scheduler, playlist_create };

// How a job keeps time; tests hand in their own clock and a short limit.
struct ImportTiming {
    std::function<ImportClock::time_point()> now = ImportClock::now;
    std::chrono::milliseconds job_limit = kImportJobLimit;
    // Runs the job's body; by default the runtime's import pool, where at most a few imports run
    // at once and the rest wait in order (each with its own stop token).
    std::function<void(std::function<void()>)> spawn;
};

// The account's record of `playlist_id` as a configuration: "Playlist id={} not found",
// "Cannot build playlist config (check URL / credentials)", or the session and list texts.
Result<PlaylistImportConfig> load_import_config(const cloud::CloudClient& cloud, int64_t playlist_id);

// The job id (a random UUID) once the job is queued: the QUEUED event is sent and the job
// started. Refusals leave no trace: "Invalid playlist id", "Update already running for this
// playlist", "Playlist is not enabled — enable as Secondary or set Primary first", "Unknown
// import mode '{}'", "Live refresh is only for Primary", and the configuration's texts.
Result<std::string> start_playlist_import(std::shared_ptr<const cloud::CloudClient> cloud, int64_t playlist_id,
                                          std::string_view mode, ImportOrigin origin = ImportOrigin::page,
                                          const ImportTiming& timing = {});

// The running-import set.
bool import_running(int64_t playlist_id);
void clear_running_import(int64_t playlist_id);

// Removes what this device keeps of a playlist id (a deleted playlist, an id used anew): its
// cache files and its refresh settings entry, so nothing of it shows again. An import of the
// id that runs meanwhile removes them once more when it ends, so it leaves nothing of what it
// wrote after this. Failures are passed over.
void forget_playlist_content(int64_t playlist_id);

// A fresh job id: a version-4 UUID, lower-case, hyphenated.
std::string new_import_job_id();

}  // namespace brivanta::import
