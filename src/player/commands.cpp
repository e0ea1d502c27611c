/*
 * Carries out the player commands. A handler reads its arguments from the CommandCall, fetches the
 * shared engine or surface it needs, and either works under the engine lock or passes the guarded
 * objects on to the other player modules. add_player_commands ties names, argument lists and
 * handlers together. Rows in Lane mode share command_lane(), while Task rows run beside it, which
 * is why loading flushes the lane first. The two public text and number helpers and the style
 * reader at the end hold the conversions that need no engine.
 */
#include "player/commands.h"
#include "store/prefs.h"

#include <algorithm>
#include <cmath>

#include "player/display_sync.h"
#include "player/engine.h"
#include "player/mpv/ipc.h"
#include "player/lane.h"
#include "player/mpv/mpv_process.h"
#include "player/load.h"
#include "player/subtitles.h"
#include "player/surface.h"
#include "player/threads.h"

namespace brivanta::player {

using dispatch::CommandCall;
using dispatch::Mode;

namespace {

const ordered_json kNull = ordered_json(nullptr);

Result<std::shared_ptr<GuardedEngine>> engine_of(const CommandCall& call) {
    return dispatch::managed_state<GuardedEngine>(call, "player");
}
Result<std::shared_ptr<GuardedSurface>> surface_of(const CommandCall& call) {
    return dispatch::managed_state<GuardedSurface>(call, "surface");
}

// Fails for a call that carries no window label. player_surface_set_bounds and player_window_open
// ask this before anything else.
Status calling_window(const CommandCall& call) {
    if (call.window_label.empty()) return fail("current webview is not a WebviewWindow");
    return {};
}

// Runs `work` with the engine locked (the commands run on the player's lane).
template <typename F>
Result<ordered_json> with_engine(std::shared_ptr<GuardedEngine> engine, F work) {
    // The lock is held until `work` returns, including the time its mpv requests take. Handlers
    // whose helper takes the GuardedEngine itself, such as player_configure_window, call that
    // helper without going through here. `engine` is a by-value shared_ptr, which keeps the object
    // alive for the whole call.
    auto e = engine->lock();
    return work(*e);
}

// One request whose success sets nothing but answers null.
Result<ordered_json> request_null(MpvPlayerEngine& e, json command) {
    BRV_CHECK(engine_command(e, std::move(command)));
    return kNull;
}

Result<ordered_json> player_play(const CommandCall& call) {
    BRV_TRY(auto engine, engine_of(call));
    return with_engine(engine, [](MpvPlayerEngine& e) -> Result<ordered_json> {
        BRV_CHECK(ensure_mpv_running(e));
        BRV_CHECK(engine_command(e, json::array({"set_property", "pause", false})));
        // Reached only when mpv has taken the request: a failure returns earlier and leaves the
        // remembered state as it was. player_pause, player_seek and player_set_volume keep the
        // same order.
        e.paused = false;
        return kNull;
    });
}

Result<ordered_json> player_pause(const CommandCall& call) {
    BRV_TRY(auto engine, engine_of(call));
    return with_engine(engine, [](MpvPlayerEngine& e) -> Result<ordered_json> {
        BRV_CHECK(engine_command(e, json::array({"set_property", "pause", true})));
        e.paused = true;
        return kNull;
    });
}

Result<ordered_json> player_seek(const CommandCall& call) {
    BRV_TRY(auto engine, engine_of(call));
    double seconds = call.args.number("seconds");
    return with_engine(engine, [seconds](MpvPlayerEngine& e) -> Result<ordered_json> {
        // A seek in a live stream is refused through the event callback, yet the command itself
        // succeeds with null. The caller therefore learns of the refusal from the "error" event
        // and not from the answer. The event carries the current load generation, which ties it to
        // the load it belongs to.
        if (e.live) {
            PlayerEventPayload denied;
            denied.event = "error";
            denied.error = "Seek is not available for live streams";
            denied.code = "SEEK_DENIED";
            denied.suggest_other_source = false;
            denied.generation = load_generation();
            if (e.event_callback) e.event_callback(denied);
            return kNull;
        }
        BRV_CHECK(engine_command(e, json::array({"seek", seconds, "absolute"})));
        // "absolute" makes `seconds` a place counted from the start, so it can be stored as it is.
        // player_get_state falls back on this value when mpv does not answer its time-pos query.
        e.position = seconds;
        return kNull;
    });
}

Result<ordered_json> player_set_volume(const CommandCall& call) {
    BRV_TRY(auto engine, engine_of(call));
    double volume = call.args.number("volume");
    // 130 becomes 100 and -5 becomes 0. The limited value is both sent and remembered, so the
    // state reports what mpv was given.
    double v = std::clamp(volume, 0.0, 100.0);
    return with_engine(engine, [v](MpvPlayerEngine& e) -> Result<ordered_json> {
        BRV_CHECK(engine_command(e, json::array({"set_property", "volume", v})));
        e.volume = v;
        return kNull;
    });
}

Result<ordered_json> player_set_audio_delay(const CommandCall& call) {
    BRV_TRY(auto engine, engine_of(call));
    double seconds = call.args.number("seconds");
    double d = audio_delay_value(seconds);
    return with_engine(engine, [d](MpvPlayerEngine& e) {
        return request_null(e, json::array({"set_property", "audio-delay", d}));
    });
}

Result<ordered_json> player_set_audio_track(const CommandCall& call) {
    BRV_TRY(auto engine, engine_of(call));
    int64_t id = call.args.integer("id");
    return with_engine(engine, [id](MpvPlayerEngine& e) {
        return request_null(e, json::array({"set_property", "aid", id}));
    });
}

Result<ordered_json> player_set_subtitle_track(const CommandCall& call) {
    BRV_TRY(auto engine, engine_of(call));
    auto id = call.args.opt_integer("id");
    // Without an id subtitles are switched off: mpv's "sid" property takes the word "no" for that
    // and a track number otherwise.
    json value = id ? json(*id) : json("no");
    return with_engine(engine, [value](MpvPlayerEngine& e) {
        return request_null(e, json::array({"set_property", "sid", value}));
    });
}

Result<ordered_json> player_stop(const CommandCall& call) {
    BRV_TRY(auto engine, engine_of(call));
    return with_engine(engine, [](MpvPlayerEngine& e) -> Result<ordered_json> {
        // Both requests are best effort, and their results are dropped on purpose: a failure must
        // not keep the reset below from happening. Without an IPC path there is nothing to ask and
        // only the reset runs.
        if (e.ipc_path) {
            (void)engine_command(e, json::array({"stop"}));
            (void)engine_command(e, json::array({"set_property", "pause", true}));
        }
        // A stopped load must not be reported as failing to start.
        e.watchdog.request_stop();
        // Matches the pause requested from mpv above, so that the remembered state agrees with it
        // until player_play clears both.
        e.paused = true;
        e.position = 0.0;
        e.url.reset();
        e.buffering = false;
        e.ended = false;
        e.error.reset();
        e.live = false;
        e.start_position.reset();
        // A resume seek still waiting from the stopped load must not be applied to a later one.
        set_pending_resume_seek(std::nullopt);
        e.tracks->replace({});
        return kNull;
    });
}

Result<ordered_json> player_audio_route(const CommandCall& call) {
    BRV_TRY(auto engine, engine_of(call));
    return with_engine(engine, [](MpvPlayerEngine& e) -> Result<ordered_json> {
        if (!e.ipc_path) return ordered_json("");
        // The first property that yields text wins. A failed request, a reply that is not a string
        // and a blank string all move on to the next name; when both give nothing, the answer is
        // an empty string and not an error.
        for (const char* name : {"audio-device", "current-ao"}) {
            auto r = engine_command(e, json::array({"get_property", name}));
            if (!r) continue;
            json d = reply_data(*r);
            if (!d.is_string()) continue;
            std::string text = audio_route_text(d.get<std::string>());
            if (!text.empty()) return ordered_json(text);
        }
        return ordered_json("");
    });
}

Result<ordered_json> player_get_state(const CommandCall& call) {
    BRV_TRY(auto engine, engine_of(call));
    return with_engine(engine, [](MpvPlayerEngine& e) -> Result<ordered_json> {
        // The remembered values are the starting point, and mpv's answers replace them one by one.
        // If only the "duration" query fails, for example, the answer has a fresh position beside
        // the remembered duration, and the command still succeeds.
        double position = e.position, duration = e.duration;
        bool paused = e.paused;
        if (e.ipc_path) {
            // Leaves `out` untouched when the request fails or the reply is not a number, as with
            // time-pos while no file is loaded.
            auto number = [&](const char* name, double& out) {
                auto r = engine_command(e, json::array({"get_property", name}));
                if (r && reply_data(*r).is_number()) out = reply_data(*r).get<double>();
            };
            number("time-pos", position);
            number("duration", duration);
            auto p = engine_command(e, json::array({"get_property", "pause"}));
            if (p && reply_data(*p).is_boolean()) paused = reply_data(*p).get<bool>();
        }
        // The fresh values go into the answer only; position, duration and paused on the engine
        // are not updated by a query. The other fields come straight from the engine.
        ordered_json j;
        j["url"] = e.url ? ordered_json(*e.url) : kNull;
        j["position"] = position;
        j["duration"] = duration;
        j["paused"] = paused;
        j["buffering"] = e.buffering;
        j["volume"] = e.volume;
        j["ended"] = e.ended;
        j["error"] = e.error ? ordered_json(*e.error) : kNull;
        j["engine"] = e.engine_name;
        return j;
    });
}

Result<ordered_json> player_get_tracks(const CommandCall& call) {
    BRV_TRY(auto engine, engine_of(call));
    // Answers from the track list kept with the engine, without a request to mpv; player_stop
    // empties that list.
    return with_engine(engine, [](MpvPlayerEngine& e) -> Result<ordered_json> { return tracks_json(e.tracks->copy()); });
}

Result<ordered_json> player_configure_window(const CommandCall& call) {
    BRV_TRY(auto engine, engine_of(call));
    WindowPlacement w;
    // An omitted argument stays an empty optional, so a caller can send a title alone without
    // naming a size or place. The position is signed, unlike the size, because a window may lie
    // left of or above the origin.
    w.title = call.args.opt_text("title");
    w.width = call.args.opt_uint32("width");
    w.height = call.args.opt_uint32("height");
    w.x = call.args.opt_int32("x");
    w.y = call.args.opt_int32("y");
    w.on_top = call.args.opt_boolean("onTop");
    BRV_CHECK(configure_mpv_window(*engine, w));
    return kNull;
}

Result<ordered_json> player_apply_device_av(const CommandCall& call) {
    BRV_TRY(auto engine, engine_of(call));
    // The optionals are passed on as they are, which lets apply_device_av tell an argument that
    // was not given from false or 0.
    auto hwdec = call.args.opt_text("hwdec");
    auto downmix = call.args.opt_boolean("downmixStereo");
    auto amplification = call.args.opt_integer("amplificationDb");
    auto match = call.args.opt_boolean("matchFrameRate");
    apply_device_av(*engine, hwdec, downmix, amplification, match);
    return kNull;
}

Result<ordered_json> player_apply_subtitle_style(const CommandCall& call) {
    BRV_TRY(auto engine, engine_of(call));
    // Taken as raw JSON because read_subtitle_style accepts two shapes. It is parsed before the
    // engine is locked, so a malformed style changes nothing, and the parser's reason is wrapped
    // into an error that names the argument.
    json raw = call.args.any("style");
    auto style = read_subtitle_style(raw);
    if (!style) return fail(call.args.invalid("style", style.error()));
    return with_engine(engine, [style = *style](MpvPlayerEngine& e) -> Result<ordered_json> {
        set_subtitle_style(e, style);
        return kNull;
    });
}

Result<ordered_json> player_sync_display(const CommandCall& call) {
    BRV_TRY(auto engine, engine_of(call));
    bool active = call.args.boolean("active");
    sync_display(*engine, active);
    return kNull;
}

Result<ordered_json> player_surface_set_bounds(const CommandCall& call) {
    BRV_CHECK(calling_window(call));
    BRV_TRY(auto engine, engine_of(call));
    BRV_TRY(auto surface, surface_of(call));
    double x = call.args.number("x");
    double y = call.args.number("y");
    double width = call.args.number("width");
    double height = call.args.number("height");
    auto visible = call.args.opt_boolean("visible");
    // In this mode there is no video surface to place, so the bounds are accepted and dropped; the
    // page need not know which mode is in use.
    if (external_window_mode()) return kNull;
    // The lookup can itself bring about external window mode, hence the second test after a
    // failure. Only when the mode is still off does the failure reach the caller, through the
    // BRV_TRY that unpacks `found`.
    auto found = find_host_window();
    if (!found && external_window_mode()) return kNull;  // a display without X11, found out just now
    BRV_TRY(HostWindow host, std::move(found));
    BRV_CHECK(ensure_video_surface(host, *engine, *surface, x, y, width, height, visible));
    return kNull;
}

Result<ordered_json> player_surface_hide(const CommandCall& call) {
    BRV_TRY(auto surface, surface_of(call));
    hide_video_surface(*surface);
    return kNull;
}

Result<ordered_json> player_surface_raise(const CommandCall& call) {
    BRV_TRY(auto surface, surface_of(call));
    raise_video_surface(*surface);
    return kNull;
}

Result<ordered_json> player_surface_detach(const CommandCall& call) {
    BRV_TRY(auto engine, engine_of(call));
    BRV_TRY(auto surface, surface_of(call));
    detach_video_surface(*engine, *surface);
    return kNull;
}

Result<ordered_json> player_surface_status(const CommandCall& call) {
    BRV_TRY(auto engine, engine_of(call));
    BRV_TRY(auto surface, surface_of(call));
    return surface_status(*engine, *surface);
}

Result<ordered_json> player_load_command(const CommandCall& call) {
    BRV_TRY(auto engine, engine_of(call));
    BRV_TRY(auto surface, surface_of(call));
    LoadRequest request;
    request.url = call.args.text("url");
    auto headers = call.args.opt_text_map("headers");
    if (headers)
        for (auto& [name, value] : *headers) request.headers.emplace_back(name, value);
    auto live = call.args.opt_boolean("isLive");
    // A call without isLive counts as an ordinary, seekable stream. The start position and title
    // stay optional, so 0 and "not given" remain distinct.
    request.is_live = live.value_or(false);
    request.start_position_sec = call.args.opt_number("startPositionSec");
    request.title = call.args.opt_text("title");
    // The load runs as a task, beside the lane; the surface bounds the page sent before it
    // create the window the load shows and mpv draws into, so they run first.
    command_lane().flush();
    // Gets the guarded objects and not a locked engine, so this handler holds no engine lock,
    // either here or during the flush above, where queued commands need that lock themselves.
    BRV_CHECK(player_load(*engine, *surface, request));
    return kNull;
}

Result<ordered_json> player_add_external_subtitle(const CommandCall& call) {
    BRV_TRY(auto engine, engine_of(call));
    std::string url = call.args.text("url");
    auto title = call.args.opt_text("title");
    auto lang = call.args.opt_text("lang");
    BRV_CHECK(add_external_subtitle(*engine, url, title, lang));
    return kNull;
}

Result<ordered_json> player_window_open(const CommandCall& call) {
    BRV_CHECK(calling_window(call));
    auto search = call.args.opt_text("search");
    (void)search;
    return kNull;
}

}  // namespace

double audio_delay_value(double seconds) { return std::clamp(std::round(seconds * 10.0) / 10.0, -5.0, 5.0); }

// Strips white space from both ends and shortens the rest for display. Text made of white space
// alone gives "", which player_audio_route takes as a sign to try its next property.
std::string audio_route_text(const std::string& text) {
    size_t b = text.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string::npos) return "";
    // Cannot be npos, since the search above found a character to keep; for a single one `e`
    // equals `b` and the length is 1.
    size_t e = text.find_last_not_of(" \t\r\n\f\v");
    std::string trimmed = text.substr(b, e - b + 1);
    // The first 80 characters (not bytes).
    size_t chars = 0, i = 0;
    // Each round steps over one leading byte and then over its UTF-8 continuation bytes, which
    // have the form 10xxxxxx, so the cut never splits a character. For "é" (C3 A9) `i` goes from 0
    // to 2 while `chars` goes to 1; 80 of them keep 160 bytes. Shorter text ends the loop at its
    // size and is returned whole.
    while (i < trimmed.size() && chars < 80) {
        ++i;
        while (i < trimmed.size() && (static_cast<unsigned char>(trimmed[i]) & 0xC0) == 0x80) ++i;
        ++chars;
    }
    return trimmed.substr(0, i);
}

// Takes the style as an object with named fields or as an array in a fixed order. In both forms a
// flag that is not given becomes false, while the other fields stay empty. The first field of a
// wrong type ends the reading with its reason, and any other kind of value, null included, is a
// type mismatch.
Result<SubtitleStyleArgs> read_subtitle_style(const json& v) {
    SubtitleStyleArgs s;
    if (v.is_object()) {
        dispatch::Fields f(v);
        BRV_TRY(s.font, f.opt_text("font"));
        BRV_TRY(s.size, f.opt_integer("size"));
        BRV_TRY(auto bold, f.opt_boolean("bold"));
        BRV_TRY(auto italic, f.opt_boolean("italic"));
        BRV_TRY(s.color, f.opt_text("color"));
        BRV_TRY(s.background, f.opt_text("background"));
        BRV_TRY(s.vertical_offset, f.opt_integer("verticalOffset"));
        s.bold = bold.value_or(false);
        s.italic = italic.value_or(false);
        return s;
    }
    if (v.is_array()) {
        // An array has no names to show which value is missing, so its length must fit exactly.
        // The check also guards the indexes 0 to 6 used below; a new field needs both changed.
        if (v.size() != 7)
            return fail("invalid length " + std::to_string(v.size()) +
                        ", expected struct SubtitleStyleArgs with 7 elements");
        // These three helpers let null stand for "not given"; anything else must convert to the
        // wanted type or the whole style is refused.
        auto text = [&](size_t i) -> Result<std::optional<std::string>> {
            if (v[i].is_null()) return std::optional<std::string>{};
            BRV_TRY(auto t, dispatch::as_text(v[i]));
            return std::optional<std::string>(t);
        };
        auto integer = [&](size_t i) -> Result<std::optional<int64_t>> {
            if (v[i].is_null()) return std::optional<int64_t>{};
            BRV_TRY(auto n, dispatch::as_i64(v[i]));
            return std::optional<int64_t>(n);
        };
        auto flag = [&](size_t i) -> Result<bool> {
            // Gives the same result as value_or(false) in the object form.
            if (v[i].is_null()) return false;
            return dispatch::as_bool(v[i]);
        };
        // The positions are part of the format, so reordering them changes what callers' arrays
        // mean. [null, 40, true, null, "#fff", null, -2] gives size 40, bold, not italic, colour
        // "#fff" and vertical offset -2, with font and background left empty.
        BRV_TRY(s.font, text(0));
        BRV_TRY(s.size, integer(1));
        BRV_TRY(s.bold, flag(2));
        BRV_TRY(s.italic, flag(3));
        BRV_TRY(s.color, text(4));
        BRV_TRY(s.background, text(5));
        BRV_TRY(s.vertical_offset, integer(6));
        return s;
    }
    return fail(dispatch::reason::type_mismatch(v, "struct SubtitleStyleArgs"));
}

// Appends one row per command. The argument names and kinds declared here are the ones the
// handlers read from call.args, so a renamed or retyped argument has to be changed in both places.
void add_player_commands(dispatch::CommandTable& t) {
    namespace arg = dispatch::arg;
    // The rows keep this pointer, so the lane must outlive the table. Sharing one lane is what
    // keeps, say, a pause and a following seek in the order they were sent. The Task rows pass no
    // lane.
    dispatch::SerialLane* lane = &command_lane();
    t.push_back({"player_add_external_subtitle", Mode::Task, {arg::text("url"), arg::opt_text("title"), arg::opt_text("lang")}, player_add_external_subtitle});
    // The range of amplificationDb is declared in this row; the handler passes the number on
    // without a check of its own.
    t.push_back({"player_apply_device_av", Mode::Lane, {arg::opt_text("hwdec"), arg::opt_boolean("downmixStereo"), arg::opt_integer("amplificationDb").within(0, store::kMaxAmplificationDb), arg::opt_boolean("matchFrameRate")}, player_apply_device_av, lane});
    t.push_back({"player_apply_subtitle_style", Mode::Lane, {arg::any("style")}, player_apply_subtitle_style, lane});
    t.push_back({"player_audio_route", Mode::Lane, {}, player_audio_route, lane});
    t.push_back({"player_configure_window", Mode::Lane, {arg::opt_text("title"), arg::opt_uint32("width"), arg::opt_uint32("height"), arg::opt_int32("x"), arg::opt_int32("y"), arg::opt_boolean("onTop")}, player_configure_window, lane});
    t.push_back({"player_get_state", Mode::Lane, {}, player_get_state, lane});
    t.push_back({"player_get_tracks", Mode::Lane, {}, player_get_tracks, lane});
    // Must stay off the lane: the handler flushes command_lane(), and as a lane command it would
    // be waiting for itself.
    t.push_back({"player_load", Mode::Task, {arg::text("url"), arg::opt_text_map("headers"), arg::opt_boolean("isLive"), arg::opt_number("startPositionSec"), arg::opt_text("title")}, player_load_command});
    t.push_back({"player_pause", Mode::Lane, {}, player_pause, lane});
    t.push_back({"player_play", Mode::Lane, {}, player_play, lane});
    t.push_back({"player_seek", Mode::Lane, {arg::number("seconds")}, player_seek, lane});
    t.push_back({"player_set_audio_delay", Mode::Lane, {arg::number("seconds")}, player_set_audio_delay, lane});
    t.push_back({"player_set_audio_track", Mode::Lane, {arg::integer("id")}, player_set_audio_track, lane});
    t.push_back({"player_set_subtitle_track", Mode::Lane, {arg::opt_integer("id")}, player_set_subtitle_track, lane});
    t.push_back({"player_set_volume", Mode::Lane, {arg::number("volume")}, player_set_volume, lane});
    t.push_back({"player_stop", Mode::Lane, {}, player_stop, lane});
    t.push_back({"player_surface_detach", Mode::Lane, {}, player_surface_detach, lane});
    t.push_back({"player_surface_hide", Mode::Lane, {}, player_surface_hide, lane});
    t.push_back({"player_surface_raise", Mode::Lane, {}, player_surface_raise, lane});
    t.push_back({"player_surface_set_bounds", Mode::Lane, {arg::number("x"), arg::number("y"), arg::number("width"), arg::number("height"), arg::opt_boolean("visible")}, player_surface_set_bounds, lane});
    t.push_back({"player_surface_status", Mode::Lane, {}, player_surface_status, lane});
    t.push_back({"player_sync_display", Mode::Lane, {arg::boolean("active")}, player_sync_display, lane});
    t.push_back({"player_window_open", Mode::Task, {arg::opt_text("search")}, player_window_open});
}

}  // namespace brivanta::player
