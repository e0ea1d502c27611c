// Finding and starting Debian's mpv: the executable search, the window-mode switch
// BRIVANTA_MPV_EXTERNAL_WINDOW, the fixed command line, and the output log that keeps the
// start of mpv's output (standard output and error both) for error texts.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <stop_token>
#include <string_view>
#include <vector>

#include "player/state.h"

namespace brivanta::player {

// mpv found beside the program (bundled) or through PATH (system).
struct FoundMpv {
    std::filesystem::path path;
    bool bundled = false;
};
// Looks for an mpv executable: first beside `program_dir` (D/mpv, D/mpv/mpv, D/bin/mpv/mpv,
// D/resources/mpv/mpv, D/resources/bin/mpv/mpv), then in the folders of `path_env` (empty and
// relative entries are skipped, so the working folder is never searched). Only executable
// regular files count.
std::optional<FoundMpv> find_mpv_in(const std::filesystem::path& program_dir, std::string_view path_env);
// The places tried for the running program and PATH, for error texts: the ones beside the
// program, then the first "mpv" found through PATH.
std::vector<std::filesystem::path> mpv_candidate_paths();
// `find_mpv_in` for the running program's folder and PATH.
std::optional<std::filesystem::path> locate_mpv();

// True when BRIVANTA_MPV_EXTERNAL_WINDOW is exactly "1", "true" or "TRUE"; read at each call.
bool external_window_enabled();
// Records that the main window is on a display without X11, where no child window can be
// embedded: mpv then uses its own window for the rest of the run.
void note_display_without_x11();
// mpv's own window instead of the surface: the switch above, or a display without X11.
bool external_window_mode();

struct MpvLaunch {
    std::string hwdec;
    bool downmix_stereo = false;
    bool match_frame_rate = false;
    int64_t amplification = 0;
    std::string ipc_path;
    std::optional<WindowId> wid;  // embedded into this window; none: mpv's own window
};

// The arguments after the executable, in their fixed order. mpv never loads user scripts or
// youtube-dl; embedded, it takes no pointer input (the page gets the pointer over the picture).
std::vector<std::string> mpv_arguments(const MpvLaunch& launch);

// The start of one mpv's output. Lines end at "\r" or "\n"; each line is capped, and lines
// stop being kept once the log holds 4000 bytes (reading goes on, so mpv never blocks).
class OutputLog {
public:
    static constexpr size_t kLogBytes = 4000;
    static constexpr size_t kLineBytes = 512;

    void append_line(std::string_view line);
    // " — " and the last four lines joined by " | ", or "" when nothing was logged.
    std::string tail() const;

private:
    mutable std::mutex mutex_;
    std::string text_;
};

// The body of the output reader: reads `fd` until its end, feeding `log`; closes `fd`. When
// its stop is requested (the engine does so once mpv has ended) it takes what the pipe still
// holds and ends, so the log is whole and a pipe kept open elsewhere cannot hold it.
void read_mpv_output(std::stop_token stop, std::shared_ptr<OutputLog> log, int fd);

// Splits a stream of output into lines at "\r" and "\n"; a longer line is cut to
// OutputLog::kLineBytes at a character boundary. Used by the reader.
class LineSplitter {
public:
    template <typename F>
    void feed(std::string_view bytes, F&& on_line) {
        for (char c : bytes) {
            if (c == '\r' || c == '\n') {
                finish(on_line);
            } else if (line_.size() <= OutputLog::kLineBytes + 4) {
                line_ += c;
            }
        }
    }
    template <typename F>
    void finish(F&& on_line) {
        if (!line_.empty()) on_line(capped());
        line_.clear();
    }

private:
    std::string capped() const;
    std::string line_;
};

}  // namespace brivanta::player
