// A lock that a thread can wait for until a deadline, for work that must give up when the lock
// stays taken too long. It is a flag under a plain mutex with a condition variable: the waits
// are those every thread tool understands (std::timed_mutex waits in pthread_mutex_clocklock,
// which ThreadSanitizer does not follow, so it reported the data it guards as raced).
// Meets the Lockable requirements, so std::unique_lock and std::lock_guard take it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace brivanta {

class DeadlineLock {
public:
    void lock() {
        std::unique_lock<std::mutex> g(mutex_);
        freed_.wait(g, [&] { return !taken_; });
        taken_ = true;
    }
    bool try_lock() {
        std::lock_guard<std::mutex> g(mutex_);
        if (taken_) return false;
        taken_ = true;
        return true;
    }
    template <typename Clock, typename Duration>
    bool try_lock_until(const std::chrono::time_point<Clock, Duration>& deadline) {
        std::unique_lock<std::mutex> g(mutex_);
        if (!freed_.wait_until(g, deadline, [&] { return !taken_; })) return false;
        taken_ = true;
        return true;
    }
    void unlock() {
        {
            std::lock_guard<std::mutex> g(mutex_);
            taken_ = false;
        }
        freed_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    bool taken_ = false;
};

}  // namespace brivanta
