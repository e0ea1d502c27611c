// The asynchronous runtime of the process: the pool of the page's task commands (nothing else
// runs there, so a command never waits behind long work), a pool for blocking work, two job
// pools for long work (dispatch/jobs.h) and the serial lane of the small data files. Each is
// created on first use and lives to the end of the process; the exit path stops all of them
// (`request_runtime_stop`) and joins them (`join_runtime`) before anything they use is gone.
#pragma once

#include <asio/thread_pool.hpp>
#include <chrono>
#include <functional>
#include <string_view>

#include "core/result.h"
#include "dispatch/jobs.h"
#include "dispatch/lane.h"

namespace brivanta::dispatch {

// The page's task commands; max(4, cores) threads.
asio::thread_pool& task_pool();
// Work that blocks (mpv loading, subtitle downloads, catalogue queries), so that it never
// starves the task pool.
asio::thread_pool& blocking_pool();
// Playlist imports: at most 6 run at once, the rest wait in order.
JobPool& import_jobs();
// The other long work: debrid flows and their polls, tracker pull and push, add-on promotion;
// at most 16 at once.
JobPool& long_jobs();
// The commands that read and write the data folder's small files (page cache, preferences,
// guest library) and the start-up tidying of the data folder run here one at a time, in call
// order, so the event loop never waits on the disk.
SerialLane& file_lane();

// Tasks and blocking work run with the runtime's stop token as their current one.
void spawn_task(std::function<void()> work);
void spawn_blocking(std::function<void()> work);
// Queues long work on `long_jobs`; false when the runtime is stopping.
bool spawn_job(std::function<void()> work);

// Runs `work` on the blocking pool and waits for its outcome; an exception it throws becomes
// "{label} join: {what}".
Status run_blocking(std::function<Status()> work, std::string_view label);

// Asks all work running now to end: every task's and job's stop token is set (transfers abort,
// waits wake) and queued jobs are dropped. Work started later gets a fresh token.
void request_runtime_stop();
// Stops all work for good (the pools refuse new work from then on) and waits for the pools'
// threads, at most `limit` in all; false when some work had not ended by then (the caller must
// then end the process without running destructors).
bool join_runtime(std::chrono::milliseconds limit);

}  // namespace brivanta::dispatch
