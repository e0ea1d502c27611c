/*
 * Runs one import from start to finish: channels, then movie and series catalogues, then the
 * programme guide, with the mode deciding which stages take part. `Run::execute` first records
 * what is already on disk, and the stages use that state to skip work, set their time budgets and
 * refit the saved guide. Between stages it checks for a stop request and the job deadline, and an
 * error from a stage ends the run. Files are written as the stages go, so a run that ends early
 * keeps what it had already saved.
 */
#include "import/import_pipeline.h"

#include "core/stop_scope.h"

#include "dispatch/args.h"

#include "iptv/cache.h"
#include "iptv/catalog.h"
#include "iptv/m3u_download.h"
#include "iptv/xtream.h"
#include "dispatch/events.h"
#include "import/guide_stage.h"
#include "import/refresh_settings.h"

namespace brivanta::import {

namespace {

using std::chrono::milliseconds;

std::string counts_text(size_t movies, size_t series) {
    return "movie=" + std::to_string(movies) + " · series=" + std::to_string(series);
}

// The state of one run as it goes.
class Run {
public:
    explicit Run(const ImportRun& run) : r_(run), stages_(import_stages(run.mode)), m3u_(iptv::is_generic_m3u(run.source.playlist_type)) {}

    Status execute();

private:
    const iptv::PlaylistSource& source() const { return r_.source; }
    int64_t id() const { return r_.source.id; }
    // The partial flag goes out with each report; it is set after the guide stage, so reports sent
    // from the earlier stages carry false.
    void report(std::string_view stage, std::string detail, uint8_t percent) const {
        r_.reporter.report(stage, std::move(detail), percent, false, guide_partial_);
    }
    // Between its steps the run ends when its job was asked to stop or ran out of time.
    Status check_deadline() const {
        // The stop request is tested first, so a job that is both stopped and late ends as stopped
        // and not as timed out.
        if (stop_requested()) return stopped_error();
        if (r_.now() >= r_.job_deadline) return fail(std::string(kImportTimedOut));
        return {};
    }
    // Time left before the job's deadline, for a download's own limit.
    milliseconds job_time_left() const {
        auto now = r_.now();
        // A deadline of `max` means the run has none; a download still gets a finite limit.
        if (r_.job_deadline == ImportClock::time_point::max()) return std::chrono::duration_cast<milliseconds>(kImportJobLimit);
        // The cast drops fractions of a millisecond, so with 0.4 ms left this gives 0, which
        // `download_playlist` treats as timed out.
        return now >= r_.job_deadline ? milliseconds(0)
                                      : std::chrono::duration_cast<milliseconds>(r_.job_deadline - now);
    }
    Result<iptv::ParsedM3u> download_playlist() const;
    Status live_stage();
    Status catalog_stage();
    bool saved_guide_cached() const;
    void mark_success() const;

    // Held by reference, so the caller's `ImportRun` must outlive this object.
    const ImportRun& r_;
    ImportStages stages_;
    bool m3u_;
    bool initial_ = false;
    ImportClock::time_point start_;
    // The count from before the run; saving a new list does not change it.
    size_t saved_channels_ = 0;
    // The channel list saved before the run: a replaced list refits the saved guide by it.
    std::vector<iptv::LiveChannelDto> old_channels_;
    // True when channels were saved before the run, or once the live stage of a primary live TV
    // playlist is done. The time budgets of the later stages depend on it.
    bool channels_ready_ = false;
    bool channels_cached_ = false;
    bool links_stored_ = false;
    uint64_t link_count_ = 0;
    bool catalogs_ready_ = false;
    bool guide_cached_ = false;
    // The live stage saved a new channel list (and refitted the saved guide to it).
    bool channels_replaced_ = false;
    bool guide_partial_ = false;
    // Set when one catalogue kind failed with a server error while the other succeeded. It holds
    // back the success mark, which would erase the cool-down just recorded.
    bool catalog_server_failure_ = false;
};

Result<iptv::ParsedM3u> Run::download_playlist() const {
    iptv::M3uDownloadLimits limits;
    // The download may use its own normal limit or the job's remaining time, whichever is shorter.
    limits.total = std::min(limits.total, job_time_left());
    if (limits.total.count() == 0) return fail(std::string(kImportTimedOut));
    return iptv::download_m3u_playlist(*r_.cloud.http, source().base_url, limits);
}

Status Run::live_stage() {
    report("LIVE_CHANNELS",
           initial_ && channels_cached_ ? std::to_string(saved_channels_) + " channels from cache"
                                        : "Fetching live categories and channels…",
           15);
    if (m3u_) {
        // Both conditions are needed: cached channels without enough stored links still cause a
        // download.
        if (initial_ && channels_cached_ && links_stored_) {
            report("STREAM_LINKS", std::to_string(link_count_) + " direct URLs already stored", 45);
        } else {
            BRV_TRY(iptv::ParsedM3u parsed, download_playlist());
            // Checked before anything is written, so a job stopped during the download leaves the
            // saved files as they were.
            BRV_CHECK(check_deadline());
            std::optional<std::string> epg_url = std::move(parsed.epg_url);
            // The saved guide is refitted as soon as the new channel list is saved, so that a
            // catalogue save failing after it leaves no channel with another's programmes.
            auto refit = [&](const std::vector<uint32_t>& positions) {
                refit_guide_file(id(), guide_channel_keys(old_channels_), [&] {
                    std::vector<GuideChannelKey> keys;
                    keys.reserve(positions.size());
                    for (uint32_t i : positions) {
                        iptv::LiveChannelDto channel = iptv::m3u_live_channel(i, parsed.entries[i]);
                        // The guide id has to come from `parsed.entries`, because the key holds a
                        // view and `channel` is gone after this pass of the loop. The entries
                        // outlive the refit.
                        keys.push_back({std::move(channel.id), parsed.entries[i].tvg_id, channel.stream_id});
                    }
                    return keys;
                });
                channels_replaced_ = true;
            };
            // One download fills the channel list and, when the mode includes catalogues, the
            // movie and series files as well.
            BRV_TRY(M3uCounts counts, build_m3u_catalog(id(), parsed.entries, true, stages_.catalogs, refit));
            report("LIVE_CHANNELS", std::to_string(counts.channels) + " channels", 30);
            report("STREAM_LINKS",
                   stages_.catalogs ? "Stored direct URLs · " + counts_text(counts.movies, counts.series)
                                    : std::string("Live channels only"),
                   45);
            // The guide stage reads this address back from disk, so it must be saved before that
            // stage. A failed save does not fail the import.
            if (epg_url) (void)iptv::save_epg_url(id(), *epg_url);
        }
    } else if (initial_ && channels_cached_) {
        report("STREAM_LINKS", "Channel stream links are already saved.", 45);
    } else {
        // Category names are a nicety; without them the channels carry no group names.
        iptv::CategoryMap categories;
        if (auto names = iptv::fetch_live_categories(*r_.cloud.http, source())) categories = std::move(*names);
        BRV_CHECK(check_deadline());
        // A panel answer that is not a list fails here and leaves the saved channels alone.
        BRV_TRY(auto channels, iptv::fetch_live_streams(*r_.cloud.http, source(), categories));
        // If this save fails, the run ends before the refit, and the saved guide still fits the
        // old list that stays on disk.
        BRV_CHECK(iptv::save_live_channels(id(), channels));
        refit_guide_file(id(), guide_channel_keys(old_channels_), [&] { return guide_channel_keys(channels); });
        channels_replaced_ = true;
        report("LIVE_CHANNELS", std::to_string(channels.size()) + " channels", 30);
        report("STREAM_LINKS", "Channel stream links are saved with the channel list.", 45);
    }
    // The event is also sent when an initial run used its cached channels and downloaded nothing.
    if (source().is_primary_live_tv) {
        channels_ready_ = true;
        dispatch::emit_event("live-channels-ready", ordered_json{{"playlistId", id()}});
    }
    return {};
}

Status Run::catalog_stage() {
    // Running out of this budget is not an error: the catalogues are skipped and the run goes on
    // to its next stage. The job deadline, by contrast, fails the run.
    if (remaining_import_budget(start_, channels_ready_, r_.now()).count() == 0) {
        report("VOD_AND_SERIES", "Stopped after 15 minutes. Saved channels stay on disk.", 80);
        return {};
    }
    bool full = stages_.full;
    if (!m3u_) {
        if (initial_ && catalogs_ready_) {
            report("VOD_AND_SERIES", "VOD and series catalog already complete", 75);
            return {};
        }
        report("VOD_AND_SERIES", "Fetching VOD and series categories…", full ? 55 : 20);
        // The catalogue downloads end by 900 seconds after the start, and by the job's end.
        auto deadline = std::min(start_ + kChannelsReadyCap, r_.job_deadline);
        // "manual_full" forces the sync whoever asked; "manual_media" does so only for the page,
        // so a scheduled run in that mode is not forced.
        bool force = r_.mode == "manual_full" || (r_.mode == "manual_media" && r_.requested_by_page);
        // The two kinds run one after the other against the same deadline. If movies take 600 of
        // the 900 seconds, series have at most 300 left.
        auto movies = iptv::sync_xtream_catalog(*r_.cloud.http, source(), "movie", force, deadline);
        auto series = iptv::sync_xtream_catalog(*r_.cloud.http, source(), "series", force, deadline);
        // The stage fails only when both kinds fail; one working kind is enough to go on.
        if (!movies && !series) {
            // Asked before the result is recorded, so a job stopped from outside gets no cool-down
            // for its broken downloads.
            if (stop_requested()) return stopped_error();
            std::string joined = movies.error() + "; " + series.error();
            if (names_server_error(movies.error()) || names_server_error(series.error()))
                record_import_result(id(), joined, unix_now());
            return fail("Catalog failed: " + joined);
        }
        for (const auto* failed : {&movies, &series}) {
            // Any other error in a single kind is passed over: it is not recorded and does not
            // hold back the success mark.
            if (failed->ok() || !names_server_error(failed->error())) continue;
            catalog_server_failure_ = true;
            record_import_result(id(), failed->error(), unix_now());
        }
        // A failed kind counts as zero, so 500 movies and a failed series download read "movie=500
        // · series=0".
        report("VOD_AND_SERIES",
               counts_text(movies ? movies->entries.size() : 0, series ? series->entries.size() : 0), full ? 75 : 85);
        return {};
    }
    // In a full run the counts come from the saved catalogues, which the live stage writes from
    // its own download, so the playlist is not fetched twice.
    if (full) {
        report("VOD_AND_SERIES",
               "M3U direct links · " + counts_text(iptv::saved_catalog_entry_count(id(), "movie"),
                                                   iptv::saved_catalog_entry_count(id(), "series")),
               80);
        return {};
    }
    BRV_TRY(iptv::ParsedM3u parsed, download_playlist());
    BRV_CHECK(check_deadline());
    // Writes the catalogues and the link mark but not the channels, so the saved guide needs no
    // refit.
    BRV_TRY(M3uCounts counts, build_m3u_catalog(id(), parsed.entries, false, true));
    report("VOD_AND_SERIES", "M3U direct links · " + counts_text(counts.movies, counts.series), 85);
    return {};
}

// The saved guide holds at least two channels with programmes.
bool Run::saved_guide_cached() const {
    auto guide = iptv::load_epg_cache(id());
    if (!guide) return false;
    size_t with_programmes = 0;
    // A guide that covers a single channel does not count as cached, so an initial run fetches a
    // new one.
    for (const auto& [key, programs] : guide->channels) with_programmes += programs.empty() ? 0 : 1;
    return with_programmes >= 2;
}

void Run::mark_success() const {
    (void)update_refresh_entry(id(), [](json& entry) {
        default_interval(entry);
        entry["lastSuccessAt"] = unix_now();
        // Success ends a cool-down left by an earlier failure. If the entry cannot be written, the
        // run still counts as completed.
        entry.erase("cooldownUntil");
    });
}

Status Run::execute() {
    initial_ = r_.mode == "initial";
    // Must be read before the live stage overwrites the file: the refit needs the old ids and
    // guide ids to tell which programmes still belong to which channel.
    if (auto saved = iptv::load_live_channels(id())) old_channels_ = std::move(*saved);
    saved_channels_ = old_channels_.size();
    channels_ready_ = saved_channels_ > 0;
    start_ = r_.now();
    if (initial_) {
        channels_cached_ = saved_channels_ > 0;
        if (auto mark = iptv::load_link_mark(id())) {
            link_count_ = mark->count;
            // A mark that is not complete still passes from 1000 links up: 1000 counts as stored,
            // 999 does not.
            links_stored_ = mark->complete || mark->count >= 1000;
        }
        catalogs_ready_ = iptv::catalog_links_ready(id());
        guide_cached_ = saved_guide_cached();
    }

    // Some modes run the live stage only when no channels were saved before the run.
    if (stages_.live || (stages_.live_if_empty && saved_channels_ == 0)) {
        BRV_CHECK(live_stage());
        BRV_CHECK(check_deadline());
        // A new channel list has refitted the saved guide, which may then no longer cover
        // the channels it was found to cover at the start: the guide is checked again.
        if (initial_ && channels_replaced_) guide_cached_ = saved_guide_cached();
    }
    if (stages_.catalogs) {
        BRV_CHECK(catalog_stage());
        BRV_CHECK(check_deadline());
    }
    if (stages_.guide) {
        GuideStageInput guide{*r_.cloud.http, source(), r_.reporter, start_, channels_ready_, guide_cached_, r_.now};
        BRV_TRY(bool partial, run_guide_stage(guide));
        guide_partial_ = partial;
        // Passing the deadline during the guide stage still fails the run, although its files are
        // already saved.
        BRV_CHECK(check_deadline());
    }
    r_.reporter.report("COMPLETED", guide_partial_ ? "Completed (EPG partial)" : "Completed", 100, true,
                       guide_partial_);
    // A partial guide does not prevent the mark; a server error in one catalogue does.
    if (stages_.success_mark && !catalog_server_failure_) mark_success();
    return {};
}

}  // namespace

// Sorts the entries into channels, movies and series and saves the kinds asked for. The returned
// counts come from the split, so they cover all three kinds even when some are not saved.
Result<M3uCounts> build_m3u_catalog(int64_t playlist_id, const std::vector<iptv::M3uEntry>& entries, bool save_channels,
                                    bool save_catalogs,
                                    const std::function<void(const std::vector<uint32_t>&)>& channels_saved) {
    iptv::M3uSplit split = iptv::split_m3u_entries(entries);
    M3uCounts counts{split.channels.size(), split.movies.size(), split.series.size()};
    // Each file's text is made from the entries and written before the next one is made.
    if (save_channels) {
        BRV_CHECK(iptv::save_live_channels_text(playlist_id, iptv::m3u_channels_text(entries, split.channels)));
        // Receives positions in `entries`, not stream ids or channel ids. It runs only after the
        // channel file was saved.
        if (channels_saved) channels_saved(split.channels);
    }
    if (!save_catalogs) return counts;
    BRV_CHECK(iptv::save_catalog_text(playlist_id, "movie", iptv::m3u_catalog_text(entries, split.movies, "movie")));
    BRV_CHECK(iptv::save_catalog_text(playlist_id, "series", iptv::m3u_catalog_text(entries, split.series, "series")));
    // Written last, so a failed catalogue save leaves the earlier mark in place. The count covers
    // all entries of the playlist, live channels included.
    BRV_CHECK(iptv::save_link_mark(playlist_id, entries.size()));
    return counts;
}

Status run_import_pipeline(const ImportRun& run) { return Run(run).execute(); }

}  // namespace brivanta::import
