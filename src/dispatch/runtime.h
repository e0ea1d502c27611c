// The asynchronous runtime: one thread pool for tasks and a separate pool for blocking work,
// both created on first use and shared by the whole process.
#pragma once

#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <functional>
#include <string_view>

#include "core/result.h"

namespace brivanta::dispatch {

// Pool that runs task commands, background loops and timers.
asio::thread_pool& task_pool();
// Pool for work that blocks (mpv loading, subtitle downloads, catalogue queries), so that it
// never starves the task pool.
asio::thread_pool& blocking_pool();

void spawn_task(std::function<void()> work);
void spawn_blocking(std::function<void()> work);

// Runs `work` on the blocking pool and waits for its outcome; an exception it throws becomes
// "{label} join: {what}".
Status run_blocking(std::function<Status()> work, std::string_view label);

}  // namespace brivanta::dispatch
