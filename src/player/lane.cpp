#include "player/lane.h"

#include "core/guarded.h"

#include <glib.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace brivanta::player {

namespace {

class Lane {
public:
    Lane() { std::thread([this] { run(); }).detach(); }

    void post(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> g(mutex_);
            jobs_.push_back(std::move(job));
        }
        cv_.notify_one();
    }

private:
    void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                cv_.wait(lock, [&] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            guarded("player command", std::move(job))();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
};

Lane& lane() {
    // Lives for the whole process; its thread never ends.
    static Lane* l = new Lane;
    return *l;
}

}  // namespace

Result<ordered_json> run_in_player_lane(std::function<Result<ordered_json>()> work) {
    auto done = std::make_shared<std::promise<Result<ordered_json>>>();
    auto answer = done->get_future();
    GMainContext* context = g_main_context_default();
    const bool pump = g_main_context_is_owner(context);
    lane().post([work = std::move(work), done, context, pump] {
        try {
            done->set_value(work());
        } catch (const std::exception& ex) {
            done->set_value(fail(ex.what()));
        }
        if (pump) g_main_context_wakeup(context);
    });
    if (pump) {
        // The main loop keeps turning (window events, other bridge calls) until the answer is in.
        while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            g_main_context_iteration(context, TRUE);
    }
    return answer.get();
}

}  // namespace brivanta::player
