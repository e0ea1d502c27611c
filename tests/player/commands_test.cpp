// The player commands as the dispatcher registers them, their answers without a running mpv,
// the load's refusals, and the command lane: the caller never waits, one command at a time.
#include <gtest/gtest.h>

#include <optional>

#include "app/commands.h"
#include "dispatch/commands.h"
#include "fakes/captured_reply.h"
#include "player/events.h"
#include "player/lane.h"
#include "player/threads.h"
#include "player_support.h"

namespace brivanta::player {
namespace {

using namespace testing;

TEST(PlayerCommands, RegisteredWithTheirModes) {
    const std::pair<const char*, dispatch::Mode> rows[] = {
        {"player_add_external_subtitle", dispatch::Mode::Task}, {"player_apply_device_av", dispatch::Mode::Lane},
        {"player_apply_subtitle_style", dispatch::Mode::Lane},  {"player_audio_route", dispatch::Mode::Lane},
        {"player_configure_window", dispatch::Mode::Lane},      {"player_get_state", dispatch::Mode::Lane},
        {"player_get_tracks", dispatch::Mode::Lane},            {"player_load", dispatch::Mode::Task},
        {"player_pause", dispatch::Mode::Lane},                 {"player_play", dispatch::Mode::Lane},
        {"player_seek", dispatch::Mode::Lane},                  {"player_set_audio_delay", dispatch::Mode::Lane},
        {"player_set_audio_track", dispatch::Mode::Lane},       {"player_set_subtitle_track", dispatch::Mode::Lane},
        {"player_set_volume", dispatch::Mode::Lane},            {"player_stop", dispatch::Mode::Lane},
        {"player_surface_detach", dispatch::Mode::Lane},        {"player_surface_hide", dispatch::Mode::Lane},
        {"player_surface_raise", dispatch::Mode::Lane},         {"player_surface_set_bounds", dispatch::Mode::Lane},
        {"player_surface_status", dispatch::Mode::Lane},        {"player_sync_display", dispatch::Mode::Lane},
        {"player_window_open", dispatch::Mode::Task},
    };
    // Counting the prefixed entries of the whole table catches a player command that has no row
    // here. The loop below catches the reverse: a row whose command is missing or runs in another
    // mode.
    size_t player_rows = 0;
    for (const auto& c : app::command_table())
        if (c.name.rfind("player_", 0) == 0) ++player_rows;
    EXPECT_EQ(player_rows, std::size(rows));
    for (const auto& [name, mode] : rows) {
        const dispatch::Command* c = dispatch::find_command(name);
        ASSERT_TRUE(c) << name;
        EXPECT_EQ(c->mode, mode) << name;
        // The expected lane follows from the mode: a Lane command must point at the very object
        // command_lane() returns, and a Task command must carry no lane.
        EXPECT_EQ(c->lane, mode == dispatch::Mode::Lane ? &command_lane() : nullptr) << name;
    }
}

class IdlePlayerTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the player goes first, while the temporary home
    // and the environment setting are still in place.
    TempHome home;
    ScopedEnv internal{"BRIVANTA_MPV_EXTERNAL_WINDOW", nullptr};
    RegisteredPlayer player;
};

TEST_F(IdlePlayerTest, AnswersWithoutARunningMpv) {
    EXPECT_EQ(*call("player_pause").error, "mpv IPC not ready");
    EXPECT_EQ(*call("player_seek", {{"seconds", 5}}).error, "mpv IPC not ready");
    EXPECT_EQ(*call("player_set_volume", {{"volume", 50}}).error, "mpv IPC not ready");
    // Comparing the dumped text rather than single keys also pins the key order and that 0.0 and
    // 100.0 are written as floating-point numbers.
    EXPECT_EQ(call("player_get_state").value->dump(),
              R"({"url":null,"position":0.0,"duration":0.0,"paused":true,"buffering":false,"volume":100.0,"ended":false,"error":null,"engine":"mpv"})");
    EXPECT_EQ(call("player_get_tracks").value->dump(), "[]");
    EXPECT_EQ(call("player_audio_route").value->dump(), R"("")");
    EXPECT_TRUE(call("player_stop").value->is_null());
    EXPECT_TRUE(call("player_sync_display", {{"active", false}}).value->is_null());
    EXPECT_TRUE(call("player_configure_window", {{"title", "x"}}).value->is_null());
    EXPECT_EQ(call("player_play").error->rfind("IP-0: in-app surface HWND missing.", 0), 0u);
    EXPECT_TRUE(call("player_window_open", json::object()).value->is_null());

    auto wrong = call("player_set_volume", {{"volume", "50"}});
    EXPECT_EQ(wrong.error->rfind("invalid args `volume` for command `player_set_volume`: ", 0), 0u) << *wrong.error;
    EXPECT_EQ(*call("player_sync_display").error,
              "invalid args `active` for command `player_sync_display`: command player_sync_display missing required key active");
}

TEST_F(IdlePlayerTest, SettingsAndStyleAreStoredForTheNextStart) {
    // Out-of-range values are corrected, not refused. "OFF" in capitals is not taken as "off" and
    // gives auto-safe, 9 is limited to 5, and the omitted matchFrameRate reads as false.
    ASSERT_TRUE(call("player_apply_device_av", {{"hwdec", "OFF"}, {"amplificationDb", 9}, {"downmixStereo", true}}).ok());
    {
        // The braces release the engine before the next call. A command that needs the engine
        // waits for it on the lane, so holding it here would keep that call from being answered.
        auto e = player.engine->lock();
        EXPECT_EQ(e->hwdec, "auto-safe");
        EXPECT_EQ(e->amplification, 5);
        EXPECT_TRUE(e->downmix_stereo);
        EXPECT_FALSE(e->match_frame_rate);
    }
    ASSERT_TRUE(call("player_apply_device_av", {{"hwdec", "off"}}).ok());
    EXPECT_EQ(player.engine->lock()->hwdec, "no");
    // Each call replaces the whole set of settings: the amplification of 5 stored before falls
    // back to 0 because this call leaves it out.
    EXPECT_EQ(player.engine->lock()->amplification, 0);

    // A style may come as an array, read by position, as well as an object. Here the second
    // element gives the size of 40 and the fourth gives italic.
    ASSERT_TRUE(call("player_apply_subtitle_style", {{"style", json::parse(R"(["Noto Sans", 40, null, true, "#FF0", null, 10])")}}).ok());
    EXPECT_EQ(player.engine->lock()->subtitle_style.size, 40);
    EXPECT_TRUE(player.engine->lock()->subtitle_style.italic);
    auto bad = call("player_apply_subtitle_style", {{"style", {{"size", 12.5}}}});
    EXPECT_EQ(bad.error->rfind("invalid args `style` for command `player_apply_subtitle_style`: ", 0), 0u) << *bad.error;
    EXPECT_EQ(player.engine->lock()->subtitle_style.size, 40);  // unchanged
    // An empty object is a valid style with nothing set, so it brings back the defaults instead of
    // keeping the size of 40.
    ASSERT_TRUE(call("player_apply_subtitle_style", {{"style", json::object()}}).ok());
    EXPECT_EQ(player.engine->lock()->subtitle_style, SubtitleStyleArgs{});
}

TEST_F(IdlePlayerTest, LoadRefusesWhatIsNoNetworkStreamBeforeStartingAnything) {
    // With a fake mpv on the path and the external window chosen, neither a missing binary nor a
    // missing surface can stop the start. The empty records below therefore show that the refusal
    // came first.
    auto mpv = MpvOnPath::fake("");
    ScopedEnv external("BRIVANTA_MPV_EXTERNAL_WINDOW", "1");
    for (const char* url : {"/etc/passwd", "file:///etc/passwd", "av://v4l2:/dev/video0", " http://cdn/a"}) {
        auto answer = call("player_load", {{"url", url}});
        ASSERT_FALSE(answer.ok()) << url;
        EXPECT_EQ(*answer.error, "Only network streams can be played (http, https, ftp, ftps or rtmp URLs)");
    }
    // A CR LF inside the value would end the Referer line and begin a second header, so the value
    // is refused as a whole rather than shortened.
    auto header = call("player_load", {{"url", "http://cdn/a.mkv"}, {"headers", {{"Referer", "x\r\nCookie: y"}}}});
    EXPECT_EQ(*header.error, "Header names and values must not contain CR, LF or NUL");
    EXPECT_TRUE(mpv->records().empty());
    EXPECT_FALSE(player.engine->lock()->child);
}

TEST_F(IdlePlayerTest, ASeekOnALiveItemIsRefusedWithAnEvent) {
    PlayerEvents::get().clear();
    {
        auto e = player.engine->lock();
        e->live = true;
        e->position = 12;
        e->event_callback = [](const PlayerEventPayload& p) { emit_player_event(p); };
    }
    set_load_generation(41);
    // The command answers null, a success, and the refusal travels as an event. No mpv runs here,
    // yet the answer is not "mpv IPC not ready", so the live check comes before the connection
    // check.
    ASSERT_TRUE(call("player_seek", {{"seconds", 30}}).value->is_null());
    auto events = PlayerEvents::get().all();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["code"], "SEEK_DENIED");
    EXPECT_EQ(events[0]["error"], "Seek is not available for live streams");
    EXPECT_EQ(events[0]["suggestOtherSource"], false);
    EXPECT_TRUE(events[0]["position"].is_null());
    EXPECT_EQ(events[0]["generation"], 41);  // the load being played
    EXPECT_EQ(player.engine->lock()->position, 12);
}

TEST(PlayerLane, TheCallerNeverWaitsAndCommandsAreAnsweredOneAfterTheOtherInCallOrder) {
    RegisteredPlayer player;
    // A load holds the engine: the commands are handed over and wait on the lane, not here.
    std::optional<GuardedEngine::Access> held;
    // The optional lets this thread give up the engine at a chosen moment, with reset(). Until
    // then a handler run directly on this thread would wait for an engine that the same thread
    // holds.
    held.emplace(player.engine->lock());
    auto first = std::make_shared<CapturedReply>();
    auto second = std::make_shared<CapturedReply>();
    ASSERT_TRUE(dispatch::invoke_handler(dispatch::Invocation{"player_get_tracks", json::object(), "main", first}));
    ASSERT_TRUE(dispatch::invoke_handler(dispatch::Invocation{"player_get_state", json::object(), "main", second}));
    EXPECT_EQ(first->answers(), 0);
    EXPECT_EQ(second->answers(), 0);
    held.reset();
    // The wait is for the second reply alone. Since the lane answers in call order, the first must
    // already be there, and checking it without a wait of its own proves that order.
    ASSERT_TRUE(second->wait_for(30s));
    EXPECT_EQ(first->answers(), 1) << "the second command ran before the first was answered";
    EXPECT_EQ(first->value->dump(), "[]");
    EXPECT_EQ((*second->value)["engine"], "mpv");
}

}  // namespace
}  // namespace brivanta::player
