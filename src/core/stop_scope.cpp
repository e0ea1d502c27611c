/*
 * Keeps one current stop token per thread, swapped in and out by scopes and consulted by the
 * waits.
 */
#include "core/stop_scope.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace brivanta {

namespace {
thread_local std::stop_token t_current;
}  // namespace

std::stop_token current_stop_token() { return t_current; }
bool stop_requested() { return t_current.stop_requested(); }

// The replaced token is kept and put back by the destructor, so nested scopes must end in reverse
// order on the thread that opened them.
StopScope::StopScope(std::stop_token token) : previous_(std::exchange(t_current, std::move(token))) {}
StopScope::~StopScope() { t_current = std::move(previous_); }

bool pause_unless_stopped(std::chrono::milliseconds length) {
    std::stop_token token = t_current;
    if (!token.stop_possible()) {
        std::this_thread::sleep_for(length);
        return true;
    }
    std::mutex m;
    std::condition_variable_any woken;
    std::unique_lock<std::mutex> lock(m);
    // The predicate stays false, so a spurious wake-up does not end the wait; only the time or a
    // stop request does.
    woken.wait_for(lock, token, length, [] { return false; });
    return !token.stop_requested();
}

}  // namespace brivanta
