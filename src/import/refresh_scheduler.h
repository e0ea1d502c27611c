// The background refresh: a loop that, 8 seconds after it starts and then 60 seconds after
// the end of each pass, runs one pass over the account's playlists and starts, through
// `start_playlist_import`, what `decide_refresh` asks for each active Primary Live TV
// playlist and media source. Passes never overlap and report nothing: every failure is
// dropped. The loop runs on a thread it owns and is stopped and joined by `stop()` (or its
// destruction); the clock and the waits are handed in, so tests run passes without waiting.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "cloud/client.h"
#include "import/import_jobs.h"

namespace brivanta::import {

inline constexpr std::chrono::seconds kFirstPassDelay{8};
inline constexpr std::chrono::seconds kPassInterval{60};

// How a pass starts one import (the real one by default: `start_playlist_import`).
using ImportStarter = std::function<void(int64_t playlist_id, std::string_view mode)>;

struct RefreshPassHooks {
    std::function<int64_t()> unix_now;  // the system clock by default
    ImportStarter start_import;         // start_playlist_import with the scheduler origin
};

// One pass: the account's playlist records (under the session's retry rule), then each
// record in the service's order. Ends quietly when nobody is signed in or the list fails.
void auto_refresh_tick(const std::shared_ptr<const cloud::CloudClient>& cloud, const RefreshPassHooks& hooks = {});

// Waits for `delay` or until `stop` is requested; false when stopped.
using RefreshSleeper = std::function<bool(std::chrono::seconds delay, std::stop_token stop)>;
// The real wait, on a condition variable woken by the stop request.
bool sleep_until_stopped(std::chrono::seconds delay, std::stop_token stop);

class PlaylistRefreshLoop {
public:
    // `pass` runs one pass; `sleep` waits between passes.
    PlaylistRefreshLoop(std::function<void()> pass, RefreshSleeper sleep = sleep_until_stopped);
    ~PlaylistRefreshLoop();
    PlaylistRefreshLoop(const PlaylistRefreshLoop&) = delete;
    PlaylistRefreshLoop& operator=(const PlaylistRefreshLoop&) = delete;

    // Asks the loop to end and waits for its thread (a running pass finishes first).
    void stop();

private:
    std::jthread thread_;
};

// The process's one loop, passes over the client that `cloud` gives (none: the pass ends at
// once). Started once; later calls do nothing. `stop_playlist_refresh` ends it at exit.
void start_playlist_refresh(std::function<std::shared_ptr<const cloud::CloudClient>()> cloud);
void stop_playlist_refresh();

}  // namespace brivanta::import
