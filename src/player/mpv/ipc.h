// mpv's JSON IPC over a Unix socket: one connection per request, one command per connection,
// the first reply line that is not an event line is the answer. Every exchange has a time
// limit, so a hung mpv cannot hold a caller for ever.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/json.h"
#include "core/result.h"

namespace brivanta::player {

// The time limit of an ordinary request (open, write and read together).
inline constexpr std::chrono::milliseconds kIpcTimeLimit{2000};

// A fresh socket path for a new mpv: "{runtime folder}/brivanta-mpv-{32 hex digits}.sock".
std::string make_pipe_path();

// Sends `request` ({"command": [...]}) written by the JSON writer as one line and answers the
// parsed reply. Errors: "IPC open failed: {}", "IPC write failed: {}", "IPC read failed: {}"
// (also for a time-out and a reply that is not UTF-8), "IPC parse failed: {} / {}".
Result<json> mpv_ipc_request(const std::string& path, const json& request,
                             std::chrono::milliseconds limit = kIpcTimeLimit);

// mpv_ipc_request with {"command": command}.
Result<json> mpv_command(const std::string& path, json command,
                         std::chrono::milliseconds limit = kIpcTimeLimit);

// The reply's "error" member when it is a text other than "success"; none otherwise.
std::optional<std::string> ipc_reply_error(const json& reply);

// The reply's "data" member, or null when the reply has none.
json reply_data(const json& reply);

}  // namespace brivanta::player
