#include "player/events_channel.h"

#include "core/guarded.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "dispatch/events.h"

namespace brivanta::player {

namespace {

// An unbounded queue with one receiver, the forwarder; `closed` refuses further payloads.
struct Channel {
    std::mutex mutex;
    std::condition_variable_any ready;
    std::deque<ordered_json> queue;
    bool closed = false;
    std::jthread forwarder;
};

std::mutex& sender_mutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<Channel>& sender() {
    static std::shared_ptr<Channel> s;
    return s;
}

// Emits what the channel holds, in order, until its stop is requested and nothing is left.
void forward_player_events(std::stop_token stop, Channel* channel) {
    for (;;) {
        ordered_json payload;
        {
            std::unique_lock<std::mutex> lock(channel->mutex);
            channel->ready.wait(lock, stop, [&] { return !channel->queue.empty(); });
            if (channel->queue.empty()) return;  // stopped and drained
            payload = std::move(channel->queue.front());
            channel->queue.pop_front();
        }
        dispatch::emit_event("brivanta://player", payload);
    }
}

// Refuses further payloads, lets the forwarder deliver the rest, and joins it.
void close(const std::shared_ptr<Channel>& channel) {
    if (!channel) return;
    {
        std::lock_guard<std::mutex> g(channel->mutex);
        channel->closed = true;
    }
    channel->forwarder.request_stop();
    if (channel->forwarder.joinable()) channel->forwarder.join();
}

}  // namespace

bool open_player_event_channel() {
    auto channel = std::make_shared<Channel>();
    try {
        // The channel outlives its forwarder: close() joins it before the channel is dropped.
        channel->forwarder = std::jthread(guarded("player events", forward_player_events), channel.get());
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

void close_player_event_channel() {
    std::shared_ptr<Channel> previous;
    {
        std::lock_guard<std::mutex> g(sender_mutex());
        previous = std::exchange(sender(), nullptr);
    }
    close(previous);
}

void send_player_event(ordered_json payload) {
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
