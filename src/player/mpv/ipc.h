// mpv's JSON IPC over a Unix socket: one `MpvConnection` per mpv process, opened at its first
// request and kept for the life of the process; the engine, the poller and the watchdog share
// it. mpv answers the commands of one client one by one, in the order they were written, so
// the replies are matched to the requests in that order; event lines (mpv sends them to every
// client, and one can come before a reply) are skipped. A reader thread owned by the
// connection takes the replies. Every request has a time limit, so a hung mpv cannot hold a
// caller for ever; a request that ran out keeps its place, and its late reply is dropped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/deadline_lock.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::player {

// The time limit of an ordinary request (connect, write and read together).
inline constexpr std::chrono::milliseconds kIpcTimeLimit{2000};

// A fresh socket path for a new mpv: "{runtime folder}/brivanta-mpv-{32 hex digits}.sock".
std::string make_ipc_socket_path();

class MpvConnection {
public:
    explicit MpvConnection(std::string path);
    ~MpvConnection();  // close()
    MpvConnection(const MpvConnection&) = delete;
    MpvConnection& operator=(const MpvConnection&) = delete;

    // Sends `request` ({"command": [...]}) written by the JSON writer as one line and answers
    // the parsed reply; connects first when no connection is open (the first request, or one
    // after mpv closed the stream). Errors: "IPC open failed: {}", "IPC write failed: {}",
    // "IPC read failed: {}" (also for a time-out and a reply that is not UTF-8),
    // "IPC parse failed: {} / {}". Any thread may call it, also several at once.
    Result<json> request(const json& request, std::chrono::milliseconds limit = kIpcTimeLimit);
    // request() with {"command": command}.
    Result<json> command(json command, std::chrono::milliseconds limit = kIpcTimeLimit);

    // Ends the connection for good: waiting requests fail at once, later ones fail with
    // "IPC open failed: connection closed"; the reader thread is joined.
    void close();

    const std::string& path() const { return path_; }

private:
    struct Link;
    Result<std::shared_ptr<Link>> live_link(std::chrono::steady_clock::time_point deadline);
    void read_replies(Link& link);
    void deliver(Link& link, Result<json> answer);
    void break_link(Link& link, const std::string& why);
    static void finish(Link& link);

    std::string path_;
    // Held while a connection is made and while a request is queued and written, so that the
    // queue and the stream keep the same order.
    DeadlineLock io_mutex_;
    // Guards `link_`, each link's queue and broken flag, and `closed_`.
    std::mutex mutex_;
    std::condition_variable answered_;
    std::shared_ptr<Link> link_;
    bool closed_ = false;
};

// The reply's "error" member when it is a text other than "success"; none otherwise.
std::optional<std::string> ipc_reply_error(const json& reply);

// The reply's "data" member, or null when the reply has none.
json reply_data(const json& reply);

}  // namespace brivanta::player
