#include "player/events_channel.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "dispatch/events.h"

namespace brivanta::player {

namespace {

// An unbounded queue with one receiver; `closed` is the sending end going away.
struct Channel {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<json> queue;
    bool closed = false;
};

std::mutex& sender_mutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<Channel>& sender() {
    static std::shared_ptr<Channel> s;
    return s;
}

void close(const std::shared_ptr<Channel>& channel) {
    if (!channel) return;
    std::lock_guard<std::mutex> g(channel->mutex);
    channel->closed = true;
    channel->ready.notify_all();
}

void forward_player_events(std::shared_ptr<Channel> channel) {
    for (;;) {
        json payload;
        {
            std::unique_lock<std::mutex> lock(channel->mutex);
            channel->ready.wait(lock, [&] { return channel->closed || !channel->queue.empty(); });
            if (channel->queue.empty()) return;  // closed and drained
            payload = std::move(channel->queue.front());
            channel->queue.pop_front();
        }
        dispatch::emit_event("brivanta://player", payload);
    }
}

}  // namespace

bool open_player_event_channel() {
    auto channel = std::make_shared<Channel>();
    try {
        std::thread(forward_player_events, channel).detach();
    } catch (const std::system_error&) {
        return false;
    }
    std::shared_ptr<Channel> previous;
    {
        std::lock_guard<std::mutex> g(sender_mutex());
        previous = std::exchange(sender(), channel);
    }
    close(previous);
    return true;
}

void send_player_event(json payload) {
    std::shared_ptr<Channel> channel;
    {
        std::lock_guard<std::mutex> g(sender_mutex());
        channel = sender();
    }
    if (!channel) return;
    std::lock_guard<std::mutex> g(channel->mutex);
    if (channel->closed) return;
    channel->queue.push_back(std::move(payload));
    channel->ready.notify_one();
}

}  // namespace brivanta::player
