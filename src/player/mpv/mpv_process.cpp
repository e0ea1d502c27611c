/*
 * Finds the mpv program, builds its command line and collects what it prints. The search tries
 * fixed places beside the running program before the PATH, so a bundled mpv wins over an installed
 * one. An environment variable and a process-wide flag decide whether mpv gets a window of its
 * own. `read_mpv_output` takes mpv's output from a pipe until its end or a stop request, passing
 * it through a `LineSplitter` into a shared `OutputLog`, whose `tail` condenses it to one short
 * line.
 */
#include "player/mpv/mpv_process.h"

#include "store/prefs.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "store/prefs.h"
#include "core/text.h"

namespace brivanta::player {
namespace fs = std::filesystem;

namespace {

// The regular-file test matters because a folder usually has its execute bit set:
// `program_dir/mpv` may be the folder that holds the next candidate, `mpv/mpv`. Symbolic links are
// followed.
bool is_executable_file(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// The places beside the program, in the order they are tried.
std::vector<fs::path> bundled_candidates(const fs::path& program_dir) {
    // With no known folder the candidates would become relative paths, looked up in the working
    // folder.
    if (program_dir.empty()) return {};
    return {program_dir / "mpv", program_dir / "mpv" / "mpv", program_dir / "bin" / "mpv" / "mpv",
            program_dir / "resources" / "mpv" / "mpv", program_dir / "resources" / "bin" / "mpv" / "mpv"};
}

// "/a::b:/c" tries /a/mpv and /c/mpv, skipping the empty entry and the relative "b". After the
// last entry `start` is one past the size, which ends the loop.
std::optional<fs::path> first_on_path(std::string_view path_env) {
    size_t start = 0;
    while (start <= path_env.size()) {
        size_t end = path_env.find(':', start);
        if (end == std::string_view::npos) end = path_env.size();
        std::string_view entry = path_env.substr(start, end - start);
        start = end + 1;
        // An empty or relative entry would search the working folder.
        if (entry.empty() || entry.front() != '/') continue;
        fs::path candidate = fs::path(entry) / "mpv";
        if (is_executable_file(candidate)) return candidate;
    }
    return std::nullopt;
}

// Follows Linux's link to the running executable. On failure the empty path makes
// `bundled_candidates` return nothing, leaving only the PATH.
fs::path running_program_dir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

std::string_view path_variable() {
    const char* path = std::getenv("PATH");
    return path ? path : "";
}

}  // namespace

// The flag in the result is true for an mpv found beside the program and false for one from the
// PATH.
std::optional<FoundMpv> find_mpv_in(const fs::path& program_dir, std::string_view path_env) {
    for (const auto& candidate : bundled_candidates(program_dir))
        if (is_executable_file(candidate)) return FoundMpv{candidate, true};
    if (auto found = first_on_path(path_env)) return FoundMpv{*found, false};
    return std::nullopt;
}

// The bundled places are listed whether or not they exist; the PATH adds an entry only when an
// executable was found there.
std::vector<fs::path> mpv_candidate_paths() {
    std::vector<fs::path> out = bundled_candidates(running_program_dir());
    if (auto found = first_on_path(path_variable())) out.push_back(*found);
    return out;
}

std::optional<fs::path> locate_mpv() {
    auto found = find_mpv_in(running_program_dir(), path_variable());
    if (!found) return std::nullopt;
    return found->path;
}

// Only these three spellings switch it on; "True" or "yes" count as off.
bool external_window_enabled() {
    const char* v = std::getenv("BRIVANTA_MPV_EXTERNAL_WINDOW");
    if (!v) return false;
    std::string_view s(v);
    return s == "1" || s == "true" || s == "TRUE";
}

// Atomic so that one thread may set it while others read it. It is only ever set to true, so it
// holds for the rest of the process.
static std::atomic<bool> g_without_x11{false};

void note_display_without_x11() { g_without_x11 = true; }

bool external_window_mode() { return external_window_enabled() || g_without_x11.load(); }

// `--idle=yes` keeps mpv running with nothing to play, so one process can take one loadfile after
// another. `--keep-open=yes` keeps a finished file open on its last frame.
std::vector<std::string> mpv_arguments(const MpvLaunch& l) {
    std::vector<std::string> a = {
        "--idle=yes",
        "--keep-open=yes",
        "--osc=no",
        "--osd-level=1",
        "--hwdec=" + l.hwdec,
        "--sub-ass=yes",
        "--embeddedfonts=yes",
        "--sub-ass-override=no",
        "--sub-font=Segoe UI",
        "--sub-bold=no",
        "--sub-visibility=yes",
        l.downmix_stereo ? "--audio-channels=stereo" : "--audio-channels=auto",
        std::string("--video-sync=") + (l.match_frame_rate ? "display-resample" : "audio"),
        "--title=Brivanta",
        "--input-ipc-server=" + l.ipc_path,
    };
    // Zero or less adds no filter at all.
    if (l.amplification > 0)
        a.push_back("--af=volume=volume=" + std::to_string(store::clamp_amplification_db(l.amplification)));
    // With a window id mpv draws inside that window; without one it opens its own, with a starting
    // size and an upper limit. `--force-window=yes` shows a window even before there is a picture.
    if (l.wid) {
        a.push_back("--wid=" + std::to_string(static_cast<long long>(*l.wid)));
        a.push_back("--force-window=yes");
        // Inside the main window the page owns the pointer: mpv selects no pointer events on
        // its window, so a movement over the picture reaches the page (which shows its hidden
        // full-screen controls again) and the page's pointer applies over the picture too.
        a.push_back("--input-cursor=no");
    } else {
        a.push_back("--force-window=yes");
        a.push_back("--geometry=960x540");
        a.push_back("--autofit-larger=70%x70%");
    }
    // Streams come from outside: mpv must not run user scripts or hand URLs to youtube-dl.
    a.push_back("--load-scripts=no");
    a.push_back("--ytdl=no");
    return a;
}

void OutputLog::append_line(std::string_view line) {
    std::lock_guard<std::mutex> g(mutex_);
    // The size is checked before the line is added, so the log may pass the limit by one line.
    // After that new lines are dropped: the log keeps the start of the output, not its end.
    if (text_.size() >= kLogBytes) return;
    text_.append(line);
    text_ += '\n';
}

// Works on a copy, so the thread that appends lines is held up only while the text is copied. The
// five lines a to e give " — b | c | d | e"; blank output gives an empty string, so a caller can
// append the result as it is.
std::string OutputLog::tail() const {
    std::string text;
    {
        std::lock_guard<std::mutex> g(mutex_);
        text = text_;
    }
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    size_t b = 0, e = text.size();
    while (b < e && is_space(text[b])) ++b;
    while (e > b && is_space(text[e - 1])) --e;
    if (b == e) return "";
    std::vector<std::string_view> lines;
    // The views point into the local `text`, which must stay unchanged until `joined` is built.
    std::string_view rest(text.data() + b, e - b);
    while (true) {
        size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    size_t from = lines.size() > 4 ? lines.size() - 4 : 0;
    std::string joined;
    for (size_t i = from; i < lines.size(); ++i) {
        if (i > from) joined += " | ";
        joined += lines[i];
    }
    return " — " + joined;
}

std::string LineSplitter::capped() const {
    // A line of exactly `kLineBytes` is returned whole; only a longer one is cut.
    if (line_.size() <= OutputLog::kLineBytes) return line_;
    return cut_text(line_, OutputLog::kLineBytes);
}

namespace {

// Reads `fd` (non-blocking) into `splitter` until its end; a raised `wake` makes it take only
// what is already there.
template <typename F>
void read_until_end(int fd, int wake, LineSplitter& splitter, F&& keep) {
    char buffer[8192];
    bool draining = false;
    for (;;) {
        if (!draining) {
            pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
            // Without a wake descriptor (-1) only the pipe is polled, and a stop request cannot
            // cut the wait short.
            int r = ::poll(p, wake >= 0 ? 2 : 1, -1);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return;
            // From here on `poll` is skipped and reads go on until the pipe is empty. This way a
            // stop still collects the last output, yet does not wait for an end that another
            // process holding the pipe open could delay.
            if (wake >= 0 && (p[1].revents & POLLIN)) draining = true;
        }
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Nothing to read yet, so back to `poll`; while draining, the same result falls through to
        // the return below.
        if (n < 0 && errno == EAGAIN && !draining) continue;
        if (n <= 0) return;
        splitter.feed(std::string_view(buffer, static_cast<size_t>(n)), keep);
    }
}

}  // namespace

// Takes over `fd` and closes it at the end. The shared pointer keeps the log alive for as long as
// this thread writes to it.
void read_mpv_output(std::stop_token stop, std::shared_ptr<OutputLog> log, int fd) {
    LineSplitter splitter;
    // A line that is not UTF-8 is dropped; reading goes on so that mpv never blocks on a
    // full pipe.
    auto keep = [&](std::string_view line) {
        if (is_valid_utf8(line)) log->append_line(line);
    };
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Turns the stop request into something `poll` can wait for next to the pipe. If the stop came
    // earlier, the callback runs as soon as it is registered, so the wake-up is not lost.
    int wake = ::eventfd(0, EFD_CLOEXEC);
    {
        std::stop_callback on_stop(stop, [wake] {
            uint64_t one = 1;
            if (wake >= 0) (void)!::write(wake, &one, sizeof one);
        });
        read_until_end(fd, wake, splitter, keep);
    }
    splitter.finish(keep);
    // Closed only after the block above: the destructor of `on_stop` waits for a callback still
    // running on another thread, so the callback cannot write to a descriptor that is already
    // closed.
    if (wake >= 0) ::close(wake);
    ::close(fd);
}

}  // namespace brivanta::player
