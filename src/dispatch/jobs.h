// A pool for long work (imports, debrid flows, tracker sync, add-on promotion), apart from the
// pool of the page's task commands so that long work can never hold a command back. A pool
// runs at most its bound of jobs at once, on threads it starts as work arrives, and queues the
// rest in posting order. Each job runs with a stop token of its own installed as its thread's
// current one (core/stop_scope.h): `stop_jobs` aborts the transfers and wakes the waits of
// every running job and drops the queued ones; `request_stop` does the same and refuses new
// work from then on; `join_for` then waits a bounded time for the threads to end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace brivanta::dispatch {

class JobPool {
public:
    // `name` labels an exception that leaves a job (written to the standard error).
    JobPool(std::string name, size_t bound);
    // Stops the pool and waits for its threads, however long they take.
    ~JobPool();
    JobPool(const JobPool&) = delete;
    JobPool& operator=(const JobPool&) = delete;

    // Queues `work`; false, with `work` dropped, once the pool is stopping.
    bool post(std::function<void()> work);
    void stop_jobs();
    void request_stop();
    // Waits at most `limit` for every thread to end (call `request_stop` first); true when all
    // have ended and were joined.
    bool join_for(std::chrono::milliseconds limit);

    size_t bound() const { return bound_; }
    // Jobs running now and jobs waiting for a thread.
    size_t running() const;
    size_t queued() const;

private:
    struct Job {
        std::function<void()> work;
        std::shared_ptr<std::stop_source> stop;
    };
    void worker();

    std::string name_;
    size_t bound_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable ended_;
    std::deque<Job> queue_;
    std::set<std::shared_ptr<std::stop_source>> running_;
    std::vector<std::thread> threads_;
    size_t idle_ = 0;
    size_t live_ = 0;
    bool stopping_ = false;
};

}  // namespace brivanta::dispatch
