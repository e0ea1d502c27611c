// Long work on its own pools: a job pool runs at most its bound at once and queues the rest in
// order; stopping it wakes the waits of running jobs, drops the queued ones and refuses new
// ones; and the page's task commands still run while every long-work thread is busy.
#include "dispatch/jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include "app/commands.h"
#include "core/stop_scope.h"
#include "dispatch/commands.h"
#include "dispatch/dispatcher.h"
#include "dispatch/runtime.h"
#include "fakes/captured_reply.h"

namespace brivanta::dispatch {
namespace {

using namespace std::chrono_literals;

// A gate jobs wait at until the test opens it.
class Gate {
public:
    void wait() {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return open_; });
    }
    void open() {
        std::lock_guard<std::mutex> g(m_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

TEST(JobPool, RunsAtMostItsBoundAndTheRestInOrder) {
    JobPool pool("test", 2);
    Gate gate;
    std::mutex m;
    std::vector<int> order;
    std::atomic<int> now{0}, most{0};
    std::promise<void> all_done;
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(pool.post([&, i] {
            int running = ++now;
            int seen = most.load();
            while (running > seen && !most.compare_exchange_weak(seen, running)) {
            }
            gate.wait();
            --now;
            std::lock_guard<std::mutex> g(m);
            order.push_back(i);
            if (order.size() == 6) all_done.set_value();
        }));
    while (pool.running() < 2) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(pool.queued(), 4u);
    gate.open();
    all_done.get_future().wait();
    EXPECT_LE(most.load(), 2);

    // One at a time, the queued jobs run in posting order.
    JobPool single("test", 1);
    Gate hold;
    std::vector<int> serial;
    std::promise<void> serial_done;
    ASSERT_TRUE(single.post([&] { hold.wait(); }));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(single.post([&, i] {
            serial.push_back(i);
            if (serial.size() == 5) serial_done.set_value();
        }));
    hold.open();
    serial_done.get_future().wait();
    EXPECT_EQ(serial, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(JobPool, StoppingWakesRunningJobsDropsQueuedOnesAndRefusesNewOnes) {
    JobPool pool("test", 1);
    std::promise<bool> paused;
    std::atomic<bool> started{false}, queued_ran{false};
    ASSERT_TRUE(pool.post([&] {
        started = true;
        // A wait far longer than any test: only the stop ends it.
        paused.set_value(pause_unless_stopped(std::chrono::hours(1)));
    }));
    ASSERT_TRUE(pool.post([&] { queued_ran = true; }));
    while (!started) std::this_thread::sleep_for(1ms);
    pool.request_stop();
    EXPECT_FALSE(paused.get_future().get());
    EXPECT_TRUE(pool.join_for(std::chrono::minutes(1)));
    EXPECT_FALSE(queued_ran);
    EXPECT_FALSE(pool.post([] {}));
}

// Stopping the jobs alone ends what runs and keeps the pool open: later work runs, with a token
// of its own that is not stopped.
TEST(JobPool, StoppingTheJobsKeepsThePoolOpen) {
    JobPool pool("test", 1);
    std::promise<bool> paused;
    std::atomic<bool> started{false};
    ASSERT_TRUE(pool.post([&] {
        started = true;
        paused.set_value(pause_unless_stopped(std::chrono::hours(1)));
    }));
    while (!started) std::this_thread::sleep_for(1ms);
    pool.stop_jobs();
    EXPECT_FALSE(paused.get_future().get());
    std::promise<bool> later;
    ASSERT_TRUE(pool.post([&] { later.set_value(stop_requested()); }));
    EXPECT_FALSE(later.get_future().get());
}

// The exit clean-up's stop reaches the tasks running then; a task started after it runs as usual.
TEST(Runtime, AStopEndsTheTasksRunningThenOnly) {
    std::promise<bool> running_task;
    std::promise<void> task_started;
    spawn_task([&] {
        task_started.set_value();
        running_task.set_value(pause_unless_stopped(std::chrono::hours(1)));
    });
    task_started.get_future().wait();
    request_runtime_stop();
    EXPECT_FALSE(running_task.get_future().get());
    std::promise<bool> later;
    spawn_task([&] { later.set_value(stop_requested()); });
    EXPECT_FALSE(later.get_future().get());
}

TEST(JobPool, AWaitOutsideAnyJobRunsItsLength) {
    // No scope: the current token never stops and a pause runs its length.
    EXPECT_FALSE(current_stop_token().stop_possible());
    EXPECT_TRUE(pause_unless_stopped(1ms));
}

// The fault this guards against: long work on the command pool left no thread for commands.
TEST(Runtime, TaskCommandsRunWhileEveryLongWorkThreadIsBusy) {
    // The jobs outlive the test's scope by a moment: they share the gate.
    auto gate = std::make_shared<Gate>();
    for (JobPool* pool : {&long_jobs(), &import_jobs()})
        for (size_t i = 0; i < pool->bound() + 2; ++i) ASSERT_TRUE(pool->post([gate] { gate->wait(); }));
    std::promise<void> answered;
    spawn_task([&] { answered.set_value(); });
    answered.get_future().wait();
    gate->open();
}

// A row of Mode::Job runs on the long-job pool: off the calling thread, with a stop token of its
// own, and answers like any other command.
TEST(Runtime, JobRowsRunAsLongWorkAndAnswer) {
    static std::thread::id caller;
    caller = std::this_thread::get_id();
    const CommandTable table = {
        {"job_probe", Mode::Job, {}, [](const CommandCall&) -> Result<ordered_json> {
             return ordered_json{{"ownToken", current_stop_token().stop_possible()},
                                 {"onCaller", std::this_thread::get_id() == caller}};
         }},
    };
    set_command_table(table);
    auto reply = std::make_shared<testing::CapturedReply>();
    bool handled = invoke_handler(Invocation{"job_probe", json::object(), "main", reply});
    bool answered = reply->wait_for(std::chrono::seconds(30));
    set_command_table(app::command_table());
    ASSERT_TRUE(handled);
    ASSERT_TRUE(answered);
    ASSERT_TRUE(reply->value) << *reply->error;
    EXPECT_EQ(reply->value->dump(), R"({"ownToken":true,"onCaller":false})");
}

}  // namespace
}  // namespace brivanta::dispatch
