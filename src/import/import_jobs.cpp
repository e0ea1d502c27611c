#include "import/import_jobs.h"

#include "dispatch/args.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/stop_scope.h"
#include "dispatch/runtime.h"
#include "core/uuid.h"
#include "iptv/catalog.h"
#include "iptv/cloud_playlists.h"
#include "import/import_pipeline.h"
#include "import/import_progress.h"
#include "import/refresh_rules.h"
#include "import/refresh_settings.h"

namespace brivanta::import {

namespace {

std::mutex& running_mutex() {
    static std::mutex m;
    return m;
}

std::vector<int64_t>& running_ids() {
    static std::vector<int64_t> ids;
    return ids;
}

// Running ids whose content was forgotten while their import ran (under the same lock).
std::vector<int64_t>& forgotten_ids() {
    static std::vector<int64_t> ids;
    return ids;
}

void remove_playlist_content(int64_t playlist_id) {
    iptv::remove_playlist_caches(playlist_id);
    (void)remove_refresh_entry(playlist_id);
}

// Whether the content of the running id was forgotten during its import; asks once.
bool take_forgotten(int64_t playlist_id) {
    std::lock_guard<std::mutex> g(running_mutex());
    return std::erase(forgotten_ids(), playlist_id) > 0;
}

// Adds the id unless it is already there.
bool claim_running_import(int64_t playlist_id) {
    std::lock_guard<std::mutex> g(running_mutex());
    auto& ids = running_ids();
    if (std::find(ids.begin(), ids.end(), playlist_id) != ids.end()) return false;
    ids.push_back(playlist_id);
    return true;
}

// Takes the id out of the set when it leaves scope, unless released.
class RunningClaim {
public:
    explicit RunningClaim(int64_t id) : id_(id) {}
    ~RunningClaim() {
        if (id_) clear_running_import(*id_);
    }
    void release() { id_.reset(); }

private:
    std::optional<int64_t> id_;
};

// When the job ends, after its last write: a playlist forgotten during the job (deleted) loses
// again what the job wrote of it since.
class ForgetIfForgotten {
public:
    ForgetIfForgotten(int64_t requested_id, int64_t source_id) : requested_(requested_id), source_(source_id) {}
    ~ForgetIfForgotten() {
        if (!take_forgotten(requested_)) return;
        remove_playlist_content(requested_);
        if (source_ != requested_) remove_playlist_content(source_);
    }

private:
    int64_t requested_;
    int64_t source_;
};

// A job that the background refresh started and that ended without what its rule needed
// (no guide address, a catalogue kind still missing, no channels): the rule would ask for an
// import again at once, so the job gets the normal cool-down instead of repeating each pass.
void cool_down_unmet_refresh(const PlaylistImportConfig& config) {
    int64_t id = config.source.id;
    int64_t now = unix_now();
    auto facts = refresh_facts(id, config.is_primary_live_tv, config.enabled_as_media_source, now);
    if (refresh_action_mode(decide_refresh(facts)).empty()) return;
    record_import_result(id, "the refresh left its playlist incomplete", now);
}

void run_import_job(std::shared_ptr<const cloud::CloudClient> cloud, PlaylistImportConfig config, std::string mode,
                    std::string job_id, int64_t requested_id, ImportOrigin origin, ImportTiming timing) {
    RunningClaim claim(requested_id);
    const iptv::PlaylistSource& source = config.source;
    ForgetIfForgotten forget(requested_id, source.id);
    ImportReporter reporter(job_id, source.id, source.name, mode);
    ImportRun run{*cloud, source, mode, reporter};
    run.requested_by_page = origin == ImportOrigin::page;
    run.now = timing.now;
    run.job_deadline = timing.now() + timing.job_limit;
    Status result = run_import_pipeline(run);
    // A job asked to stop (the program ends) is no failure of its playlist: no report, no
    // cool-down; the files it wrote are whole, and the next start imports again.
    if (!result && stop_requested()) return;
    if (result) {
        if (origin == ImportOrigin::scheduler) cool_down_unmet_refresh(config);
        return;
    }
    bool timed_out = result.error() == kImportTimedOut;
    std::string sentence = catalog_failure_message(source.name, result.error());
    if (mode != "manual_full") record_import_result(source.id, timed_out ? "timed out" : result.error(), unix_now());
    reporter.report_failure(sentence);
}

}  // namespace

bool import_running(int64_t playlist_id) {
    std::lock_guard<std::mutex> g(running_mutex());
    auto& ids = running_ids();
    return std::find(ids.begin(), ids.end(), playlist_id) != ids.end();
}

void clear_running_import(int64_t playlist_id) {
    std::lock_guard<std::mutex> g(running_mutex());
    std::erase(running_ids(), playlist_id);
    std::erase(forgotten_ids(), playlist_id);
}

void forget_playlist_content(int64_t playlist_id) {
    {
        std::lock_guard<std::mutex> g(running_mutex());
        auto& running = running_ids();
        auto& forgotten = forgotten_ids();
        if (std::find(running.begin(), running.end(), playlist_id) != running.end() &&
            std::find(forgotten.begin(), forgotten.end(), playlist_id) == forgotten.end())
            forgotten.push_back(playlist_id);
    }
    remove_playlist_content(playlist_id);
}

std::string new_import_job_id() { return uuid_v4(); }

Result<PlaylistImportConfig> load_import_config(const cloud::CloudClient& cloud, int64_t playlist_id) {
    BRV_TRY(auto records, iptv::fetch_account_playlists(cloud));
    auto it = std::find_if(records.begin(), records.end(),
                           [&](const iptv::PlaylistRecord& r) { return iptv::playlist_record_id(r) == playlist_id; });
    if (it == records.end()) return fail("Playlist id=" + std::to_string(playlist_id) + " not found");
    PlaylistImportConfig config;
    config.is_primary_live_tv = it->is_object() && iptv::json_truthy(it->value("is_primary_live_tv", json()));
    config.enabled_as_media_source =
        it->is_object() && iptv::json_truthy(it->value("enabled_as_media_source", json()));
    auto source = iptv::playlist_source_from_record(*it);
    if (!source) return fail("Cannot build playlist config (check URL / credentials)");
    config.source = std::move(*source);
    return config;
}

Result<std::string> start_playlist_import(std::shared_ptr<const cloud::CloudClient> cloud, int64_t playlist_id,
                                          std::string_view requested_mode, ImportOrigin origin,
                                          const ImportTiming& timing) {
    if (playlist_id < 1) return fail("Invalid playlist id");
    if (!claim_running_import(playlist_id)) return fail("Update already running for this playlist");
    RunningClaim claim(playlist_id);
    BRV_TRY(PlaylistImportConfig config, load_import_config(*cloud, playlist_id));
    if (!config.is_primary_live_tv && !config.enabled_as_media_source)
        return fail("Playlist is not enabled — enable as Secondary or set Primary first");
    BRV_TRY(std::string mode, parse_import_mode(requested_mode, config.is_primary_live_tv));
    BRV_TRY(mode, bend_import_mode(std::move(mode), config.is_primary_live_tv));
    std::string job_id = new_import_job_id();
    emit_import_progress({job_id, config.source.id, config.source.name, mode, "QUEUED", import_start_detail(mode), 1,
                          false, true, std::nullopt, false});
    auto body = [cloud, config, mode, job_id, playlist_id, origin, timing]() mutable {
        run_import_job(std::move(cloud), std::move(config), std::move(mode), std::move(job_id), playlist_id, origin,
                       std::move(timing));
    };
    if (timing.spawn) timing.spawn(std::move(body));
    else if (!dispatch::import_jobs().post(std::move(body))) return stopped_error();
    // From here the job owns the id and takes it out of the set when it ends.
    claim.release();
    return job_id;
}

}  // namespace brivanta::import
