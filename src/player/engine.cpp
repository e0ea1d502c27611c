/*
 * Runs the mpv process and keeps it in line with the settings stored in the engine.
 * ensure_mpv_running launches it, waits for its IPC to answer, starts the poller and then pushes
 * subtitle style and device options; stop_mpv_process undoes all of that and also serves failed
 * starts and mode changes. The setters store first and send only when a process exists, so values
 * set earlier reach the next launch. Routines taking a GuardedEngine lock it themselves, so they
 * must not be called with the lock held.
 */
#include "player/engine.h"

#include "core/guarded.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "player/mpv/ipc.h"
#include "player/mpv/mpv_process.h"
#include "player/threads.h"
#include "store/prefs.h"

namespace brivanta::player {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

static void remove_socket_file(const std::optional<std::string>& path) {
    if (path) ::unlink(path->c_str());
}

// Works on a half-started engine too, since each part is checked before use. The caller's lock is
// held during the joins, so a joined thread that waited for that lock would never end.
void stop_mpv_process(MpvPlayerEngine& e) {
    e.poller.request_stop();
    e.watchdog.request_stop();
    // Closing the connection ends the requests these threads wait in, so they end at once.
    if (e.ipc) e.ipc->close();
    if (e.poller.joinable()) e.poller.join();
    if (e.watchdog.joinable()) e.watchdog.join();
    if (e.child) {
        platform::ChildProcess child = std::move(*e.child);
        e.child.reset();
        child.terminate_and_wait();
    }
    // mpv has ended: its output is all in the pipe, which the reader takes before it ends.
    e.output_reader.request_stop();
    if (e.output_reader.joinable()) e.output_reader.join();
    e.ipc.reset();
    // mpv leaves its socket file behind.
    remove_socket_file(e.ipc_path);
    e.ipc_path.reset();
    e.spawned_embedded = false;
    // The next process starts without this one's filter, so the flag must not carry over.
    e.volume_filter_active = false;
}

void quit_mpv_for_exit(MpvPlayerEngine& e) {
    if (e.ipc) {
        (void)e.ipc->command(json::array({"quit"}), 500ms);
        // A child seen to have ended is dropped here, so stop_mpv_process has nothing to
        // terminate. With the quit request this takes about a second at most; a failed look leaves
        // the rest to the stop below.
        for (int look = 0; look < 10 && e.child; ++look) {
            auto ended = e.child->try_wait();
            if (!ended) break;
            if (*ended) {
                e.child.reset();
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
    }
    stop_mpv_process(e);
    e.surface_window_id.reset();
}

Result<json> engine_command(const MpvPlayerEngine& e, json command) {
    if (!e.ipc) return fail(kIpcNotReady);
    return e.ipc->command(std::move(command));
}

static std::string join_candidates() {
    std::string s;
    for (const auto& c : mpv_candidate_paths()) {
        if (!s.empty()) s += " | ";
        s += c.string();
    }
    return s;
}

Status ensure_mpv_running(MpvPlayerEngine& e) {
    // The window mode is fixed at launch, so a running mpv in the other mode is stopped and
    // replaced rather than adjusted.
    const bool wanted_embedded = e.surface_window_id.has_value() && !external_window_mode();
    if (e.child) {
        auto state = e.child->try_wait();
        if (!state) return fail(state.error());
        if (*state) {
            // Ended by itself: forget it, its connection and its threads.
            stop_mpv_process(e);
        } else if (wanted_embedded == e.spawned_embedded) {
            return {};
        } else {
            stop_mpv_process(e);
        }
    }

    auto exe = locate_mpv();
    if (!exe)
        return fail("MPV binary not found. Run scripts/setup-mpv (dev) or reinstall Brivanta (release). Tried: " +
                    join_candidates());

    std::string pipe = make_ipc_socket_path();
    MpvLaunch launch{e.hwdec, e.downmix_stereo, e.match_frame_rate, e.amplification, pipe, std::nullopt};
    bool embedded;
    // External window mode wins even when a surface is known; with neither, the start fails before
    // anything is spawned.
    if (e.surface_window_id && !external_window_mode()) {
        launch.wid = e.surface_window_id;
        embedded = true;
    } else if (external_window_mode()) {
        embedded = false;
    } else {
        return fail("IP-0: in-app surface HWND missing. Call player_surface_set_bounds before play (no external MPV fallback).");
    }
    auto args = mpv_arguments(launch);
    // The launch already carries the amplification, so the filter counts as active and a later
    // setting of 0 knows to clear it.
    if (launch.amplification > 0) e.volume_filter_active = true;

    platform::SpawnRequest request{*exe, args, exe->parent_path(), true};
    int output_fd = -1;
    auto spawned = platform::ChildProcess::spawn(request, &output_fd);
    if (!spawned) return fail("Failed to spawn mpv: " + spawned.error());

    // Shared with the reader thread, so the output can still be quoted in an error after that
    // thread has been joined.
    auto log = std::make_shared<OutputLog>();
    if (output_fd >= 0) e.output_reader = std::jthread(guarded("mpv output reader", read_mpv_output), log, output_fd);

    e.child = std::move(*spawned);
    e.ipc_path = pipe;
    e.ipc = std::make_shared<MpvConnection>(pipe);
    e.spawned_embedded = embedded;

    // Readiness probe: up to 50 looks 100 ms apart, within about 5 s in all.
    const auto give_up = std::chrono::steady_clock::now() + 5s;
    bool ready = false;
    // Both limits matter: 50 looks of 100 ms sleep plus a 100 ms request could take 10 s, so the
    // deadline ends slow probes at about half that.
    for (int attempt = 0; attempt < 50 && std::chrono::steady_clock::now() < give_up; ++attempt) {
        std::this_thread::sleep_for(100ms);
        auto ended = e.child->try_wait();
        if (ended && *ended) {
            std::string status = platform::describe_exit(**ended);
            stop_mpv_process(e);  // joins the output reader, so the log is whole
            return fail("mpv exited (" + status + ")" + log->tail());
        }
        // Any reply will do; the connection made here is the one the process keeps.
        if (e.ipc->command(json::array({"get_property", "idle-active"}), 100ms)) {
            ready = true;
            break;
        }
    }
    if (!ready) {
        stop_mpv_process(e);
        return fail("Timed out waiting for mpv IPC pipe" + log->tail());
    }

    // Started only once mpv has answered. The style and options that follow are best effort: a
    // refused one doesn't fail the start.
    e.poller = start_property_poller(e.ipc, e.tracks);

    (void)apply_mpv_subtitle_style(e);
    apply_mpv_av_options(e);
    return {};
}

std::vector<std::pair<std::string, json>> subtitle_style_properties(const SubtitleStyleArgs& s) {
    // An empty text counts as missing and gets the fallback.
    auto text_or = [](const std::optional<std::string>& v, const char* fallback) {
        return v && !v->empty() ? *v : std::string(fallback);
    };
    int64_t size = s.size ? std::clamp<int64_t>(*s.size, 12, 96) : 55;
    int64_t pos = 100;
    if (s.vertical_offset) {
        // Saturating, so an extreme offset cannot overflow before the clamp.
        int64_t off = std::clamp<int64_t>(*s.vertical_offset, -1000, 1000);
        // A positive offset raises the text from the bottom at 100: 30 gives 70, 120 gives -20 and
        // is held at 0, and -80 gives 180 and is held at 150.
        pos = std::clamp<int64_t>(100 - off, 0, 150);
    }
    return {
        {"sub-ass-override", "no"},
        {"sub-font", text_or(s.font, "Segoe UI")},
        {"sub-font-size", size},
        {"sub-color", text_or(s.color, "#FFFFFF")},
        {"sub-back-color", text_or(s.background, "#00000000")},
        {"sub-bold", s.bold ? "yes" : "no"},
        {"sub-italic", s.italic ? "yes" : "no"},
        {"sub-pos", pos},
    };
}

Status apply_mpv_subtitle_style(MpvPlayerEngine& e) {
    if (!e.ipc) return {};
    auto props = subtitle_style_properties(e.subtitle_style);
    for (size_t i = 0; i < props.size(); ++i) {
        auto r = engine_command(e, json::array({"set_property", props[i].first, props[i].second}));
        // Refusal of the first property, sub-ass-override, is tolerated, so it must stay first in
        // the list. Any later failure ends the sending and leaves the remaining properties unsent.
        if (!r && i > 0) return fail(r.error());
    }
    return {};
}

void set_subtitle_style(MpvPlayerEngine& e, SubtitleStyleArgs style) {
    e.subtitle_style = std::move(style);
    if (e.child) (void)apply_mpv_subtitle_style(e);
}

void apply_mpv_av_options(MpvPlayerEngine& e) {
    if (!e.ipc) return;
    auto send = [&e](json command) { (void)engine_command(e, std::move(command)); };
    send(json::array({"set_property", "hwdec", e.hwdec}));
    send(json::array({"set_property", "audio-channels", e.downmix_stereo ? "stereo" : "auto"}));
    send(json::array({"set_property", "video-sync", e.match_frame_rate ? "display-resample" : "audio"}));
    send(json::array({"set_property", "target-colorspace-hint", "auto"}));
    if (e.amplification > 0) {
        std::string filter = "volume=volume=" + std::to_string(store::clamp_amplification_db(e.amplification));
        send(json::array({"af", "set", filter}));
        // Remembered so that the clear command goes out once, when amplification returns to 0, and
        // not on every update.
        e.volume_filter_active = true;
    } else if (e.volume_filter_active) {
        // mpv 0.35 refuses "af clr" without its (empty) argument.
        send(json::array({"af", "clr", ""}));
        e.volume_filter_active = false;
    }
}

void set_device_av(MpvPlayerEngine& e, bool software_decoding, bool downmix, int64_t amplification,
                   bool match_frame_rate) {
    e.hwdec = software_decoding ? "no" : "auto-safe";
    e.downmix_stereo = downmix;
    e.amplification = store::clamp_amplification_db(amplification);
    e.match_frame_rate = match_frame_rate;
    if (e.child) apply_mpv_av_options(e);
}

void apply_device_av(GuardedEngine& engine, const std::optional<std::string>& hwdec,
                     std::optional<bool> downmix_stereo, std::optional<int64_t> amplification_db,
                     std::optional<bool> match_frame_rate) {
    // A missing argument selects the default rather than keeping the current setting, so callers
    // pass the full set each time.
    bool software = hwdec && *hwdec == "off";
    int64_t amp = amplification_db ? store::clamp_amplification_db(*amplification_db) : 0;
    auto e = engine.lock();
    set_device_av(*e, software, downmix_stereo.value_or(false), amp, match_frame_rate.value_or(false));
}

// Size and position each count only when both halves are given. Width 100, height 5000, x 10, y -5
// gives "320x2160+10+-5"; a width alone gives none.
std::optional<std::string> window_geometry(const WindowPlacement& w) {
    if (w.width && w.height) {
        std::string size = std::to_string(std::clamp<uint32_t>(*w.width, 320, 3840)) + "x" +
                           std::to_string(std::clamp<uint32_t>(*w.height, 180, 2160));
        if (w.x && w.y) return size + "+" + std::to_string(*w.x) + "+" + std::to_string(*w.y);
        return size;
    }
    if (w.x && w.y) return "+" + std::to_string(*w.x) + "+" + std::to_string(*w.y);
    return std::nullopt;
}

Status configure_mpv_window(GuardedEngine& engine, const WindowPlacement& w) {
    auto e = engine.lock();
    // A request with a title, even an empty one, succeeds without starting mpv when there is
    // neither a process nor a surface.
    if (w.title && !e->child && !e->surface_window_id) return {};
    // The lock stays held through a start, so other users of the engine can wait for several
    // seconds here.
    if (auto started = ensure_mpv_running(*e); !started) return started;
    if (w.title && !w.title->empty()) (void)engine_command(*e, json::array({"set_property", "title", *w.title}));
    // An embedded mpv lives inside the surface, so placement is sent only when it has its own
    // window.
    if (!e->spawned_embedded) {
        if (auto geometry = window_geometry(w)) (void)engine_command(*e, json::array({"set_property", "geometry", *geometry}));
        if (w.on_top) (void)engine_command(*e, json::array({"set_property", "ontop", *w.on_top}));
    }
    return {};
}

}  // namespace brivanta::player
