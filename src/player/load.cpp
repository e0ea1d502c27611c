/*
 * Turns one play request into mpv playback. `player_load` checks the request and shows the surface
 * on the calling thread, then hands the rest to the blocking pool. `run_player_load` holds the
 * engine's lock from its first step to its last, so two loads cannot mix their state or their mpv
 * requests. Playback fields are reset only once mpv runs, and the "loaded" event goes out only
 * after mpv has accepted the file. The new generation number ties that event, the poller's reports
 * and the watchdog to this load.
 */
#include "player/load.h"

#include <charconv>
#include <thread>

#include "dispatch/args.h"
#include "dispatch/runtime.h"
#include "core/text.h"
#include "player/device_av.h"
#include "player/events.h"
#include "player/mpv/ipc.h"
#include "player/mpv/mpv_process.h"
#include "player/threads.h"

namespace brivanta::player {

Status check_stream_url(const std::string& url) {
    static const char* kSchemes[] = {"http://", "https://", "ftp://", "ftps://", "rtmp://"};
    std::string lower = ascii_lower(url);
    bool network = false;
    for (const char* s : kSchemes)
        if (lower.rfind(s, 0) == 0) network = true;
    if (!network) return fail("Only network streams can be played (http, https, ftp, ftps or rtmp URLs)");
    // The length 3 is given because the literal holds a NUL: without it the string would end after
    // "\r\n" and a NUL would not be looked for.
    if (url.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return fail("Stream URL must not contain line breaks or NUL");
    return {};
}

Status check_headers(const std::vector<std::pair<std::string, std::string>>& headers) {
    const std::string bad("\r\n\0", 3);
    for (const auto& [name, value] : headers)
        if (name.find_first_of(bad) != std::string::npos || value.find_first_of(bad) != std::string::npos)
            return fail("Header names and values must not contain CR, LF or NUL");
    return {};
}

// With start "5.500" and the index this gives ["loadfile", url, "replace", -1, {"start":
// "5.500"}]; without a start, `with_index` has no effect. The two shapes exist because mpv
// releases differ in whether an index stands before the options.
json build_loadfile_command(const std::string& url, const std::optional<std::string>& start, bool with_index) {
    json command = json::array({"loadfile", url, "replace"});
    if (start) {
        if (with_index) command.push_back(-1);
        command.push_back(json{{"start", *start}});
    }
    return json{{"command", command}};
}

std::string start_text(double seconds) {
    // Written whatever the locale: under a comma-decimal one "%.3f" gives "5,500", which
    // mpv does not read as a time.
    char buffer[400];
    // The largest double has 309 digits before the point; with sign, point and three decimals that
    // is 314 characters, so the buffer holds any finite value.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 3);
    if (ec != std::errc()) return "0.000";
    return std::string(buffer, end);
}

static bool has_visible_text(const std::optional<std::string>& title) {
    if (!title) return false;
    return title->find_first_not_of(" \t\r\n\f\v") != std::string::npos;
}

// The results are dropped on purpose: a title mpv does not take must not fail the load. A missing
// or blank title sends nothing.
static void send_title(const MpvPlayerEngine& e, const std::optional<std::string>& title) {
    if (!has_visible_text(title)) return;
    (void)engine_command(e, json::array({"set_property", "force-media-title", *title}));
    (void)engine_command(e, json::array({"set_property", "title", *title}));
}

// One loadfile request: the request failing is an error; mpv refusing is `refused`.
static Result<std::optional<std::string>> send_loadfile(const MpvPlayerEngine& e, const json& request) {
    if (!e.ipc) return fail(kIpcNotReady);
    BRV_TRY(json reply, e.ipc->request(request));
    return ipc_reply_error(reply);
}

Status run_player_load(GuardedEngine& engine, std::optional<WindowId> surface_window, const LoadRequest& request) {
    auto e = engine.lock();
    if (surface_window && e->surface_window_id != surface_window) {
        e->surface_window_id = surface_window;
        // The two flags are opposites, so equal values mean the running mpv was started in the
        // other mode: external now but spawned embedded, or the reverse.
        if (e->child && external_window_mode() == e->spawned_embedded) stop_mpv_process(*e);
    }

    DeviceAv av = load_device_av();
    set_device_av(*e, av.software_decoding, av.downmix_stereo, av.amplification, av.match_frame_rate);
    e->event_callback = [](const PlayerEventPayload& p) { emit_player_event(p); };

    BRV_CHECK(ensure_mpv_running(*e));

    e->live = request.is_live;
    e->start_position.reset();
    // The limit is exclusive: 0.5 plays from the beginning, 0.6 is a resume. A live stream ignores
    // the position.
    if (!request.is_live && request.start_position_sec && *request.start_position_sec > 0.5)
        e->start_position = request.start_position_sec;
    const uint64_t generation = ++e->load_counter;
    e->url = request.url;
    e->ended = false;
    e->error.reset();
    e->buffering = true;
    e->position = 0.0;
    e->tracks->replace({});

    send_title(*e, request.title);

    (void)engine_command(*e, json::array({"set_property", "http-header-fields", json::array()}));
    // The list was emptied just above, so the previous stream's headers do not go out with this
    // one. Setting real headers must succeed, since the stream may depend on them.
    if (!request.headers.empty()) {
        json fields = json::array();
        for (const auto& [name, value] : request.headers) fields.push_back(name + ": " + value);
        BRV_CHECK(engine_command(*e, json::array({"set_property", "http-header-fields", fields})));
    }

    if (e->start_position) {
        std::string s = start_text(*e->start_position);
        bool accepted = false;
        // Tries the shape without the index first, then the one with it. Only a refusal by mpv
        // leads to the next try; a failed request ends the load.
        for (bool with_index : {false, true}) {
            BRV_TRY(auto refused, send_loadfile(*e, build_loadfile_command(request.url, s, with_index)));
            if (!refused) {
                accepted = true;
                break;
            }
        }
        // With both shapes refused the file is loaded from its beginning. `start_position` stays
        // set, so `set_pending_resume_seek` below still gets it.
        if (!accepted) {
            BRV_TRY(auto refused, send_loadfile(*e, build_loadfile_command(request.url, std::nullopt, false)));
            if (refused) return fail(*refused);
        }
    } else {
        BRV_TRY(auto refused, send_loadfile(*e, build_loadfile_command(request.url, std::nullopt, false)));
        if (refused) return fail(*refused);
    }

    send_title(*e, request.title);

    // mpv keeps `pause` from one file to the next, so a load after a paused one would otherwise
    // stay paused.
    BRV_CHECK(engine_command(*e, json::array({"set_property", "pause", false})));
    e->paused = false;

    if (e->event_callback) {
        PlayerEventPayload loaded;
        loaded.event = "loaded";
        loaded.position = 0.0;
        loaded.buffering = true;
        loaded.paused = false;
        loaded.generation = generation;
        e->event_callback(loaded);
    }

    // The previous load's watchdog is stopped and joined before this load's starts.
    e->watchdog = std::jthread();
    // Set while neither load's watchdog is running: the old one has been joined and the new one
    // starts below.
    set_pending_resume_seek(e->start_position);
    e->start_position.reset();
    // From here on the poller's reports carry this load's generation: mpv has answered the
    // loadfile and the requests after it, so it no longer reads out the previous file; the
    // "loaded" above goes out first, so the page learns the generation before its reports.
    set_load_generation(generation);
    e->watchdog = start_playback_watchdog(e->ipc, generation);
    return {};
}

Status player_load(GuardedEngine& engine, GuardedSurface& surface, const LoadRequest& request) {
    // Both checks come before the surface is shown, so a refused request changes neither the
    // window nor the engine.
    BRV_CHECK(check_stream_url(request.url));
    BRV_CHECK(check_headers(request.headers));
    std::optional<WindowId> window = show_surface_for_load(surface);

    return dispatch::run_blocking([&engine, window, request] { return run_player_load(engine, window, request); },
                             "player_load");
}

}  // namespace brivanta::player
