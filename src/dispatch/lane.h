// A serial lane: jobs posted to it run one at a time, in posting order, on one thread the lane
// owns (a `std::jthread`). The thread starts with the first job; `stop` lets it run what was
// posted and joins it, and a later post starts a new one. A command row of `Mode::Lane` names
// its lane; the dispatcher runs the command there and answers from there, so the calling
// thread never waits and two commands of one lane never overlap. Work that runs elsewhere but
// must follow the lane's earlier commands waits for them with `flush`.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace brivanta::dispatch {

class SerialLane {
public:
    // `name` labels an exception that leaves a job (it is written to the standard error).
    explicit SerialLane(std::string name) : name_(std::move(name)) {}
    ~SerialLane() { stop(); }
    SerialLane(const SerialLane&) = delete;
    SerialLane& operator=(const SerialLane&) = delete;

    void post(std::function<void()> job);
    // Waits until every job posted before the call has run; never call it from a job.
    void flush();
    // Runs what was posted, then ends and joins the thread; never call it from a job.
    void stop();

private:
    void run(std::stop_token stop);

    std::string name_;
    std::mutex mutex_;
    std::condition_variable_any ready_;
    std::deque<std::function<void()>> jobs_;
    bool running_ = false;
    std::jthread thread_;
};

}  // namespace brivanta::dispatch
