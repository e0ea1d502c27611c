// The player's decisions as tables: command line, track list, payloads, resume seek, report
// kinds, subtitle files, surface geometry, refresh-rate choice, load checks and style reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

#include "player/commands.h"
#include "player/device_av.h"
#include "player/display_sync.h"
#include "player/engine.h"
#include "player/load.h"
#include "player/mpv/mpv_process.h"
#include "player/subtitles.h"
#include "player/surface.h"
#include "player/threads.h"
#include "support/test_support.h"

namespace brivanta::player {
namespace {

using testing::ScopedEnv;

// The external launch is checked by position, which works because both kinds share their first
// fifteen arguments, indexes 0 to 14, and differ only from index 15 on. Putting an argument into
// the shared part shifts every index used for the second launch.
TEST(MpvCommandLine, EmbeddedExternalAndAmplification) {
    // An amplification of 0 adds no --af argument at all, and the window id is written as a plain
    // decimal number.
    MpvLaunch embedded{"auto-safe", false, false, 0, "/run/x.sock", WindowId{4194313}};
    auto a = mpv_arguments(embedded);
    std::vector<std::string> expected = {
        "--idle=yes", "--keep-open=yes", "--osc=no", "--osd-level=1", "--hwdec=auto-safe", "--sub-ass=yes",
        "--embeddedfonts=yes", "--sub-ass-override=no", "--sub-font=Segoe UI", "--sub-bold=no",
        "--sub-visibility=yes", "--audio-channels=auto", "--video-sync=audio", "--title=Brivanta",
        "--input-ipc-server=/run/x.sock", "--wid=4194313", "--force-window=yes", "--input-cursor=no",
        "--load-scripts=no", "--ytdl=no"};
    EXPECT_EQ(a, expected);

    // A launch without a window id gets the tail for mpv's own window: a geometry and an autofit
    // limit in place of --wid. An amplification of 3 becomes the volume filter at the head of that
    // tail.
    MpvLaunch external{"no", true, true, 3, "/run/y.sock", std::nullopt};
    auto b = mpv_arguments(external);
    EXPECT_EQ(b[4], "--hwdec=no");
    EXPECT_EQ(b[11], "--audio-channels=stereo");
    EXPECT_EQ(b[12], "--video-sync=display-resample");
    // The whole tail is compared, so an argument added, dropped or moved after index 14 fails here
    // even though the earlier checks look at single places.
    EXPECT_EQ(std::vector<std::string>(b.begin() + 15, b.end()),
              (std::vector<std::string>{"--af=volume=volume=3", "--force-window=yes", "--geometry=960x540",
                                        "--autofit-larger=70%x70%", "--load-scripts=no", "--ytdl=no"}));
    for (const auto& arg : b) EXPECT_EQ(arg.find("--wid"), std::string::npos);
    // mpv's own window keeps its pointer input; only the embedded picture leaves it to the page.
    EXPECT_EQ(std::find(b.begin(), b.end(), "--input-cursor=no"), b.end());
}

// Three spellings turn the switch on: 1, true and TRUE. Nothing is trimmed and mixed case is not
// folded, so "True" and " 1" leave it off, as do an empty and an unset variable.
TEST(MpvCommandLine, ExternalWindowSwitchIsExact) {
    struct Case {
        const char* value;
        bool on;
    } cases[] = {{"1", true}, {"true", true}, {"TRUE", true}, {"True", false}, {"yes", false}, {" 1", false},
                 {"1 ", false}, {"0", false}, {"", false}, {nullptr, false}};
    for (const auto& c : cases) {
        ScopedEnv env("BRIVANTA_MPV_EXTERNAL_WINDOW", c.value);
        EXPECT_EQ(external_window_enabled(), c.on) << (c.value ? c.value : "(unset)");
    }
}

// PATH here begins with two empty entries, then two relative ones, then the absolute folder that
// holds the file. The shell convention reads an empty entry as the working folder, so it has to be
// skipped for the same reason as a relative one.
TEST(MpvCommandLine, PathSearchSkipsEmptyAndRelativeEntries) {
    testing::TempHome home;
    auto dir = home.root() / "bin";
    std::filesystem::create_directories(dir);
    // The script is never run. The search only needs a file of that name which the owner may
    // execute.
    std::ofstream(dir / "mpv") << "#!/bin/sh\n";
    std::filesystem::permissions(dir / "mpv", std::filesystem::perms::owner_all);
    // A relative "bin" would find the same file from the working folder; it must be skipped.
    auto cwd = std::filesystem::current_path();
    // Moving into the root is what makes the relative entry "bin" point at a real mpv; without it
    // the entry would fail to match for the wrong reason.
    std::filesystem::current_path(home.root());
    ScopedEnv path("PATH", ("::bin:relative:" + dir.string() + ":/usr/bin").c_str());
    auto candidates = mpv_candidate_paths();
    // This has to stop the test, because back() on an empty vector is undefined.
    ASSERT_FALSE(candidates.empty());
    // The entry for this folder must close the list even though /usr/bin comes after it in PATH.
    EXPECT_EQ(candidates.back(), dir / "mpv");
    for (const auto& c : candidates) EXPECT_TRUE(c.is_absolute()) << c;
    EXPECT_EQ(locate_mpv(), dir / "mpv");
    // The working folder belongs to the whole process, so it is put back for the tests that run
    // later.
    std::filesystem::current_path(cwd);
}

// The splitter takes chunks cut anywhere and passes on whole lines, while the log keeps lines for
// the short tail shown with an error. The first half tests the splitter alone, the second feeds
// its lines to the log.
TEST(OutputLog, LinesEndAtReturnOrNewlineAndAreCapped) {
    auto log = std::make_shared<OutputLog>();
    LineSplitter splitter;
    std::vector<std::string> lines;
    auto keep = [&](std::string_view l) { lines.emplace_back(l); };
    // A return ends a line just as a newline does, because a progress display rewrites its line
    // with returns. The pair \r\n must count as one ending, or an empty line would appear between
    // the second progress line and the error.
    splitter.feed("AV: 00:01\rAV: 00:02\r\nError one\n", keep);
    // The 5000 characters exceed the cap for one line. The text "last" has no ending yet, so it
    // stays in the splitter until finish hands it over.
    splitter.feed(std::string(5000, 'x') + "\nlast", keep);
    splitter.finish(keep);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "AV: 00:01");
    EXPECT_EQ(lines[1], "AV: 00:02");
    EXPECT_EQ(lines[2], "Error one");
    // The three extra bytes are the ellipsis in UTF-8.
    EXPECT_LE(lines[3].size(), OutputLog::kLineBytes + 3);  // cut, with "…"
    EXPECT_EQ(lines[4], "last");

    for (auto& l : lines) log->append_line(l);
    // Calling rfind with position 0 tests only for a prefix. Five lines went in, so the tail must
    // start at the second, "AV: 00:02".
    EXPECT_EQ(log->tail().rfind(" — AV: 00:01 | ", 0), std::string::npos);  // only the last four
    EXPECT_EQ(log->tail().rfind(" — AV: 00:02 | Error one | ", 0), 0u);
    // An empty log gives no leading dash either, so the tail can be appended to a message without
    // a check.
    EXPECT_EQ(OutputLog().tail(), "");
}

TEST(OutputLog, TailIsTheLastFourLinesAndTheLogStopsGrowing) {
    OutputLog log;
    for (int i = 1; i <= 5; ++i) log.append_line("line" + std::to_string(i));
    EXPECT_EQ(log.tail(), " — line2 | line3 | line4 | line5");
    OutputLog full;
    // A hundred lines of 99 characters make 9900 bytes, enough to fill the log. A line that
    // arrives after that is dropped, and the older ones are not pushed out to make room.
    for (int i = 0; i < 100; ++i) full.append_line(std::string(99, 'a' + i % 26));
    full.append_line("after the limit");
    EXPECT_EQ(full.tail().find("after the limit"), std::string::npos);
}

// Entries are judged one by one, so a bad one never spoils the rest. A track is dropped when its
// id is a fraction, a string or too large for a signed 64-bit number, when it has no type, or when
// it is video. Only id and type decide this; the other fields fall back.
TEST(Tracks, ParseSkipsVideoAndBadIdsAndKeepsOrder) {
    json list = json::parse(R"([
        {"id": 1, "type": "video", "selected": true},
        {"id": 1, "type": "audio", "lang": "eng", "codec": "aac", "selected": false},
        {"id": 3, "type": "sub", "title": "English", "selected": true, "forced": true},
        {"id": 1.5, "type": "audio"},
        {"id": 4},
        {"id": "5", "type": "sub"},
        {"id": 18446744073709551615, "type": "audio"},
        {"id": 6, "type": "audio", "lang": 7, "selected": "yes"},
        "not an object"
    ])");
    auto tracks = parse_track_array(list);
    // The indexing below relies on this count, so a wrong one stops the test here.
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0], (MpvTrack{1, "audio", std::nullopt, "eng", "aac", false, false}));
    // The type "sub" is renamed to "subtitle" in the parsed track.
    EXPECT_EQ(tracks[1], (MpvTrack{3, "subtitle", "English", std::nullopt, std::nullopt, true, true}));
    // A numeric lang and a textual selected have the wrong type. They read as absent and false,
    // and the track itself stays.
    EXPECT_EQ(tracks[2], (MpvTrack{6, "audio", std::nullopt, std::nullopt, std::nullopt, false, false}));
    // The signature holds type, id and selection only, so a changed title or language does not
    // alter it, while picking another track does.
    EXPECT_EQ(track_signature({tracks[0], tracks[1]}), "audio:1:false|subtitle:3:true");
    EXPECT_EQ(track_signature({}), "");
}

// The page receives every key each time, with null for what is unknown, so a reader need not tell
// a missing key from an empty value.
TEST(Payload, AllKeysInOrderAndTracksInFieldOrder) {
    PlayerEventPayload p;
    p.event = "position";
    p.position = 12.5;
    // JSON has no infinity. The payload must turn it into a real null itself, since the json type
    // would otherwise keep a floating-point number here and is_null would be false.
    p.duration = std::numeric_limits<double>::infinity();
    p.buffering = false;
    p.paused = true;
    p.tracks = std::vector<MpvTrack>{{2, "audio", "French", "fra", std::nullopt, true, false}};
    // The ordered type keeps keys as inserted; the plain json type would sort them and hide a
    // change of order.
    ordered_json j = payload_json(p);
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"event", "position", "duration", "buffering", "paused", "error",
                                              "code", "httpStatus", "suggestOtherSource", "tracks",
                                              "generation"}));
    EXPECT_TRUE(j["duration"].is_null());
    EXPECT_TRUE(j["generation"].is_null());
    // The object j was built before this assignment and keeps its null, so the payload is
    // converted again to see the 7.
    p.generation = 7;
    EXPECT_EQ(payload_json(p)["generation"], 7);
    EXPECT_TRUE(j["httpStatus"].is_null());
    // Comparing the dumped text pins both the order of the fields and the null for the missing
    // codec.
    EXPECT_EQ(j["tracks"][0].dump(),
              R"({"id":2,"type":"audio","title":"French","lang":"fra","codec":null,"selected":true,"forced":false})");
    // With no track list the value is null and not an empty array, which would say that the file
    // has no tracks.
    EXPECT_TRUE(payload_json(load_failed_payload())["tracks"].is_null());
    EXPECT_EQ(payload_json(load_failed_payload())["suggestOtherSource"], true);
}

// A step can clear the target, seek, or do neither; no case here does both. Clearing depends on
// how far playback has come, seeking on the duration. A target of 3599.2 in 3600 seconds is pulled
// back to 3599, one second before the end. In the last case 1.5 is below 35 percent of 5, which is
// 1.75, so that share alone does not explain the clearing.
TEST(Poller, ResumeSeekDecisions) {
    struct Case {
        double target;
        std::optional<double> duration;
        double position;
        bool clear;
        std::optional<double> seek;
    } cases[] = {
        {600, 3600, 0, false, 600},
        {600, 3600, 598, true, std::nullopt},
        {100, 3600, 40, true, std::nullopt},        // 40 >= 0.35 * 100
        {3599.2, 3600, 0, false, 3599},
        {3599.8, 3600, 0, false, std::nullopt},     // within the last half second: never sought
        {600, std::nullopt, 0, false, std::nullopt},  // no duration yet
        {600, 1.0, 0, false, std::nullopt},
        {5, 3600, 1.5, true, std::nullopt},
    };
    for (const auto& c : cases) {
        auto step = resume_step(c.target, c.duration, c.position);
        EXPECT_EQ(step.clear, c.clear) << c.target << " at " << c.position;
        EXPECT_EQ(step.seek_to, c.seek) << c.target << " at " << c.position;
    }
}

// Several changes can be true at once but one kind is reported, and these cases fix the order:
// buffering beats position, and position beats tracks. Ongoing buffering counts even when it has
// not just changed.
TEST(Poller, ReportKinds) {
    // ended, buffering, moved, buffering changed, tracks changed -> kind
    EXPECT_EQ(report_kind(false, false, false, false, false), std::nullopt);
    EXPECT_EQ(report_kind(true, false, false, false, false), "ended");
    EXPECT_EQ(report_kind(false, false, false, false, true), "tracks");
    EXPECT_EQ(report_kind(false, false, true, false, true), "position");
    EXPECT_EQ(report_kind(false, true, false, true, true), "buffering");
    EXPECT_EQ(report_kind(false, true, true, false, false), "buffering");
    EXPECT_EQ(report_kind(false, false, true, false, false), "position");
}

// The URL is asked first, then the content type, then the body, and srt is the answer when none of
// them tells. The third case shows the order: a .srt path wins although type and body both say
// vtt. The query is cut off and case ignored, so "a.SSA?x=1.srt" gives ass. White space before the
// marker in the body is skipped.
TEST(Subtitles, ExtensionFromUrlContentTypeOrBody) {
    struct Case {
        const char* url;
        const char* type;
        const char* body;
        const char* ext;
    } cases[] = {
        {"https://x/a.SSA?x=1.srt", "", "", "ass"},
        {"https://x/a.webvtt", "", "", "vtt"},
        {"https://x/a.srt", "text/vtt", "WEBVTT", "srt"},
        {"https://x/download", "text/vtt", "", "vtt"},
        {"https://x/download", "text/x-ssa", "", "ass"},
        {"https://x/download", "", "\n[Script Info]\nTitle: x", "ass"},
        {"https://x/download", "", "  WEBVTT\n", "vtt"},
        {"https://x/download", "", "1\n00:00:01,000 --> 00:00:02,000\nHi\n", "srt"},
        {"https://x/download", "", "x", "srt"},
    };
    for (const auto& c : cases) EXPECT_EQ(subtitle_file_extension(c.url, c.type, c.body), c.ext) << c.url;
}

// A file name is 36 characters of fresh id, then a dash and the language if there is one, then the
// extension. With pt-BR and srt the second part is "-pt-BR.srt", ten characters.
TEST(Subtitles, NamesTitlesAndUrlChecks) {
    auto name = subtitle_file_name(std::string("pt-BR"), "srt");
    EXPECT_EQ(name.size(), 36u + 10u);
    EXPECT_EQ(name.substr(36), "-pt-BR.srt");
    // Dots and slashes become underscores, so a language value cannot add a folder to the path.
    EXPECT_EQ(subtitle_file_name(std::string("../x"), "srt").substr(36), "-___x.srt");
    // One character gives one underscore, even though this one takes two bytes.
    EXPECT_EQ(subtitle_file_name(std::string("é"), "vtt").substr(36), "-_.vtt");
    // Without a language the dash goes too: 36 characters plus ".ass" make 40.
    EXPECT_EQ(subtitle_file_name(std::nullopt, "ass").size(), 40u);
    EXPECT_NE(subtitle_file_name(std::nullopt, "ass"), subtitle_file_name(std::nullopt, "ass"));

    EXPECT_EQ(subtitle_track_title(std::nullopt, std::nullopt), "External");
    // An empty title counts as none and falls through to the language.
    EXPECT_EQ(subtitle_track_title(std::string(""), std::string("en")), "en");
    EXPECT_EQ(subtitle_track_title(std::string("Forced"), std::string("en")), "Forced");

    struct Case {
        const char* url;
        const char* error;
    } cases[] = {
        {"   ", "Subtitle URL required"},
        {" https://x/a.srt", "Subtitle URL must be http(s)"},
        {"HTTPS://x/a.srt", "Subtitle URL must be http(s)"},
        {"ftp://x/a.srt", "Subtitle URL must be http(s)"},
        {"https://x/a.srt?via=localhost", "Local streaming-server subtitle URLs are not supported on Linux"},
        {"http://127.0.0.1:11470/a.srt", "Local streaming-server subtitle URLs are not supported on Linux"},
        {"https://LOCALHOST/a.srt", nullptr},
        {"http://x/a.srt", nullptr},
    };
    for (const auto& c : cases) {
        auto r = check_subtitle_url(c.url);
        // The error is read only when the check failed. A URL accepted by mistake compares as an
        // empty text, so the case is reported with its URL.
        if (c.error) EXPECT_EQ(r.ok() ? "" : r.error(), c.error) << c.url;
        else EXPECT_TRUE(r.ok()) << c.url;
    }
}

// Page coordinates become device pixels by scaling and rounding: 10.4 times 1.5 is 15.6 and gives
// 16. Halves go away from zero, in both directions.
TEST(Surface, DevicePixelsAndClipping) {
    EXPECT_EQ(to_device_pixels(10.4, 1.5), 16);
    EXPECT_EQ(to_device_pixels(20, 1.5), 30);
    EXPECT_EQ(to_device_pixels(640, 1.5), 960);
    EXPECT_EQ(to_device_pixels(0.5, 1.0), 1);
    EXPECT_EQ(to_device_pixels(-0.5, 1.0), -1);
    // Converting a double outside the range of int32_t is undefined in C++, so large values are
    // held at the limits and NaN becomes 0 before any cast.
    EXPECT_EQ(to_device_pixels(1e300, 1.0), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(to_device_pixels(-1e300, 1.0), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(to_device_pixels(std::nan(""), 1.0), 0);

    // The arguments are left, top, width and height, then the width and height of the window that
    // clips them.
    auto inside = clip_surface_rect(16, 30, 960, 540, 1280, 800);
    EXPECT_EQ(std::tie(inside.left, inside.top, inside.width, inside.height), std::make_tuple(16, 30, 960, 540));
    EXPECT_TRUE(inside.large_enough());
    auto past = clip_surface_rect(1000, 700, 600, 400, 1280, 800);
    // From 1000 to the edge at 1280 leaves 280, and from 700 to 800 leaves 100.
    EXPECT_EQ(std::tie(past.width, past.height), std::make_tuple(280, 100));
    auto outside = clip_surface_rect(2000, 10, 100, 100, 1280, 800);
    // The visible width keeps its sign, here 1280 minus 2000, while the width to use never drops
    // to zero or below. The size check must therefore look at the visible part and not at the
    // usable width of 2.
    EXPECT_LT(outside.visible_width, 0);
    EXPECT_FALSE(outside.large_enough());
    EXPECT_EQ(outside.width, 2);
    // The limit is 48 pixels and is inclusive; one side below it is enough to fail.
    EXPECT_FALSE(clip_surface_rect(0, 0, 47, 100, 1280, 800).large_enough());
    EXPECT_TRUE(clip_surface_rect(0, 0, 48, 48, 1280, 800).large_enough());
    // Left plus width would overflow 32 bits here and could wrap into a rectangle that looks
    // visible.
    auto huge = clip_surface_rect(std::numeric_limits<int32_t>::max(), 0, std::numeric_limits<int32_t>::max(), 10, 100, 100);
    EXPECT_FALSE(huge.large_enough());
}

// The defaults describe the current mode of the tests below, so a case names only what differs.
// The rate comes second here but fourth in the struct.
platform::DisplayMode mode(uint64_t id, int32_t hz, int32_t w = 1920, int32_t h = 1080, int32_t depth = 24,
                           bool interlaced = false) {
    return {id, w, h, hz, depth, interlaced};
}

// Choosing takes two steps: unsuitable modes are filtered out, then the best of the rest is
// picked. At 23.976 frames, 48 Hz is 2.002 times the rate and 72 Hz 3.003 times, while 60 Hz is
// 2.5 times and fits badly. The order of the list decides a tie, so the filter must preserve it.
TEST(RefreshRate, ChoosesTheClosestMultipleAtTheCurrentResolution) {
    const auto current = mode(1, 60);
    struct Case {
        const char* name;
        double fps;
        std::vector<platform::DisplayMode> modes;
        std::optional<uint64_t> chosen;
    } cases[] = {
        {"48 and 72 tie: the first wins; 24 loses", 23.976, {mode(2, 24), mode(3, 48), mode(4, 60), mode(5, 72)}, 3},
        {"72 listed first", 23.976, {mode(5, 72), mode(3, 48)}, 5},
        {"only 24 and 60", 23.976, {mode(2, 24), mode(4, 60)}, 2},
        {"other resolution, depth, interlaced, 100 Hz and more are never chosen", 23.976,
         {mode(6, 48, 1280, 720), mode(7, 48, 1920, 1080, 30), mode(8, 48, 1920, 1080, 24, true), mode(9, 120)},
         std::nullopt},
        {"25 fps: 50 is chosen over 25", 25, {mode(2, 25), mode(3, 50)}, 3},
    };
    for (const auto& c : cases) {
        auto kept = keep_candidate_modes(current, c.modes);
        auto winner = choose_display_mode(current, kept, c.fps);
        std::optional<uint64_t> id;
        // The winner is an index into the filtered list, not into the full one. Using it on
        // c.modes would name the wrong mode as soon as one had been dropped.
        if (winner) id = kept[*winner].id;
        EXPECT_EQ(id, c.chosen) << c.name;
    }
}

// The arguments are the display rate, the frame rate and a number that at 0 refuses the very pair
// accepted at 1. A display already near a whole multiple is left alone: 120 is 0.12 from five
// times 23.976, and 144 is 0.144 from six times.
TEST(RefreshRate, WhenASwitchIsWanted) {
    EXPECT_TRUE(switch_wanted(60, 23.976, 1));
    EXPECT_FALSE(switch_wanted(50, 25, 1));      // already a multiple
    EXPECT_FALSE(switch_wanted(60, 29.97, 1));   // 60 / 29.97 rounds to 2, 0.06 away
    EXPECT_FALSE(switch_wanted(120, 23.976, 1));
    EXPECT_FALSE(switch_wanted(144, 23.976, 1));
    // Frame rates of 9.9 and 120.5 lead to no switch.
    EXPECT_FALSE(switch_wanted(60, 9.9, 1));
    EXPECT_FALSE(switch_wanted(60, 120.5, 1));
    EXPECT_FALSE(switch_wanted(60, 23.976, 0));
}

// The scheme decides whether mpv gets the URL, in any letter case. Names such as lavfi, edl and av
// have meaning for mpv itself, and a plain path would open a local file, so they are refused along
// with the rest.
TEST(Load, OnlyNetworkStreamsAndCleanHeaders) {
    for (const char* url : {"http://cdn/a.m3u8", "HTTPS://cdn/a.mp4", "rtmp://live/x", "ftp://host/a.mkv", "ftps://h/a"})
        EXPECT_TRUE(check_stream_url(url).ok()) << url;
    // Nothing is trimmed or repaired: a leading space, a single slash after the scheme, or a line
    // break inside an http URL each fail.
    for (const char* url : {"/etc/passwd", "file:///etc/passwd", " http://cdn/a.mp4", "av://v4l2:/dev/video0",
                            "lavfi://testsrc", "memory://x", "edl://a", "dvd://", "ytdl://x", "https:/x",
                            "http://cdn/a\r\nX-Evil: 1"}) {
        auto r = check_stream_url(url);
        EXPECT_FALSE(r.ok()) << url;
    }
    EXPECT_EQ(check_stream_url("/tmp/x.mkv").error(), "Only network streams can be played (http, https, ftp, ftps or rtmp URLs)");
    // A colon inside a value is allowed; only the three control characters are refused.
    EXPECT_TRUE(check_headers({{"Referer", "https://a/"}, {"User-Agent", "UA: 1"}}).ok());
    // The NUL case gives its length of 3 because a string built from the bare literal would end at
    // the NUL and contain nothing to refuse. The table puts the bad character in a name as well as
    // in values.
    for (auto header : std::vector<std::pair<std::string, std::string>>{
             {"X-A", "v\r\nInjected: 1"}, {"X\nB", "v"}, {"X-C", std::string("a\0b", 3)}})
        EXPECT_EQ(check_headers({header}).error(), "Header names and values must not contain CR, LF or NUL");
}

// The options object appears only when there is a start time. The last argument selects the form
// with -1 before the options, because mpv versions differ on whether an index stands in that
// place. Without options both would be the same, so nothing is inserted.
TEST(Load, LoadfileForms) {
    EXPECT_EQ(build_loadfile_command("http://a", std::nullopt, false).dump(), R"({"command":["loadfile","http://a","replace"]})");
    EXPECT_EQ(build_loadfile_command("http://a", "754.250", false).dump(),
              R"({"command":["loadfile","http://a","replace",{"start":"754.250"}]})");
    EXPECT_EQ(build_loadfile_command("http://a", "754.250", true).dump(),
              R"({"command":["loadfile","http://a","replace",-1,{"start":"754.250"}]})");
    // Three decimals are always written, so 754.25 matches the text used in the commands above.
    EXPECT_EQ(start_text(754.25), "754.250");
}

// Anything that is not an object gives the defaults, and each wrong value falls back on its own.
// Types are taken strictly: 2.5 is not rounded, "3" is not parsed and "true" is not a boolean.
TEST(DeviceSettings, ReadWithDefaults) {
    EXPECT_EQ(device_av_from_value(json(nullptr)), DeviceAv{});
    EXPECT_EQ(device_av_from_value(json::array()), DeviceAv{});
    auto v = device_av_from_value(json{{"hwdec", "off"}, {"downmixStereo", true}, {"amplificationDb", 7}, {"matchFrameRate", true}});
    // Only the exact text "off" asks for software decoding. The amplification of 7 is held at the
    // upper limit of 5, and -2 further down at 0.
    EXPECT_EQ(v, (DeviceAv{true, true, 5, true}));
    EXPECT_FALSE(device_av_from_value(json{{"hwdec", "OFF"}}).software_decoding);
    EXPECT_FALSE(device_av_from_value(json{{"hwdec", "no"}}).software_decoding);
    EXPECT_EQ(device_av_from_value(json{{"amplificationDb", -2}}).amplification, 0);
    EXPECT_EQ(device_av_from_value(json{{"amplificationDb", 2.5}}).amplification, 0);
    EXPECT_EQ(device_av_from_value(json{{"amplificationDb", "3"}}).amplification, 0);
    EXPECT_FALSE(device_av_from_value(json{{"downmixStereo", "true"}}).downmix_stereo);
}

TEST(SubtitleStyle, PropertiesFromTheStoredStyle) {
    auto values = [](const SubtitleStyleArgs& s) {
        std::vector<std::string> out;
        // Strings are taken without dump, which would put quotes around them.
        for (auto& [name, value] : subtitle_style_properties(s)) out.push_back(name + "=" + (value.is_string() ? value.get<std::string>() : value.dump()));
        return out;
    };
    // This full list fixes the places used below: index 2 is the size, 5 the bold flag and 7 the
    // position.
    EXPECT_EQ(values({}), (std::vector<std::string>{"sub-ass-override=no", "sub-font=Segoe UI", "sub-font-size=55",
                                                    "sub-color=#FFFFFF", "sub-back-color=#00000000", "sub-bold=no",
                                                    "sub-italic=no", "sub-pos=100"}));
    SubtitleStyleArgs small;
    small.size = 8;
    small.vertical_offset = -80;
    small.font = "";
    // An empty font name counts as not set.
    EXPECT_EQ(values(small)[1], "sub-font=Segoe UI");
    EXPECT_EQ(values(small)[2], "sub-font-size=12");
    // The position is 100 minus the offset, held at 150: -80 would give 180. An offset of 30 gives
    // 70 further down. Sizes are kept between 12 and 96.
    EXPECT_EQ(values(small)[7], "sub-pos=150");
    SubtitleStyleArgs big;
    big.size = 200;
    big.vertical_offset = 30;
    big.bold = true;
    EXPECT_EQ(values(big)[2], "sub-font-size=96");
    EXPECT_EQ(values(big)[5], "sub-bold=yes");
    EXPECT_EQ(values(big)[7], "sub-pos=70");
    SubtitleStyleArgs extreme;
    // Subtracting the smallest 64-bit value from 100 overflows, so the offset has to be limited
    // before the subtraction and not after it.
    extreme.vertical_offset = std::numeric_limits<int64_t>::min();
    EXPECT_EQ(values(extreme)[7], "sub-pos=150");
}

// A style arrives either as an object or as an array of seven values in field order. A null in the
// array leaves its field at the default, which is why only five fields are set in the expected
// value.
TEST(SubtitleStyle, ReadFromObjectOrSevenValues) {
    auto array = read_subtitle_style(json::parse(R"(["Noto Sans", 40, null, true, "#FFFF00", null, 10])"));
    // The result may be dereferenced only after success, so a failure stops here and prints its
    // text.
    ASSERT_TRUE(array.ok()) << array.error();
    SubtitleStyleArgs want;
    want.font = "Noto Sans";
    want.size = 40;
    want.italic = true;
    want.color = "#FFFF00";
    want.vertical_offset = 10;
    EXPECT_EQ(*array, want);
    EXPECT_EQ(*read_subtitle_style(json::object()), SubtitleStyleArgs{});
    // A fractional size is refused and not rounded, in the array and in the object alike.
    EXPECT_FALSE(read_subtitle_style(json::parse(R"(["Noto Sans", 40.5, null, true, "#FFFF00", null, 10])")).ok());
    EXPECT_FALSE(read_subtitle_style(json{{"size", 12.5}}).ok());
    EXPECT_EQ(read_subtitle_style(json::parse("[1,2]")).error(),
              "invalid length 2, expected struct SubtitleStyleArgs with 7 elements");
    EXPECT_FALSE(read_subtitle_style(json("x")).ok());
}

// The delay is rounded to one decimal, halves away from zero, and held between -5 and 5.
TEST(Commands, AudioDelayAndRouteTexts) {
    EXPECT_DOUBLE_EQ(audio_delay_value(0.26), 0.3);
    EXPECT_DOUBLE_EQ(audio_delay_value(-0.25), -0.3);
    EXPECT_DOUBLE_EQ(audio_delay_value(7), 5);
    EXPECT_DOUBLE_EQ(audio_delay_value(-9), -5);
    EXPECT_EQ(audio_route_text("   "), "");
    EXPECT_EQ(audio_route_text("  pulse/alsa_output.pci  "), "pulse/alsa_output.pci");
    std::string long_text;
    for (int i = 0; i < 100; ++i) long_text += "é";
    // The limit counts characters, not bytes. The input has 200 bytes, and a cut by bytes could
    // split a character and leave invalid UTF-8.
    EXPECT_EQ(audio_route_text(long_text).size(), 160u);  // 80 characters of two bytes
}

// Size and position are independent and each is written only when given. The width of 100 is
// raised to 320 and the height of 5000 lowered to 2160.
TEST(Engine, WindowGeometryTexts) {
    WindowPlacement w;
    w.width = 100;
    w.height = 5000;
    EXPECT_EQ(window_geometry(w), "320x2160");
    w.x = 5;
    w.y = 6;
    EXPECT_EQ(window_geometry(w), "320x2160+5+6");
    WindowPlacement position;
    position.x = -10;
    position.y = 20;
    // The plus stays in front of a negative number, because in an X geometry text a bare minus
    // would measure from the opposite edge.
    EXPECT_EQ(window_geometry(position), "+-10+20");
    // With nothing set there is no text at all, so the caller can tell this from a real geometry.
    EXPECT_EQ(window_geometry(WindowPlacement{}), std::nullopt);
}

}  // namespace
}  // namespace brivanta::player
