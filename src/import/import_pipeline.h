// One import run of one account playlist, stage by stage as its mode selects: the live
// channel list (with "live-channels-ready" for the Primary Live TV playlist), the movie and
// series catalogues, the programme guide, and the completion report with the success mark in
// the refresh settings. An M3U playlist is downloaded and read whole (once for channels,
// links and catalogues together in a full mode); any other type is an Xtream Codes panel.
// Every step reports through the job's reporter. The run checks the job's deadline between
// its steps and bounds its downloads by it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cloud/client.h"
#include "iptv/m3u.h"
#include "iptv/records.h"
#include "core/result.h"
#include "import/import_progress.h"
#include "import/import_rules.h"

namespace brivanta::import {

// The error text of a run stopped by its job's time limit.
inline constexpr std::string_view kImportTimedOut = "timed out after 30 minutes";

struct ImportRun {
    const cloud::CloudClient& cloud;
    iptv::PlaylistSource source;
    std::string mode;
    const ImportReporter& reporter;
    // The page asked for this run: a media refresh then fetches ready catalogues anew.
    bool requested_by_page = false;
    std::function<ImportClock::time_point()> now = ImportClock::now;
    ImportClock::time_point job_deadline = ImportClock::time_point::max();
};

// Success (the COMPLETED event was sent) or the error text that ends the run.
Status run_import_pipeline(const ImportRun& run);

struct M3uCounts {
    size_t channels = 0;
    size_t movies = 0;
    size_t series = 0;
};

// Splits the entries into channels, movies and series; saves the channel list when
// `save_channels` (then calls `channels_saved` with the live entries' places, before any
// catalogue is written), and the two catalogues and the stream-links marker (count = all
// entries) when `save_catalogs`. The first failed save is the result. The entries' text must
// outlive the call.
Result<M3uCounts> build_m3u_catalog(int64_t playlist_id, const std::vector<iptv::M3uEntry>& entries, bool save_channels,
                                    bool save_catalogs,
                                    const std::function<void(const std::vector<uint32_t>&)>& channels_saved = {});

}  // namespace brivanta::import
