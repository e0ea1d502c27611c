#include "import/import_progress.h"

#include "dispatch/events.h"

namespace brivanta::import {

ordered_json import_progress_json(const ImportProgressEvent& e) {
    return ordered_json{{"jobId", e.job_id},
                {"playlistId", e.playlist_id},
                {"name", e.name},
                {"mode", e.mode},
                {"stage", e.stage},
                {"detail", e.detail ? ordered_json(*e.detail) : ordered_json(nullptr)},
                {"percent", e.percent},
                {"done", e.done},
                {"ok", e.ok},
                {"error", e.error ? ordered_json(*e.error) : ordered_json(nullptr)},
                {"epgFailed", e.epg_failed}};
}

void emit_import_progress(const ImportProgressEvent& event) {
    dispatch::emit_event("playlist-import-progress", import_progress_json(event));
}

void ImportReporter::report(std::string_view stage, std::string detail, uint8_t percent, bool done,
                            bool epg_failed) const {
    emit_import_progress({job_id_, playlist_id_, name_, mode_, std::string(stage), std::move(detail), percent, done,
                          true, std::nullopt, epg_failed});
}

void ImportReporter::report_failure(const std::string& sentence) const {
    emit_import_progress({job_id_, playlist_id_, name_, mode_, "FAILED", sentence, 100, true, false, sentence, false});
}

std::string import_start_detail(std::string_view mode) {
    if (mode == "light") return "Refreshing the programme guide…";
    if (mode == "initial" || mode == "manual_full" || mode == "scheduled_full")
        return "Starting full update (Live → links → catalog → EPG)…";
    if (mode == "channels_only") return "Fetching live channels…";
    return "Starting catalog update (VOD & Series)…";
}

}  // namespace brivanta::import
