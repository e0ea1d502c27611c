/*
 * Runs posted work on threads that start on demand up to a bound. A job goes from post into the
 * queue, is taken by a worker, and sits in the running set with its stop source until it returns.
 * One mutex guards the queue, the counters and the thread list. Stopping sets the flag first, then
 * drops queued jobs and signals running ones, and the last step is to join the threads.
 */
#include "dispatch/jobs.h"

#include "core/guarded.h"
#include "core/stop_scope.h"

namespace brivanta::dispatch {

// A bound of 0 becomes 1, since post could otherwise never start a thread.
JobPool::JobPool(std::string name, size_t bound) : name_(std::move(name)), bound_(bound ? bound : 1) {}

JobPool::~JobPool() {
    request_stop();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        threads.swap(threads_);
    }
    for (auto& t : threads)
        if (t.joinable()) t.join();
}

bool JobPool::post(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(Job{std::move(work), std::make_shared<std::stop_source>()});
    // A thread that waits takes the job; otherwise one more starts while the bound allows.
    if (idle_ < queue_.size() && threads_.size() < bound_) {
        // With one idle thread and two queued jobs, 1 < 2 starts another thread. It is counted
        // here, under the lock, so join_for cannot see zero before it runs.
        ++live_;
        threads_.emplace_back([this] { worker(); });
    } else {
        ready_.notify_one();
    }
    return true;
}

void JobPool::worker() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++idle_;
        ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        --idle_;
        // Checked before the queue, so a stopping pool takes no further job.
        if (stopping_) break;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        running_.insert(job.stop);
        lock.unlock();
        {
            StopScope scope(job.stop->get_token());
            guarded(name_, std::move(job.work))();
        }
        lock.lock();
        running_.erase(job.stop);
    }
    --live_;
    ended_.notify_all();
}

void JobPool::stop_jobs() {
    std::deque<Job> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropped.swap(queue_);
        for (const auto& stop : running_) stop->request_stop();
    }
    // What the dropped jobs hold is released here, outside the lock.
}

void JobPool::request_stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    stop_jobs();
    ready_.notify_all();
}

bool JobPool::join_for(std::chrono::milliseconds limit) {
    std::vector<std::thread> threads;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // On a timeout the threads stay in the list, so a later call or the destructor can still
        // join them.
        if (!ended_.wait_for(lock, limit, [&] { return live_ == 0; })) return false;
        threads.swap(threads_);
    }
    for (auto& t : threads)
        if (t.joinable()) t.join();
    return true;
}

size_t JobPool::running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_.size();
}

size_t JobPool::queued() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

}  // namespace brivanta::dispatch
