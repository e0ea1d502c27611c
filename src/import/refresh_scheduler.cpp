/*
 * Runs passes on one owned thread: each pass fetches the account's playlists, filters the records
 * and turns the decision for each into a settings write or an import start. The pass is a free
 * function that takes its clock and import starter as hooks, while the loop knows only a callable
 * and a sleeper. The process-wide start and stop share one holder, whose mutex guards the loop
 * pointer and the started flag.
 */
#include "import/refresh_scheduler.h"

#include <condition_variable>

#include "iptv/cloud_playlists.h"
#include "import/refresh_rules.h"
#include "import/refresh_settings.h"

namespace brivanta::import {

namespace {

// "is_active", else "isActive", else active.
bool record_active(const iptv::PlaylistRecord& record) {
    // The first key found decides alone: when "is_active" is present, "isActive" is not looked at,
    // whatever the two say.
    if (auto it = record.find("is_active"); it != record.end()) return iptv::json_truthy(*it);
    if (auto it = record.find("isActive"); it != record.end()) return iptv::json_truthy(*it);
    return true;
}

bool record_flag(const iptv::PlaylistRecord& record, const char* key) {
    auto it = record.find(key);
    return it != record.end() && iptv::json_truthy(*it);
}

void write_first_success_mark(int64_t playlist_id) {
    (void)update_refresh_entry(playlist_id, [](json& entry) {
        // Runs under the settings lock and fills only absent keys, so a success time stored
        // between the decision and this write is kept.
        default_interval(entry);
        if (!entry.contains("lastSuccessAt")) entry["lastSuccessAt"] = unix_now();
    });
}

struct ProcessLoop {
    std::mutex mutex;
    std::unique_ptr<PlaylistRefreshLoop> loop;
    // Stays true after a stop, so a later start does not bring the loop back.
    bool started = false;
};

ProcessLoop& process_loop() {
    static ProcessLoop p;
    return p;
}

}  // namespace

void auto_refresh_tick(const std::shared_ptr<const cloud::CloudClient>& cloud, const RefreshPassHooks& hooks) {
    if (!cloud) return;
    auto records = iptv::fetch_account_playlists(*cloud);
    if (!records) return;
    // One time for the whole pass, so each playlist is judged against the same moment.
    int64_t now = hooks.unix_now ? hooks.unix_now() : unix_now();
    for (const iptv::PlaylistRecord& record : *records) {
        if (!record.is_object()) continue;
        int64_t id = iptv::playlist_record_id(record);
        bool primary = record_flag(record, "is_primary_live_tv");
        bool media = record_flag(record, "enabled_as_media_source");
        if (id <= 0 || (!primary && !media) || !record_active(record)) continue;
        RefreshAction action = decide_refresh(refresh_facts(id, primary, media, now));
        if (action == RefreshAction::first_success_mark) {
            write_first_success_mark(id);
            continue;
        }
        std::string_view mode = refresh_action_mode(action);
        if (mode.empty()) continue;
        if (hooks.start_import) hooks.start_import(id, mode);
        else (void)start_playlist_import(cloud, id, mode, ImportOrigin::scheduler);
    }
}

bool sleep_until_stopped(std::chrono::seconds delay, std::stop_token stop) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock<std::mutex> lock(m);
    // The predicate is constantly false, so a spurious wakeup goes back to waiting; only the
    // deadline or the stop request ends the wait.
    cv.wait_for(lock, stop, delay, [] { return false; });
    return !stop.stop_requested();
}

PlaylistRefreshLoop::PlaylistRefreshLoop(std::function<void()> pass, RefreshSleeper sleep)
    : thread_([pass = std::move(pass), sleep = std::move(sleep)](std::stop_token stop) {
          if (!sleep(kFirstPassDelay, stop)) return;
          while (!stop.stop_requested()) {
              pass();
              if (!sleep(kPassInterval, stop)) return;
          }
      }) {}

PlaylistRefreshLoop::~PlaylistRefreshLoop() { stop(); }

void PlaylistRefreshLoop::stop() {
    thread_.request_stop();
    // A joined thread is no longer joinable, so the destructor can follow an explicit stop. The
    // pass itself must not call this, as the thread would join itself.
    if (thread_.joinable()) thread_.join();
}

void start_playlist_refresh(std::function<std::shared_ptr<const cloud::CloudClient>()> cloud) {
    ProcessLoop& p = process_loop();
    std::lock_guard<std::mutex> g(p.mutex);
    if (p.started) return;
    p.started = true;
    // `cloud` is asked again at each pass, so a client that appears later is picked up.
    p.loop = std::make_unique<PlaylistRefreshLoop>([cloud = std::move(cloud)] { auto_refresh_tick(cloud ? cloud() : nullptr); });
}

void stop_playlist_refresh() {
    std::unique_ptr<PlaylistRefreshLoop> loop;
    {
        ProcessLoop& p = process_loop();
        std::lock_guard<std::mutex> g(p.mutex);
        // Moved out under the lock but destroyed after it, so waiting for a running pass does not
        // hold the mutex.
        loop = std::move(p.loop);
    }
    loop.reset();
}

}  // namespace brivanta::import
