// Helpers of the player tests: the recorded player events, a short test clip made with
// ffmpeg, a media server on loopback, mpv wrappers (real mpv headless, or a fake mpv script
// speaking the IPC), and calls through the dispatcher.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dispatch/dispatcher.h"
#include "core/json.h"
#include "fakes/loopback_server.h"
#include "player/engine.h"
#include "player/surface.h"
#include "support/test_support.h"

namespace brivanta::testing {

using namespace std::chrono_literals;

// Polls `done` every 20 ms until it holds or `limit` passes.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

// Every "brivanta://player" payload emitted in this process (the sink is installed once and
// never removed, so late events of detached threads land here safely).
class PlayerEvents {
public:
    static PlayerEvents& get();
    // Forgets the recorded payloads and opens a fresh player event channel.
    void clear();
    std::vector<json> all() const;
    // The first payload (from the start of the log) that satisfies `match`, waiting up to `limit`.
    std::optional<json> wait_for(const std::function<bool(const json&)>& match, std::chrono::milliseconds limit) const;

private:
    PlayerEvents();
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// The test clip: 8 s of 320x240 video at 24 fps with two audio tracks ("eng" and "fra",
// titled "French"), made once per machine with ffmpeg under the temporary folder.
const std::filesystem::path& test_clip();

// LC_NUMERIC set to a comma-decimal locale (de_DE.UTF-8) for the life of the object, as GTK
// sets the user's locale at start. When the machine has none installed, one is made with
// localedef in a private folder named by LOCPATH. `active()` is false when neither worked.
class CommaDecimalLocale {
public:
    CommaDecimalLocale();
    ~CommaDecimalLocale();
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;
    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
    std::unique_ptr<ScopedEnv> locpath_;
};

// Serves the clip at /clip.mkv (with ranges) on 127.0.0.1.
class MediaServer {
public:
    MediaServer();
    std::string clip_url() const { return server_.url("/clip.mkv"); }
    std::string url(const std::string& path) const { return server_.url(path); }
    LoopbackServer& loopback() { return server_; }

private:
    LoopbackServer server_;
};

// A folder put first on PATH holding an executable "mpv" for the life of the object.
class MpvOnPath {
public:
    // Real mpv with extra arguments (e.g. "--vo=null --ao=null").
    static std::unique_ptr<MpvOnPath> real(const std::string& extra_args);
    // The fake mpv script; FAKE_MPV_MODE selects its behaviour, its received argv and commands
    // are appended to `log()` as JSON lines.
    static std::unique_ptr<MpvOnPath> fake(const std::string& mode);
    ~MpvOnPath();

    const std::filesystem::path& log() const { return log_; }
    // The JSON lines the fake recorded.
    std::vector<json> records() const;
    // The "command" arrays the fake received, in order.
    std::vector<json> commands() const;
    // How many IPC connections the fake accepted.
    int connections() const;
    // Lets the fake answer the request it holds (mode hold-second-eof) and all after it.
    void release_held_answer() const;

private:
    MpvOnPath() = default;
    std::filesystem::path dir_;
    std::filesystem::path log_;
    std::unique_ptr<ScopedEnv> path_;
    std::unique_ptr<ScopedEnv> mode_;
    std::unique_ptr<ScopedEnv> log_env_;
};

// A fresh engine and surface registered in the shared state (replacing earlier ones).
struct RegisteredPlayer {
    RegisteredPlayer();
    ~RegisteredPlayer();
    std::shared_ptr<player::GuardedEngine> engine;
    std::shared_ptr<player::GuardedSurface> surface;
};

// One command through the dispatcher, waiting for its answer (up to 60 s).
struct Answer {
    std::optional<ordered_json> value;
    std::optional<std::string> error;
    bool ok() const { return value.has_value(); }
};
Answer call(const std::string& name, json args = json::object());

// True while a process with that id exists.
bool process_alive(int pid);

}  // namespace brivanta::testing
