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

// The stop source of the tasks: a stop ends what runs now, and later tasks get a fresh source
// until the runtime is closed for good.
class TaskStop {
public:
    std::stop_token token() {
        std::lock_guard<std::mutex> lock(mutex_);
        return source_.get_token();
    }
    void stop(bool for_good) {
        std::lock_guard<std::mutex> lock(mutex_);
        source_.request_stop();
        if (!for_good && !closed_) source_ = std::stop_source();
        closed_ = closed_ || for_good;
    }

private:
    std::mutex mutex_;
    std::stop_source source_;
    bool closed_ = false;
};

TaskStop& task_stop() {
    static TaskStop* stop = new TaskStop;  // used by pool threads to the end
    return *stop;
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
        StopScope scope(task_stop().token());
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
    task_stop().stop(false);
    if (JobPool* p = g_imports.created()) p->stop_jobs();
    if (JobPool* p = g_long.created()) p->stop_jobs();
}

bool join_runtime(std::chrono::milliseconds limit) {
    task_stop().stop(true);
    for (JobPool* p : {g_imports.created(), g_long.created()})
        if (p) p->request_stop();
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
