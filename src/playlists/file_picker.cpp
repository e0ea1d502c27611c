/*
 * Keeps one process-wide dialog hook and turns its callback answer into a blocking call.
 * set_file_picker stores the hook; pick_m3u_playlist_file copies it, passes it a callback and
 * sleeps on a condition variable until that callback either answers or is destroyed unused. Both
 * outcomes travel through a Channel, whose shared ownership keeps it alive for whichever side
 * finishes last. The calling thread must not be the one that has to produce the answer.
 */
#include "playlists/file_picker.h"

#include <cctype>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace brivanta::playlists {

namespace {

std::mutex& picker_lock() {
    static std::mutex lock;
    return lock;
}

FilePicker& current_picker() {
    static FilePicker picker;
    return picker;
}

// One answer; closed when the sending side goes away without answering.
struct Channel {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    bool closed = false;
    std::optional<std::filesystem::path> value;
};

// Shared by the copies of the dialog callback: when the last copy goes, the destructor closes an
// unanswered channel, so the waiting caller wakes.
struct Sender {
    explicit Sender(std::shared_ptr<Channel> c) : channel(std::move(c)) {}
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    std::shared_ptr<Channel> channel;
    ~Sender() {
        std::lock_guard<std::mutex> g(channel->lock);
        if (!channel->done) channel->closed = true;
        channel->changed.notify_all();
    }
    void send(std::optional<std::filesystem::path> path) {
        std::lock_guard<std::mutex> g(channel->lock);
        // The first answer stands; a repeated call changes nothing.
        if (channel->done) return;
        channel->done = true;
        channel->value = std::move(path);
        channel->changed.notify_all();
    }
};

}  // namespace

std::vector<std::string> picker_patterns() {
    std::vector<std::string> patterns;
    for (std::string_view extension : kPlaylistExtensions) {
        std::string pattern = "*.";
        for (char c : extension) {
            auto byte = static_cast<unsigned char>(c);
            if (std::isalpha(byte)) {
                pattern += '[';
                pattern += static_cast<char>(std::tolower(byte));
                pattern += static_cast<char>(std::toupper(byte));
                pattern += ']';
            } else {
                pattern += c;
            }
        }
        patterns.push_back(std::move(pattern));
    }
    return patterns;
}

void set_file_picker(FilePicker picker) {
    std::lock_guard<std::mutex> g(picker_lock());
    current_picker() = std::move(picker);
}

Result<std::optional<std::filesystem::path>> pick_m3u_playlist_file() {
    FilePicker picker;
    {
        std::lock_guard<std::mutex> g(picker_lock());
        // Copied, so the lock is not held while the dialog is open.
        picker = current_picker();
    }
    if (!picker.show) return fail("No file dialog");
    auto channel = std::make_shared<Channel>();
    {
        // This scope drops the function's own reference before the wait; if it were kept, the
        // destructor could not run and a dropped callback would go unnoticed.
        auto sender = std::make_shared<Sender>(channel);
        BRV_CHECK(picker.show([sender](std::optional<std::filesystem::path> path) { sender->send(std::move(path)); }));
    }
    std::unique_lock<std::mutex> g(channel->lock);
    channel->changed.wait(g, [&] { return channel->done || channel->closed; });
    if (!channel->done) return fail("receiving on a closed channel");
    return channel->value;
}

}  // namespace brivanta::playlists
