#include "player_support.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "dispatch/state.h"
#include "core/files.h"
#include "core/uuid.h"
#include "fakes/captured_reply.h"
#include "platform/process.h"
#include "player/events.h"
#include "player/events_channel.h"
#include "dispatch/events.h"

namespace brivanta::testing {

namespace fs = std::filesystem;

// Polls every 20 ms, on a steady clock so that a change of the system time cannot shorten or
// stretch the wait.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    }
    // One more look after the deadline catches a condition that came true during the last sleep.
    return done();
}

// Events arrive on the player's threads while the test reads them, so the list is touched only
// under the mutex.
struct PlayerEvents::Impl {
    mutable std::mutex mutex;
    std::vector<json> events;
};

PlayerEvents::PlayerEvents() : impl_(std::make_shared<Impl>()) {
    // The poller's and watchdog's events travel through the channel the setup hook opens.
    player::open_player_event_channel();
    auto impl = impl_;
    // The sink holds its own share of the state, so an event arriving late still finds a valid
    // list and mutex.
    dispatch::set_event_sink([impl](const std::string& name, const ordered_json& payload) {
        if (name != player::kPlayerEvent) return;
        std::lock_guard<std::mutex> g(impl->mutex);
        impl->events.push_back(json(payload));
    });
}

PlayerEvents& PlayerEvents::get() {
    // Created once and never destroyed, so there is no destructor that could run at exit while a
    // player thread is still sending.
    static PlayerEvents* events = new PlayerEvents;
    return *events;
}

void PlayerEvents::clear() {
    // A test may have run the exit clean-up, which closes the channel.
    player::open_player_event_channel();
    std::lock_guard<std::mutex> g(impl_->mutex);
    impl_->events.clear();
}

std::vector<json> PlayerEvents::all() const {
    // The list is returned as a copy, so callers search it without holding the lock.
    std::lock_guard<std::mutex> g(impl_->mutex);
    return impl_->events;
}

// Looks through all events since the last clear, not only new ones. A test that wants a fresh
// event must clear first, or an older match is returned at once. Each poll works on a copy, so the
// match function runs without the lock held.
std::optional<json> PlayerEvents::wait_for(const std::function<bool(const json&)>& match,
                                           std::chrono::milliseconds limit) const {
    std::optional<json> found;
    wait_until(
        [&] {
            for (const auto& e : all())
                if (match(e)) {
                    found = e;
                    return true;
                }
            return false;
        },
        limit);
    return found;
}

// Runs a program to its end and treats a signal or a non-zero exit code as failure. It asks at
// most 600 times, 100 ms apart, so after about a minute the child is stopped and reaped.
static Status run_tool(const std::string& program, const std::vector<std::string>& args) {
    auto child = platform::ChildProcess::spawn({program, args, std::nullopt, false}, nullptr);
    if (!child) return fail(child.error());
    // Nothing here takes long; the wait is bounded by the tool itself.
    for (int i = 0; i < 600; ++i) {
        auto state = child->try_wait();
        if (!state) return fail(state.error());
        // An empty state means that the child is still running.
        if (*state) {
            if ((*state)->signaled || (*state)->code != 0) return fail(program + " failed: " + platform::describe_exit(**state));
            return {};
        }
        std::this_thread::sleep_for(100ms);
    }
    child->terminate_and_wait();
    return fail(program + " took too long");
}

// Switches number formatting to a decimal comma, to show up code that writes 12.5 as "12,5" in
// places where mpv or JSON needs a point. If the locale can neither be found nor made, the
// constructor returns early and the object never sets active_.
CommaDecimalLocale::CommaDecimalLocale() {
    const char* now = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the text behind this pointer.
    previous_ = now ? now : "C";
    auto comma = [] {
        const char* set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        // A locale that loads is not enough; its decimal sign is checked too.
        return set && std::string_view(std::localeconv()->decimal_point) == ",";
    };
    if (comma()) {
        active_ = true;
        return;
    }
    // Made once per machine under the temporary folder, like the test clip.
    fs::path dir = fs::temp_directory_path() / "brivanta-test-locales";
    if (!fs::exists(dir / "de_DE.UTF-8")) {
        fs::create_directories(dir);
        if (!run_tool("/usr/bin/localedef", {"-i", "de_DE", "-f", "UTF-8", (dir / "de_DE.UTF-8").string()})) return;
    }
    // The C library looks in LOCPATH when a locale is loaded, so the variable must be set before
    // the second attempt below.
    locpath_ = std::make_unique<ScopedEnv>("LOCPATH", dir.c_str());
    active_ = comma();
}

// The body runs before the members are destroyed, so the old locale returns while LOCPATH is still
// set.
CommaDecimalLocale::~CommaDecimalLocale() { std::setlocale(LC_NUMERIC, previous_.c_str()); }

// Made on the first call and kept on disk for later runs. A file that already exists is used
// without looking inside, so a change to the ffmpeg arguments needs a new file name, or machines
// with the old clip keep using it.
const fs::path& test_clip() {
    static const fs::path clip = [] {
        fs::path dir = fs::temp_directory_path() / "brivanta-test-media";
        fs::create_directories(dir);
        fs::path target = dir / "clip-24fps-two-audio-v1.mkv";
        if (fs::exists(target)) return target;
        // The unique name keeps parallel runs from writing into one file, and the shared folder
        // keeps the later rename within one file system.
        fs::path temp = dir / ("clip-" + uuid_v4_simple() + ".mkv");
        // Eight seconds at 24 frames with a key frame every 24, so there is a seek point each
        // second. Two audio tracks with different languages and tones give track selection
        // something to choose from.
        auto made = run_tool("/usr/bin/ffmpeg",
                             {"-nostdin", "-y", "-loglevel", "error",
                              "-f", "lavfi", "-i", "testsrc=size=320x240:rate=24:duration=8",
                              "-f", "lavfi", "-i", "sine=frequency=440:duration=8",
                              "-f", "lavfi", "-i", "sine=frequency=880:duration=8",
                              "-map", "0", "-map", "1", "-map", "2",
                              "-c:v", "libx264", "-preset", "ultrafast", "-g", "24", "-pix_fmt", "yuv420p",
                              "-c:a", "aac",
                              "-metadata:s:a:0", "language=eng",
                              "-metadata:s:a:1", "language=fra", "-metadata:s:a:1", "title=French",
                              temp.string()});
        if (!made) throw std::runtime_error("could not make the test clip: " + made.error());
        fs::rename(temp, target);  // atomic: parallel tests never see half a file
        return target;
    }();
    return clip;
}

MediaServer::MediaServer() {
    // The handler shares ownership of the bytes, since it is called long after this constructor
    // has returned.
    auto bytes = std::make_shared<std::string>(*read_file(test_clip()));
    server_.server.Get("/clip.mkv", [bytes](const httplib::Request&, httplib::Response& res) {
        res.set_content(*bytes, "video/x-matroska");
    });
}

// Each instance gets its own folder, so one test's script and log never mix with another's.
static fs::path make_script_dir() {
    fs::path dir = fs::temp_directory_path() / ("brivanta-mpv-bin-" + uuid_v4_simple());
    fs::create_directories(dir);
    return dir;
}

static void write_executable(const fs::path& path, const std::string& text) {
    // The stream is a temporary and closes at the end of this statement. It must be closed before
    // the script is started, because Linux refuses to execute a file that is open for writing.
    std::ofstream(path) << text;
    ::chmod(path.c_str(), 0755);
}

// The folder goes first, so its mpv is found ahead of an installed one, while the rest of PATH
// stays for tools such as node.
static std::unique_ptr<ScopedEnv> prepend_path(const fs::path& dir) {
    const char* old = std::getenv("PATH");
    std::string value = dir.string() + ":" + (old ? old : "/usr/bin:/bin");
    return std::make_unique<ScopedEnv>("PATH", value.c_str());
}

std::unique_ptr<MpvOnPath> MpvOnPath::real(const std::string& extra_args) {
    std::unique_ptr<MpvOnPath> m(new MpvOnPath);
    m->dir_ = make_script_dir();
    // The absolute path keeps the wrapper from finding itself through PATH, and exec keeps the
    // process id, so signals sent to the child reach mpv. The shell splits extra_args into words,
    // while the player's own arguments pass through unchanged.
    write_executable(m->dir_ / "mpv", "#!/bin/sh\nexec /usr/bin/mpv --no-config --sub-auto=no " + extra_args + " \"$@\"\n");
    m->path_ = prepend_path(m->dir_);
    return m;
}

// The fake mpv: listens on --input-ipc-server, records each connection it accepts (numbered
// from 1) and answers one request per line, in order. Modes (any combination): exit-early, exit-early-quiet, silent-after-start (answers until the last
// request of the engine's start, then nothing), events-first, refuse-start, refuse-load,
// ignore-quit, moving-time (time-pos is the number of time-pos requests so far),
// hold-second-eof (the second "eof-reached" is answered, with the requests after it, only
// once the test released it).
static const char* kFakeMpv = R"JS(#!/usr/bin/env node
const net = require('net');
const fs = require('fs');
const args = process.argv.slice(2);
const mode = process.env.FAKE_MPV_MODE || '';
const log = process.env.FAKE_MPV_LOG;
const record = (o) => { if (log) fs.appendFileSync(log, JSON.stringify(o) + '\n'); };
record({ argv: args });
if (mode.includes('exit-early')) {
  if (!mode.includes('exit-early-quiet'))
    for (let i = 1; i <= 5; i++) (i % 2 ? process.stdout : process.stderr).write('line' + i + '\n');
  setTimeout(() => process.exit(2), 10);
  return;
}
const ipc = args.find((a) => a.startsWith('--input-ipc-server=')).slice('--input-ipc-server='.length);
const props = { 'idle-active': false, 'time-pos': 12.5, 'duration': 100, 'pause': false,
  'paused-for-cache': false, 'eof-reached': false, 'container-fps': 23.976, 'track-list': [] };
const send = (sock, o) => sock.write(JSON.stringify(o) + '\n');
let silent = false;
let timeReads = 0;
let eofReads = 0;
// Answers `reply` once the test has made the release file.
const whenReleased = (sock, reply) => new Promise((done) => {
  const look = setInterval(() => {
    if (!fs.existsSync(log + '.release')) return;
    clearInterval(look);
    send(sock, reply);
    done();
  }, 5);
});
function handle(sock, c) {
  record({ command: c });
  if (silent) return;
  if (mode.includes('silent-after-start') && c[1] === 'target-colorspace-hint') silent = true;
  if (mode.includes('events-first')) send(sock, { event: 'property-change', id: 1, name: 'time-pos', data: 99 });
  const reply = { request_id: 0, error: 'success' };
  if (c[0] === 'loadfile') {
    if ((c.length > 3 && mode.includes('refuse-start')) || mode.includes('refuse-load')) reply.error = 'invalid parameter';
    else reply.data = { playlist_entry_id: 1 };
  } else if (c[0] === 'get_property') {
    reply.data = c[1] in props ? props[c[1]] : null;
    if (!(c[1] in props)) reply.error = 'property unavailable';
    if (c[1] === 'time-pos' && mode.includes('moving-time')) reply.data = ++timeReads;
    if (c[1] === 'eof-reached' && ++eofReads === 2 && mode.includes('hold-second-eof')) return whenReleased(sock, reply);
  } else if (c[0] === 'quit') {
    send(sock, reply);
    if (!mode.includes('ignore-quit')) setTimeout(() => process.exit(0), 5);
    return;
  }
  send(sock, reply);
}
let connections = 0;
net.createServer((sock) => {
  record({ connection: ++connections });
  let buf = '';
  // A held answer holds the ones after it too, as mpv answers a client in order.
  let answered = Promise.resolve();
  sock.on('error', () => {});
  sock.on('data', (d) => {
    buf += d;
    let i;
    while ((i = buf.indexOf('\n')) >= 0) {
      const line = buf.slice(0, i);
      buf = buf.slice(i + 1);
      answered = answered.then(() => handle(sock, JSON.parse(line).command));
    }
  });
}).listen(ipc);
)JS";

// The script learns its mode and log path from the environment, so both variables must be set
// before the player starts the process. Modes are found by substring, so several can be put into
// one string.
std::unique_ptr<MpvOnPath> MpvOnPath::fake(const std::string& mode) {
    std::unique_ptr<MpvOnPath> m(new MpvOnPath);
    m->dir_ = make_script_dir();
    m->log_ = m->dir_ / "fake-mpv.log";
    write_executable(m->dir_ / "mpv", kFakeMpv);
    m->path_ = prepend_path(m->dir_);
    m->mode_ = std::make_unique<ScopedEnv>("FAKE_MPV_MODE", mode.c_str());
    m->log_env_ = std::make_unique<ScopedEnv>("FAKE_MPV_LOG", m->log_.c_str());
    return m;
}

MpvOnPath::~MpvOnPath() {
    // The error code version does not throw on a file system error, which matters in a destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

// The file is read afresh on each call, so a test can poll this while the script is running.
std::vector<json> MpvOnPath::records() const {
    std::vector<json> out;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line)) {
        // Parsing without exceptions lets a line that is only half written be skipped; the next
        // call reads it whole.
        json j = json::parse(line, nullptr, false);
        if (!j.is_discarded()) out.push_back(j);
    }
    return out;
}

std::vector<json> MpvOnPath::commands() const {
    std::vector<json> out;
    for (const auto& r : records())
        if (r.contains("command")) out.push_back(r["command"]);
    return out;
}

// The name must match the one the script looks for every 5 ms. Only the existence of the file
// counts, not its content.
void MpvOnPath::release_held_answer() const { std::ofstream(log_.string() + ".release") << "go"; }

// Counts every connection accepted since the start, closed ones included, so a reconnect shows as
// a higher number.
int MpvOnPath::connections() const {
    int n = 0;
    for (const auto& r : records())
        if (r.contains("connection")) ++n;
    return n;
}

// Handlers look up the engine and the surface in the shared state, so the test and the commands it
// calls work on the same objects.
RegisteredPlayer::RegisteredPlayer()
    : engine(std::make_shared<player::GuardedEngine>()), surface(std::make_shared<player::GuardedSurface>()) {
    dispatch::shared_state().put(engine);
    dispatch::shared_state().put(surface);
}

RegisteredPlayer::~RegisteredPlayer() {
    // The lock is held while mpv is stopped, so no command can use the engine in the middle of it.
    auto e = engine->lock();
    player::stop_mpv_process(*e);
}

Answer call(const std::string& name, json args) {
    // The reply is shared with the handler, so an answer that comes after the time limit still has
    // somewhere to go.
    auto reply = std::make_shared<CapturedReply>();
    // A false result means that no handler has this name. It becomes an error answer, so a
    // mistyped command fails at once and not after 60 seconds.
    if (!dispatch::invoke_handler(dispatch::Invocation{name, std::move(args), "main", reply}))
        return Answer{std::nullopt, "Command " + name + " not found"};
    if (!reply->wait_for(60s)) return Answer{std::nullopt, "no answer within 60 s"};
    return Answer{reply->value, reply->error};
}

// Signal 0 delivers nothing and only tests whether the process exists. An error other than ESRCH,
// such as missing permission, still means that it does. A child that has ended but was not yet
// reaped also counts as alive. Zero and negative ids would address process groups, hence the first
// check.
bool process_alive(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH); }

}  // namespace brivanta::testing
