#include "dispatch/runtime.h"

#include <asio/post.hpp>
#include <atomic>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/guarded.h"
#include "core/stop_scope.h"

namespace brivanta::dispatch {

namespace {

using Clock = std::chrono::steady_clock;

std::stop_source& runtime_stop() {
    static std::stop_source source;
    return source;
}

// A pool made on first use and never destroyed: its threads may still run when static
// objects are destroyed, so it must outlive them; `join_runtime` ends it in order.
template <typename Pool>
class Lazy {
public:
    template <typename Make>
    Pool& get(Make make) {
        std::call_once(once_, [&] { pool_.store(make(), std::memory_order_release); });
        return *pool_.load(std::memory_order_acquire);
    }
    Pool* created() const { return pool_.load(std::memory_order_acquire); }

private:
    std::once_flag once_;
    std::atomic<Pool*> pool_{nullptr};
};

Lazy<asio::thread_pool> g_tasks, g_blocking;
Lazy<JobPool> g_imports, g_long;
Lazy<SerialLane> g_files;

// Stops an asio pool and waits for its threads until `deadline`.
bool join_until(asio::thread_pool* pool, Clock::time_point deadline) {
    if (!pool) return true;
    pool->stop();
    auto joined = std::make_shared<std::promise<void>>();
    auto done = joined->get_future();
    std::thread([pool, joined] {
        pool->join();
        joined->set_value();
    }).detach();
    return done.wait_until(deadline) == std::future_status::ready;
}

std::chrono::milliseconds left(Clock::time_point deadline) {
    auto now = Clock::now();
    return now >= deadline ? std::chrono::milliseconds(0)
                           : std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
}

template <typename Work>
auto with_runtime_token(const char* what, Work work) {
    return guarded(what, [work = std::move(work)]() mutable {
        StopScope scope(runtime_stop().get_token());
        work();
    });
}

}  // namespace

asio::thread_pool& task_pool() {
    return g_tasks.get([] { return new asio::thread_pool(std::max(4u, std::thread::hardware_concurrency())); });
}

asio::thread_pool& blocking_pool() {
    return g_blocking.get([] { return new asio::thread_pool(16); });
}

JobPool& import_jobs() {
    return g_imports.get([] { return new JobPool("import job", 6); });
}

JobPool& long_jobs() {
    return g_long.get([] { return new JobPool("long job", 16); });
}

SerialLane& file_lane() {
    return g_files.get([] { return new SerialLane("file command"); });
}

// An exception that left a pool thread would end the program: tasks are guarded.
void spawn_task(std::function<void()> work) { asio::post(task_pool(), with_runtime_token("task", std::move(work))); }
void spawn_blocking(std::function<void()> work) {
    asio::post(blocking_pool(), with_runtime_token("blocking task", std::move(work)));
}
bool spawn_job(std::function<void()> work) { return long_jobs().post(std::move(work)); }

Status run_blocking(std::function<Status()> work, std::string_view label) {
    std::promise<Status> done;
    auto answer = done.get_future();
    spawn_blocking([&] {
        try {
            done.set_value(work());
        } catch (const std::exception& ex) {
            done.set_value(fail(std::string(label) + " join: " + ex.what()));
        }
    });
    return answer.get();
}

void request_runtime_stop() {
    runtime_stop().request_stop();
    if (JobPool* p = g_imports.created()) p->request_stop();
    if (JobPool* p = g_long.created()) p->request_stop();
}

bool join_runtime(std::chrono::milliseconds limit) {
    request_runtime_stop();
    const auto deadline = Clock::now() + limit;
    bool all = true;
    for (JobPool* p : {g_imports.created(), g_long.created()})
        if (p) all = p->join_for(left(deadline)) && all;
    // The lane runs what was already called (each a small file operation), then ends.
    if (SerialLane* lane = g_files.created()) lane->stop();
    all = join_until(g_blocking.created(), deadline) && all;
    all = join_until(g_tasks.created(), deadline) && all;
    return all;
}

}  // namespace brivanta::dispatch
