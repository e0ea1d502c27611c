#include "app/runtime.h"

#include <asio/post.hpp>
#include <thread>

namespace brivanta::app {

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

}  // namespace brivanta::app
