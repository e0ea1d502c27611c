// The progress of one import job as the page sees it: the "playlist-import-progress" event
// ({jobId, playlistId, name, mode, stage, detail, percent, done, ok, error, epgFailed}), the
// job's reporter that fills the job's own fields, and the detail of the queued event.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace brivanta::import {

struct ImportProgressEvent {
    std::string job_id;
    int64_t playlist_id = 0;
    std::string name;
    std::string mode;
    std::string stage;  // QUEUED, LIVE_CHANNELS, STREAM_LINKS, VOD_AND_SERIES, EPG, COMPLETED, FAILED
    std::optional<std::string> detail;
    uint8_t percent = 1;
    bool done = false;
    bool ok = true;
    std::optional<std::string> error;
    bool epg_failed = false;
};

ordered_json import_progress_json(const ImportProgressEvent& event);
// Sends the event to the page; a failure to deliver is ignored.
void emit_import_progress(const ImportProgressEvent& event);

// A job's reporter: its id, playlist and mode, with "ok" true in every report.
class ImportReporter {
public:
    ImportReporter(std::string job_id, int64_t playlist_id, std::string name, std::string mode)
        : job_id_(std::move(job_id)), playlist_id_(playlist_id), name_(std::move(name)), mode_(std::move(mode)) {}

    void report(std::string_view stage, std::string detail, uint8_t percent, bool done = false,
                bool epg_failed = false) const;
    // The failure event: stage FAILED, the sentence as detail and error, 100, done, ok false.
    void report_failure(const std::string& sentence) const;

    const std::string& job_id() const { return job_id_; }
    int64_t playlist_id() const { return playlist_id_; }
    const std::string& mode() const { return mode_; }

private:
    std::string job_id_;
    int64_t playlist_id_;
    std::string name_;
    std::string mode_;
};

// The queued event's detail for a mode.
std::string import_start_detail(std::string_view mode);

}  // namespace brivanta::import
