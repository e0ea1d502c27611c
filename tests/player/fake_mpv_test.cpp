// The engine against a fake mpv (a small Node script speaking the IPC): what real mpv cannot
// be made to do — exit at once, refuse the load forms, send events before its replies, fall
// silent, count the connections it accepts — plus the window-mode switch, the amplification
// filter, refresh-rate matching, the player's threads all ending at the stop, and a subtitle
// download the next load or a stop overtakes.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>

#include "app/exit.h"
#include "app/setup.h"
#include "dispatch/runtime.h"
#include "platform/folders.h"
#include "store/prefs.h"
#include "fakes/fake_display_modes.h"
#include "player/display_sync.h"
#include "player/engine.h"
#include "player/events_channel.h"
#include "player/lane.h"
#include "player/load.h"
#include "player/subtitles.h"
#include "player/threads.h"
#include "player_support.h"

namespace brivanta::player {
namespace {

using namespace testing;

class FakeMpvTest : public ::testing::Test {
protected:
    // PlayerEvents is reached through one shared instance, so events of an earlier test would
    // otherwise be found by the waits and counts of this one.
    void SetUp() override { PlayerEvents::get().clear(); }
    TempHome home;
    // The external window is the default for these tests, so mpv can start without a surface. A
    // test that needs the embedded mode sets its own ScopedEnv over this one, which is undone
    // before the fixture's.
    ScopedEnv external{"BRIVANTA_MPV_EXTERNAL_WINDOW", "1"};
};

bool has_command(const std::vector<json>& commands, const json& wanted) {
    return std::find(commands.begin(), commands.end(), wanted) != commands.end();
}

// The loadfile requests the fake received, in order.
std::vector<json> loadfile_commands(const MpvOnPath& fake) {
    std::vector<json> loads;
    for (const auto& c : fake.commands())
        if (c[0] == "loadfile") loads.push_back(c);
    return loads;
}

TEST_F(FakeMpvTest, EarlyExitReportsTheStatusAndTheLastFourOutputLines) {
    auto fake = MpvOnPath::fake("exit-early");
    MpvPlayerEngine engine;
    auto started = ensure_mpv_running(engine);
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), "mpv exited (exit code: 2) — line2 | line3 | line4 | line5");
    // A failed start must leave neither a child nor a socket path behind. The same engine is used
    // again just below, and the next call has to begin a fresh start instead of finding remains of
    // the dead process.
    EXPECT_FALSE(engine.child);
    EXPECT_FALSE(engine.ipc_path);

    auto quiet = MpvOnPath::fake("exit-early-quiet");
    auto again = ensure_mpv_running(engine);
    ASSERT_FALSE(again.ok());
    // When the process printed nothing, the dash and the joined lines are left out, so the text
    // ends after the status.
    EXPECT_EQ(again.error(), "mpv exited (exit code: 2)");
}

TEST_F(FakeMpvTest, NoExecutableAndNoSurfaceTexts) {
    {
        // The block limits the useless PATH to this part, so that the fake set up afterwards can
        // be found. The comparison covers the beginning of the message, since the list of tried
        // places after it depends on the machine.
        ScopedEnv path("PATH", "/nonexistent");
        MpvPlayerEngine engine;
        auto r = ensure_mpv_running(engine);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().rfind("MPV binary not found. Run scripts/setup-mpv (dev) or reinstall Brivanta (release). Tried: ", 0), 0u)
            << r.error();
    }
    auto fake = MpvOnPath::fake("");
    ScopedEnv internal("BRIVANTA_MPV_EXTERNAL_WINDOW", nullptr);
    MpvPlayerEngine engine;
    auto r = ensure_mpv_running(engine);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind("IP-0: in-app surface HWND missing.", 0), 0u) << r.error();
    EXPECT_TRUE(fake->records().empty());  // nothing was started
}

TEST_F(FakeMpvTest, WindowModeChangeRestartsMpvWithTheOtherCommandLine) {
    auto fake = MpvOnPath::fake("");
    ScopedEnv internal("BRIVANTA_MPV_EXTERNAL_WINDOW", nullptr);
    MpvPlayerEngine engine;
    // The window id reaches mpv in decimal: 0x400007 is 4194304 + 7, which is the --wid=4194311
    // looked for below.
    engine.surface_window_id = WindowId{0x400007};
    ASSERT_TRUE(ensure_mpv_running(engine).ok());
    EXPECT_TRUE(engine.spawned_embedded);
    int first_pid = engine.child->pid();
    ASSERT_TRUE(ensure_mpv_running(engine).ok());  // same mode: kept
    EXPECT_EQ(engine.child->pid(), first_pid);

    ScopedEnv on("BRIVANTA_MPV_EXTERNAL_WINDOW", "1");
    ASSERT_TRUE(ensure_mpv_running(engine).ok());
    EXPECT_FALSE(engine.spawned_embedded);
    EXPECT_NE(engine.child->pid(), first_pid);
    // The old process must already be gone when ensure_mpv_running returns. Comparing the pids
    // alone would also pass with two mpv processes running side by side.
    EXPECT_FALSE(process_alive(first_pid));

    std::vector<json> argvs;
    for (const auto& r : fake->records())
        if (r.contains("argv")) argvs.push_back(r["argv"]);
    // Records hold more than command lines, hence the filter on "argv". Three calls but two starts
    // confirm that the second call, in the unchanged mode, launched nothing.
    ASSERT_EQ(argvs.size(), 2u);
    EXPECT_TRUE(has_command(std::vector<json>(argvs[0].begin(), argvs[0].end()), "--wid=4194311"));
    auto second = std::vector<json>(argvs[1].begin(), argvs[1].end());
    EXPECT_TRUE(has_command(second, "--geometry=960x540"));
    EXPECT_TRUE(has_command(second, "--autofit-larger=70%x70%"));
    for (const auto& a : second) EXPECT_EQ(a.get<std::string>().find("--wid"), std::string::npos);
    stop_mpv_process(engine);
}

TEST_F(FakeMpvTest, StartAppliesStyleAndSettingsAndClearsAmplificationOnce) {
    auto fake = MpvOnPath::fake("");
    MpvPlayerEngine engine;
    // No mpv runs yet, so the values are stored on the engine and take effect at the start. The
    // amplification of 3 then shows up twice: as the --af argument and as an "af set" command over
    // the IPC.
    set_device_av(engine, false, false, 3, false);
    ASSERT_TRUE(ensure_mpv_running(engine).ok());
    // The path is copied out because it is needed once more after the stop, to check that the
    // socket file has gone.
    std::string socket = *engine.ipc_path;
    EXPECT_TRUE(std::filesystem::exists(socket));
    auto argv = fake->records().front()["argv"];
    EXPECT_TRUE(has_command(std::vector<json>(argv.begin(), argv.end()), "--af=volume=volume=3"));
    auto commands = fake->commands();
    EXPECT_TRUE(has_command(commands, json::array({"set_property", "sub-font", "Segoe UI"})));
    EXPECT_TRUE(has_command(commands, json::array({"set_property", "target-colorspace-hint", "auto"})));
    EXPECT_TRUE(has_command(commands, json::array({"af", "set", "volume=volume=3"})));

    set_device_av(engine, true, false, 0, false);
    // The first call takes the amplification from 3 to 0 and sends "af clr". This one finds it at
    // 0 already and must not send it again, which is why the count below is exactly one.
    set_device_av(engine, true, false, 0, false);
    commands = fake->commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), json::array({"af", "clr", ""})), 1);
    EXPECT_TRUE(has_command(commands, json::array({"set_property", "hwdec", "no"})));

    stop_mpv_process(engine);
    EXPECT_FALSE(std::filesystem::exists(socket));  // the socket file goes with the process
}

TEST_F(FakeMpvTest, RefusedStartFormsFallBackAndTheLastRefusalIsTheAnswer) {
    auto fake = MpvOnPath::fake("refuse-start");
    GuardedEngine engine;
    // The start position, 754.25, is what makes the load try several forms. The title keeps its
    // surrounding spaces to show that it is passed on untrimmed.
    LoadRequest request{"http://cdn.example/v.mkv", {{"Referer", "https://a.example/"}}, false, 754.25, std::string(" Film ")};
    ASSERT_TRUE(run_player_load(engine, std::nullopt, request).ok());
    std::vector<json> loads = loadfile_commands(*fake);
    ASSERT_EQ(loads.size(), 3u);
    // The forms are tried in a fixed order: options as the fourth element, then options after an
    // index of -1, which newer mpv expects there, and last no options at all. The position is
    // written with three decimals, so 754.25 becomes "754.250".
    EXPECT_EQ(loads[0], json::parse(R"(["loadfile","http://cdn.example/v.mkv","replace",{"start":"754.250"}])"));
    EXPECT_EQ(loads[1], json::parse(R"(["loadfile","http://cdn.example/v.mkv","replace",-1,{"start":"754.250"}])"));
    EXPECT_EQ(loads[2], json::parse(R"(["loadfile","http://cdn.example/v.mkv","replace"])"));
    auto commands = fake->commands();
    // The header list is sent empty as well as filled, so headers of an earlier load do not stay
    // set. These two checks ask whether the commands were sent, not in which order.
    EXPECT_TRUE(has_command(commands, json::array({"set_property", "http-header-fields", json::array()})));
    EXPECT_TRUE(has_command(commands, json::parse(R"(["set_property","http-header-fields",["Referer: https://a.example/"]])")));
    EXPECT_EQ(std::count(commands.begin(), commands.end(), json::array({"set_property", "force-media-title", " Film "})), 2);
    // The form mpv accepted carries no start position, so the load keeps it as a pending seek.
    // Without that the film would begin at zero and the resume point would be lost.
    EXPECT_EQ(pending_resume_seek(), 754.25);
    auto loaded = PlayerEvents::get().wait_for([](const json& e) { return e["event"] == "loaded"; }, 1s);
    ASSERT_TRUE(loaded);
    // The event describes the moment mpv took the load, before any playback: position zero and
    // buffering, although a resume seek to 754.25 is still pending.
    EXPECT_EQ((*loaded)["position"], 0.0);
    EXPECT_EQ((*loaded)["buffering"], true);
    EXPECT_EQ((*loaded)["paused"], false);
    EXPECT_TRUE((*loaded)["tracks"].is_null());

    // The access returned by lock() is a temporary that lives to the end of the statement, so the
    // engine stays locked throughout the stop and is free again afterwards.
    stop_mpv_process(*engine.lock());
    auto refuse = MpvOnPath::fake("refuse-load");
    GuardedEngine other;
    PlayerEvents::get().clear();
    auto failed = run_player_load(other, std::nullopt, {"http://cdn.example/w.mkv", {}, false, std::nullopt, std::nullopt});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "invalid parameter");
    // The load notes the URL and the buffering state on the engine before mpv answers, and a
    // refusal does not take them back. What the page learns is the returned error, with no
    // "loaded" event.
    EXPECT_EQ(other.lock()->url, "http://cdn.example/w.mkv");
    EXPECT_TRUE(other.lock()->buffering);
    for (const auto& e : PlayerEvents::get().all()) EXPECT_NE(e["event"], "loaded");
}

TEST_F(FakeMpvTest, TheResumePositionIsWrittenWithAPointUnderACommaDecimalLocale) {
    // Under such a locale the usual C formatting writes 5.5 as "5,500". The command must carry
    // "5.500" whatever the process locale is, so the number cannot go through locale-dependent
    // formatting.
    CommaDecimalLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no comma-decimal locale can be had here";
    auto fake = MpvOnPath::fake("");
    GuardedEngine engine;
    LoadRequest request{"http://cdn.example/v.mkv", {}, false, 5.5, std::nullopt};
    ASSERT_TRUE(run_player_load(engine, std::nullopt, request).ok());
    std::vector<json> loads = loadfile_commands(*fake);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0], json::parse(R"(["loadfile","http://cdn.example/v.mkv","replace",{"start":"5.500"}])"));
    stop_mpv_process(*engine.lock());
}

TEST_F(FakeMpvTest, TheLoadStartsMpvWithTheStoredDeviceSettingsOrTheDefaults) {
    auto argv_of = [](const MpvOnPath& fake) {
        // The first record is the command line, because the process has to start before it can
        // receive a request.
        auto argv = fake.records().front()["argv"];
        return std::vector<json>(argv.begin(), argv.end());
    };
    {
        // The first half runs with an empty home, so the defaults apply. Its scope ends before the
        // preferences are written, so the second half begins with its own fake and an engine that
        // has no settings yet.
        auto fake = MpvOnPath::fake("");
        GuardedEngine engine;
        ASSERT_TRUE(run_player_load(engine, std::nullopt, {"http://cdn.example/a.mkv", {}, false, std::nullopt, std::nullopt}).ok());
        auto argv = argv_of(*fake);
        for (const char* arg : {"--hwdec=auto-safe", "--audio-channels=auto", "--video-sync=audio"})
            EXPECT_TRUE(has_command(argv, arg)) << arg;
        for (const auto& a : argv) EXPECT_NE(a.get<std::string>().rfind("--af=", 0), 0u);
    }
    auto prefs = platform::prefs_dir();
    ASSERT_TRUE(prefs.ok());
    // No device command is given to the second engine, so the load itself must read these
    // preferences before it builds the command line. Each stored value has its counterpart there:
    // "off" becomes --hwdec=no, the downmix stereo channels, the matching display-resample, and 2
    // the volume filter.
    ASSERT_TRUE(store::prefs_write(*prefs, "settings.device.av.v1",
                                   json{{"v", 1}, {"hwdec", "off"}, {"downmixStereo", true}, {"amplificationDb", 2},
                                        {"matchFrameRate", true}})
                    .ok());
    auto fake = MpvOnPath::fake("");
    GuardedEngine engine;
    ASSERT_TRUE(run_player_load(engine, std::nullopt, {"http://cdn.example/a.mkv", {}, false, std::nullopt, std::nullopt}).ok());
    auto argv = argv_of(*fake);
    for (const char* arg : {"--hwdec=no", "--audio-channels=stereo", "--video-sync=display-resample", "--af=volume=volume=2"})
        EXPECT_TRUE(has_command(argv, arg)) << arg;
    EXPECT_TRUE(engine.lock()->match_frame_rate);
}

TEST_F(FakeMpvTest, EventLinesBeforeEveryReplyDoNotConfuseTheEngine) {
    auto fake = MpvOnPath::fake("events-first");
    RegisteredPlayer player;
    // No mpv runs yet, and player_play is the command that starts it. Both this and the state
    // query below have to pick out their replies from among the event lines.
    ASSERT_TRUE(call("player_play").ok());
    auto state = call("player_get_state");
    ASSERT_TRUE(state.ok()) << *state.error;
    // The fake's event says 99; its reply says 12.5.
    EXPECT_EQ((*state.value)["position"], 12.5);
    EXPECT_EQ((*state.value)["duration"], 100.0);
    EXPECT_EQ((*state.value)["paused"], false);
    // The delay is rounded to tenths of a second before it is sent: 0.26 goes out as 0.3.
    EXPECT_TRUE(call("player_set_audio_delay", {{"seconds", 0.26}}).ok());
    EXPECT_TRUE(has_command(fake->commands(), json::array({"set_property", "audio-delay", 0.3})));
}

TEST_F(FakeMpvTest, ASilentMpvMakesCommandsFailWithinTheTimeLimit) {
    auto fake = MpvOnPath::fake("silent-after-start");
    RegisteredPlayer player;
    {
        // The engine is released at the end of the block. Otherwise player_pause would wait for
        // this test rather than for mpv, and the time limit measured would be the wrong one.
        auto e = player.engine->lock();
        ASSERT_TRUE(ensure_mpv_running(*e).ok());
    }
    auto pause = std::async(std::launch::async, [] { return call("player_pause"); });
    ASSERT_EQ(pause.wait_for(10s), std::future_status::ready);
    auto answer = pause.get();
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(*answer.error, "IPC read failed: timed out");
    EXPECT_TRUE(player.engine->lock()->paused);  // unchanged

    // The exit clean-up is bounded as well and ends the process.
    int pid = player.engine->lock()->child->pid();
    {
        auto e = player.engine->lock();
        quit_mpv_for_exit(*e);
    }
    EXPECT_FALSE(process_alive(pid));
}

// On Linux /proc/self/task has one entry for each thread of the process, so the count also
// includes threads that do not belong to the player. It is useful only when compared with an
// earlier count.
size_t thread_count() {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++n;
    }
    return n;
}

TEST_F(FakeMpvTest, APlaybackUsesOneConnectionAndStoppingLeavesNoPlayerThread) {
    auto fake = MpvOnPath::fake("");
    RegisteredPlayer player;
    // The runtime's pools start on first use and stay for the process: start them first.
    (void)dispatch::task_pool();
    (void)dispatch::blocking_pool();
    // The lane and the event channel are shut before counting, so the baseline holds no thread of
    // theirs. The player_load call below has to bring the lane back by itself.
    command_lane().stop();
    close_player_event_channel();
    const size_t before = thread_count();

    PlayerEvents::get().clear();  // opens the event channel again
    ASSERT_TRUE(call("player_load", {{"url", "http://cdn.example/a.mkv"}, {"startPositionSec", 30}}).ok());
    // Readings of time-pos serve as the clock here. Waiting for eight of them shows that the
    // poller has really run, which a fixed sleep would not.
    auto time_pos_asked = [&] {
        auto commands = fake->commands();
        return std::count(commands.begin(), commands.end(), json::array({"get_property", "time-pos"}));
    };
    // Several poller ticks and the watchdog's first pass, then commands of the page.
    ASSERT_TRUE(wait_until([&] { return time_pos_asked() >= 8; }, 20s));
    ASSERT_TRUE(call("player_pause").ok());
    ASSERT_TRUE(call("player_seek", {{"seconds", 40}}).ok());
    auto state = call("player_get_state");
    ASSERT_TRUE(state.ok());
    EXPECT_EQ((*state.value)["position"], 12.5);
    ASSERT_TRUE(PlayerEvents::get().wait_for([](const json& e) { return e["event"] == "position"; }, 5s));
    // Without this check the comparison at the end could pass trivially, if the playback had
    // started no thread at all.
    EXPECT_GT(thread_count(), before);

    app::run_exit_cleanup();
    // The poller, the watchdog and the page's commands all went over a single connection. One that
    // opened its own would raise this number.
    EXPECT_EQ(fake->connections(), 1);
    EXPECT_FALSE(player.engine->lock()->ipc);
    // Joined threads leave the task list as the kernel releases them.
    EXPECT_TRUE(wait_until([&] { return thread_count() == before; }, 5s))
        << thread_count() << " threads after the stop, " << before << " before the playback";
}

// How many times the fake was asked for `property`.
long property_reads(const MpvOnPath& fake, const char* property) {
    auto commands = fake.commands();
    return std::count(commands.begin(), commands.end(), json::array({"get_property", property}));
}

TEST_F(FakeMpvTest, EachPollerReportNamesItsLoadAndATickTheNextLoadOvertookReportsNothing) {
    // The fake's time-pos counts its readings, so each report's position names its tick.
    auto fake = MpvOnPath::fake("moving-time hold-second-eof");
    set_load_generation(5);
    MpvPlayerEngine engine;
    ASSERT_TRUE(ensure_mpv_running(engine).ok());
    // The second tick has read its position (2) and waits for mpv's answer about the end
    // while the next load takes over.
    ASSERT_TRUE(wait_until([&] { return property_reads(*fake, "eof-reached") == 2; }, 10s));
    // The order matters: the generation changes while the second tick is still held, and the
    // answer is released after that. The tick then finishes under another generation than it began
    // with and must drop its report.
    set_load_generation(6);
    fake->release_held_answer();
    ASSERT_TRUE(PlayerEvents::get().wait_for([](const json& e) { return e["generation"] == 6; }, 10s));
    stop_mpv_process(engine);

    std::vector<std::pair<double, json>> reports;
    for (const auto& e : PlayerEvents::get().all()) reports.emplace_back(e["position"].get<double>(), e["generation"]);
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::pair<double, json>{1.0, 5}));
    // Position 2 is missing on purpose: it belonged to the overtaken tick. The next report is the
    // third reading, made wholly under generation 6.
    EXPECT_EQ(reports[1], (std::pair<double, json>{3.0, 6})) << "the overtaken tick reported, or the next one did not";
    for (size_t i = 1; i < reports.size(); ++i) EXPECT_EQ(reports[i].second, 6);
}

TEST_F(FakeMpvTest, TheFirstTickOfANewLoadReportsThoughNothingChanged) {
    auto fake = MpvOnPath::fake("");  // the same readings on every tick
    set_load_generation(8);
    MpvPlayerEngine engine;
    ASSERT_TRUE(ensure_mpv_running(engine).ok());
    ASSERT_TRUE(PlayerEvents::get().wait_for([](const json& e) { return e["generation"] == 8; }, 10s));
    // The readings stay the same, so a poller that compared values alone would stay silent here. A
    // new generation has to count as a change in its own right.
    set_load_generation(9);
    auto first = PlayerEvents::get().wait_for([](const json& e) { return e["generation"] == 9; }, 10s);
    // The process is stopped before the assertion, because a failing ASSERT leaves the function at
    // once.
    stop_mpv_process(engine);
    ASSERT_TRUE(first) << "the new load heard nothing of a playback that did not change";
    EXPECT_EQ((*first)["event"], "position");
    EXPECT_EQ((*first)["position"], 12.5);
    EXPECT_EQ((*first)["duration"], 100.0);
}

TEST_F(FakeMpvTest, RefreshRateMatchingSwitchesOnceAndRestores) {
    auto fake = MpvOnPath::fake("");  // reports container-fps 23.976
    // The film runs at 23.976 frames per second, and twice that is 47.952, so the 48 Hz mode is
    // the one expected from this list. The starting mode of 60 Hz is no near multiple.
    platform::DisplayMode m60{1, 1920, 1080, 60, 24, false};
    std::vector<platform::DisplayMode> modes = {{2, 1920, 1080, 24, 24, false}, {3, 1920, 1080, 48, 24, false},
                                                m60, {5, 1920, 1080, 72, 24, false}};
    auto display = std::make_shared<FakeDisplayModes>("FAKE-1", m60, modes);
    auto previous = platform::set_display_modes(display);

    GuardedEngine engine;
    {
        auto e = engine.lock();
        ASSERT_TRUE(ensure_mpv_running(*e).ok());
        // Matching needs a surface window, even though mpv itself runs in a window of its own
        // here. The last part of the test removes the id again and expects no switch.
        e->surface_window_id = WindowId{42};
    }
    sync_display(engine, true);  // matchFrameRate is off: nothing to switch
    EXPECT_TRUE(display->applied().empty());

    apply_device_av(engine, std::nullopt, std::nullopt, std::nullopt, true);
    sync_display(engine, true);
    EXPECT_EQ(display->current().frequency, 48);
    sync_display(engine, true);  // already switched: the saved mode stays the first one
    EXPECT_EQ(display->applied().size(), 1u);
    // Had the repeated call saved the mode current at that time, 48 Hz would be kept as the one to
    // restore and the screen would never return to 60 Hz.
    EXPECT_EQ(saved_display_mode()->mode, m60);

    sync_display(engine, false);
    EXPECT_EQ(display->current(), m60);
    sync_display(engine, false);
    // Two changes in total, to 48 Hz and back to 60 Hz. The second switch-off finds no saved mode
    // and applies nothing.
    EXPECT_EQ(display->applied().size(), 2u);
    EXPECT_FALSE(saved_display_mode());

    {
        auto e = engine.lock();
        e->surface_window_id.reset();  // no surface: nothing happens
    }
    sync_display(engine, true);
    EXPECT_EQ(display->applied().size(), 2u);
    platform::set_display_modes(previous);
}


// Subtitle downloads held on the subtitle host until the test lets them through.
class HeldDownloads {
public:
    // Serves a SubRip file at /subs/en.srt, the n-th request answered once n are let through.
    void serve(httplib::Server& server) {
        server.Get("/subs/en.srt", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock<std::mutex> lock(mutex_);
            // The number is taken under the lock, so requests are numbered by arrival and two of
            // them cannot share a number.
            const int mine = ++arrived_;
            changed_.notify_all();
            // Waiting gives up the mutex, so arrived() and let_through() can be called meanwhile.
            // The condition is tested first, so a request that was let through before it arrived
            // is answered at once.
            changed_.wait(lock, [&] { return passed_ >= mine; });
            res.set_content("1\n00:00:00,000 --> 00:00:02,000\nHello\n", "application/x-subrip");
        });
    }
    int arrived() {
        std::lock_guard<std::mutex> lock(mutex_);
        return arrived_;
    }
    void let_through(int count) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The count is a running total, not an increment: after let_through(2) the first two
        // requests pass and a third is held.
        passed_ = count;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
    int passed_ = 0;
};

TEST_F(FakeMpvTest, ASubtitleDownloadedAcrossTheNextLoadOrAStopIsNotAddedToWhatPlaysThen) {
    auto fake = MpvOnPath::fake("");  // accepts every sub-add, whatever it holds
    RegisteredPlayer player;
    HeldDownloads held;
    // The command refuses 127.0.0.1 and localhost, so the subtitle host is another loopback address.
    LoopbackServer subs("127.0.0.2", [&](httplib::Server& server) { held.serve(server); });
    struct LetAllThrough {
        HeldDownloads& held;
        // This object is declared after the server and therefore destroyed before it, so a handler
        // still waiting is released by the time the server shuts down. The number is simply far
        // above the few requests made here.
        ~LetAllThrough() { held.let_through(1 << 20); }
    } at_end{held};
    auto sub_adds = [&] {
        long n = 0;
        for (const auto& c : fake->commands()) n += c[0] == "sub-add";
        return n;
    };

    struct Case {
        const char* between;
        std::function<Answer()> change;
    } cases[] = {
        {"the next load", [] { return call("player_load", {{"url", "http://cdn.example/episode-2.mkv"}}); }},
        {"a stop", [] { return call("player_stop"); }},
    };
    int downloads = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.between);
        ASSERT_TRUE(call("player_load", {{"url", "http://cdn.example/episode-1.mkv"}}).ok());
        auto pending = std::async(std::launch::async, [&] {
            return call("player_add_external_subtitle", {{"url", subs.url("/subs/en.srt")}, {"lang", "en"}});
        });
        ++downloads;
        // The change is made once the request has reached the host, which places it in the middle
        // of the download. Made earlier, it could come before the command had begun.
        ASSERT_TRUE(wait_until([&] { return held.arrived() == downloads; }, 10s));
        // The load or stop must succeed while the download is still held, so the subtitle command
        // may not keep the engine locked while it waits for the network.
        ASSERT_TRUE(c.change().ok());
        held.let_through(downloads);
        Answer added = pending.get();
        ASSERT_FALSE(added.ok()) << "the subtitle was added to the stream that plays after " << c.between;
        EXPECT_EQ(*added.error, kSubtitleStreamChanged);
        EXPECT_EQ(sub_adds(), 0);
    }

    // Nothing in between: the same download is added to the stream it was picked for.
    ASSERT_TRUE(call("player_load", {{"url", "http://cdn.example/episode-1.mkv"}}).ok());
    // This call runs on the test's own thread, so its download has to be let through beforehand.
    // Two were made in the loop, hence a total of three.
    held.let_through(downloads + 1);
    auto added = call("player_add_external_subtitle", {{"url", subs.url("/subs/en.srt")}, {"lang", "en"}});
    ASSERT_TRUE(added.ok()) << *added.error;
    EXPECT_EQ(sub_adds(), 1);
}

}  // namespace
}  // namespace brivanta::player
