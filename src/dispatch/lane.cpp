#include "dispatch/lane.h"

#include <future>

#include "core/guarded.h"

namespace brivanta::dispatch {

void SerialLane::post(std::function<void()> job) {
    std::lock_guard<std::mutex> g(mutex_);
    jobs_.push_back(std::move(job));
    if (!running_) {
        // No thread, or one that has already ended after a stop: a fresh one takes over.
        if (thread_.joinable()) thread_.join();
        running_ = true;
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    ready_.notify_one();
}

void SerialLane::flush() {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> reached = done->get_future();
    post([done] { done->set_value(); });
    reached.wait();
}

void SerialLane::stop() {
    std::jthread ending;
    {
        std::lock_guard<std::mutex> g(mutex_);
        ending = std::move(thread_);
    }
    if (!ending.joinable()) return;
    ending.request_stop();
    ending.join();
}

void SerialLane::run(std::stop_token stop) {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ready_.wait(lock, stop, [&] { return !jobs_.empty(); });
            if (jobs_.empty()) {  // asked to stop, and nothing is left to run
                running_ = false;
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        guarded(name_, std::move(job))();
    }
}

}  // namespace brivanta::dispatch
