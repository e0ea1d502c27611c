#include "dispatch/runtime.h"

#include <asio/post.hpp>
#include <exception>
#include <future>
#include <string>
#include <thread>

namespace brivanta::dispatch {

asio::thread_pool& task_pool() {
    static asio::thread_pool pool(std::max(4u, std::thread::hardware_concurrency()));
    return pool;
}

asio::thread_pool& blocking_pool() {
    static asio::thread_pool pool(16);
    return pool;
}

void spawn_task(std::function<void()> work) { asio::post(task_pool(), std::move(work)); }
void spawn_blocking(std::function<void()> work) { asio::post(blocking_pool(), std::move(work)); }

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

}  // namespace brivanta::dispatch
