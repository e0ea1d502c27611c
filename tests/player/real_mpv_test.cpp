// Debian's mpv, headless (--vo=null --ao=null), playing a clip made with ffmpeg from a
// loopback server, driven through the dispatcher's player commands.
#include <gtest/gtest.h>

#include <signal.h>

#include <future>

#include "app/exit.h"
#include "core/files.h"
#include "player/subtitles.h"
#include "player/threads.h"
#include "player_support.h"

namespace brivanta::player {
namespace {

using namespace testing;

// Members are built in the order they are declared, so the temporary home, the environment flag
// and mpv on PATH are in place before the player is registered, and they outlast it at the end.
// Each test gets a fresh fixture, but the event log and the pending resume seek belong to the
// process, which is why SetUp resets both.
class RealMpvTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlayerEvents::get().clear();
        // A resume target left behind by an earlier test would otherwise still be pending when the
        // next one loads its clip.
        set_pending_resume_seek(std::nullopt);
    }

    // Waits for a poller event that lists both audio tracks.
    std::optional<json> wait_for_tracks(std::chrono::milliseconds limit = 15s) {
        // The array check keeps out payloads without a track list. The size is tested with >= 2,
        // so a list that has also gained a subtitle still matches.
        return PlayerEvents::get().wait_for(
            [](const json& e) { return e["tracks"].is_array() && e["tracks"].size() >= 2; }, limit);
    }
    // Returns the id of the first selected audio track, or 0 when none is selected. mpv numbers
    // tracks from 1, so 0 cannot be mistaken for a real one.
    static int selected_audio(const json& tracks) {
        for (const auto& t : tracks)
            if (t["type"] == "audio" && t["selected"] == true) return t["id"].get<int>();
        return 0;
    }
    // Holds the engine lock just for the read and hands back a plain number, so a test can go on
    // checking the process after the engine has dropped its child. -1 means no mpv was started.
    int mpv_pid() {
        auto e = player.engine->lock();
        return e->child ? e->child->pid() : -1;
    }

    TempHome home;
    // These tests open no window. With this flag the player does without an embedded surface, so a
    // load can start mpv on its own.
    ScopedEnv external{"BRIVANTA_MPV_EXTERNAL_WINDOW", "1"};
    std::unique_ptr<MpvOnPath> mpv = MpvOnPath::real("--vo=null --ao=null");
    MediaServer media;
    RegisteredPlayer player;
};

TEST_F(RealMpvTest, LoadsAtTheResumePositionAndReportsPositionDurationPauseAndTracks) {
    // Follows one clip through load, resume, track change, pause, seek and stop. The steps build
    // on each other: the later waits search the same uncleared log, so each condition has to be
    // one that earlier events cannot meet.
    auto load = call("player_load", {{"url", media.clip_url()}, {"startPositionSec", 3}, {"title", "Clip"}});
    ASSERT_TRUE(load.ok()) << *load.error;
    // "loaded" goes straight to the page when the load has unpaused.
    auto loaded = PlayerEvents::get().wait_for([](const json& e) { return e["event"] == "loaded"; }, 1s);
    ASSERT_TRUE(loaded);
    // The event does not carry the resume point: it says 0 although the load asked for 3. The
    // resumed position is awaited separately below.
    EXPECT_EQ((*loaded)["position"], 0.0);
    EXPECT_EQ((*loaded)["paused"], false);

    // The position can be null while mpv has none to give, and get<double>() throws on null, so
    // is_number() has to come first. The bound of 2.5 leaves half a second of slack below the
    // requested 3.
    auto first = PlayerEvents::get().wait_for(
        [](const json& e) {
            return e["event"] != "loaded" && e["tracks"].size() == 2 && e["position"].is_number() &&
                   e["position"].get<double>() >= 2.5;
        },
        15s);
    ASSERT_TRUE(first) << "no position event after the resume point";
    EXPECT_NEAR((*first)["duration"].get<double>(), 8.0, 0.6);
    EXPECT_EQ((*first)["paused"], false);
    const json& tracks = (*first)["tracks"];
    // Comparing the whole dump pins the set of keys as well as their values, including the null
    // title of the untitled track. json sorts its keys, so the text is stable.
    EXPECT_EQ(tracks[0].dump(), R"({"codec":"aac","forced":false,"id":1,"lang":"eng","selected":true,"title":null,"type":"audio"})");
    EXPECT_EQ(tracks[1]["id"], 2);
    EXPECT_EQ(tracks[1]["lang"], "fra");
    EXPECT_EQ(tracks[1]["title"], "French");
    EXPECT_TRUE(wait_until([] { return !pending_resume_seek(); }, 5s)) << "the resume target was never reached";

    ASSERT_TRUE(call("player_set_audio_track", {{"id", 2}}).ok());
    // Track 1 was selected until now, so an event with track 2 selected can only stem from this
    // command, even though the search starts at the front of the log.
    EXPECT_TRUE(PlayerEvents::get().wait_for([](const json& e) { return e["tracks"].is_array() && selected_audio(e["tracks"]) == 2; }, 5s));
    auto listed = call("player_get_tracks");
    ASSERT_TRUE(listed.ok());
    // The answer is an ordered_json while the helper takes json; dumping and parsing again
    // converts one into the other.
    EXPECT_EQ(selected_audio(json::parse(listed.value->dump())), 2);

    ASSERT_TRUE(call("player_pause").ok());
    auto state = call("player_get_state");
    ASSERT_TRUE(state.ok());
    EXPECT_EQ((*state.value)["paused"], true);
    EXPECT_EQ((*state.value)["url"], media.clip_url());
    EXPECT_EQ((*state.value)["engine"], "mpv");
    EXPECT_NEAR((*state.value)["duration"].get<double>(), 8.0, 0.6);
    // Paused, nothing moves; a seek makes the poller report the new position, paused.
    ASSERT_TRUE(call("player_seek", {{"seconds", 1}}).ok());
    EXPECT_TRUE(PlayerEvents::get().wait_for(
        [](const json& e) { return e["event"] == "position" && e["paused"] == true && e["position"].get<double>() < 2; }, 5s));

    ASSERT_TRUE(call("player_stop").ok());
    state = call("player_get_state");
    EXPECT_TRUE((*state.value)["url"].is_null());
    EXPECT_EQ((*state.value)["paused"], true);
    // mpv unloads the file just after it answered "stop"; then the engine's 0 shows.
    EXPECT_TRUE(wait_until([] { return (*call("player_get_state").value)["position"] == 0.0; }, 3s));
    // A failed call has no value, and an empty optional never equals the empty array, so an error
    // here means another poll rather than a pass.
    EXPECT_TRUE(wait_until([] { return call("player_get_tracks").value == ordered_json::array(); }, 3s));
    EXPECT_NE(mpv_pid(), -1);  // mpv stays for the next load
}

// Starting at 7 s of an 8 s clip brings the end after about one second. Each payload carries the
// generation of its load, and the test uses that number to tell the reports of the two items
// apart.
TEST_F(RealMpvTest, NothingOfAnItemPlayedToItsEndComesUnderTheNextLoad) {
    // mpv keeps a file that reached its end open, and the poller reports "ended" on every tick.
    ASSERT_TRUE(call("player_load", {{"url", media.clip_url()}, {"startPositionSec", 7}}).ok());
    ASSERT_TRUE(PlayerEvents::get().wait_for([](const json& e) { return e["event"] == "ended"; }, 15s));
    ASSERT_TRUE(call("player_load", {{"url", media.clip_url()}}).ok());
    std::vector<json> loads;
    for (const auto& e : PlayerEvents::get().all())
        if (e["event"] == "loaded") loads.push_back(e["generation"]);
    ASSERT_EQ(loads.size(), 2u);
    const json ended_item = loads[0], next_item = loads[1];
    // The types are checked before get<uint64_t>() reads them, so a null generation fails the test
    // here instead of throwing.
    ASSERT_TRUE(ended_item.is_number_unsigned() && next_item.is_number_unsigned());
    EXPECT_GT(next_item.get<uint64_t>(), ended_item.get<uint64_t>());
    // The next item's own reports come: it plays from its start.
    ASSERT_TRUE(PlayerEvents::get().wait_for(
        [&](const json& e) { return e["generation"] == next_item && e["event"] == "position" && e["position"].get<double>() > 0.5; },
        15s));
    ASSERT_TRUE(call("player_stop").ok());

    for (const auto& e : PlayerEvents::get().all()) {
        if (e["event"] == "ended") {
            EXPECT_EQ(e["generation"], ended_item) << e.dump();
        }
        // The ended item stood near 8 s, while the next one is stopped soon after passing 0.5 s. A
        // position of 6 or more under the new generation would therefore be an old report with the
        // wrong number.
        if (e["generation"] == next_item) {
            EXPECT_LT(e["position"].get<double>(), 6.0) << e.dump();
        }
    }
}

TEST_F(RealMpvTest, AnExternalSubtitleFromTheNetworkIsStoredAddedAndSelected) {
    // The command refuses 127.0.0.1 and localhost, so the subtitle host is another loopback address.
    LoopbackServer subs("127.0.0.2");
    const std::string srt = "1\n00:00:00,000 --> 00:00:08,000\nHello\n";
    subs.server.Get("/subs/en.srt", [&](const httplib::Request&, httplib::Response& res) { res.set_content(srt, "application/x-subrip"); });
    subs.server.Get("/subs/zip", [](const httplib::Request&, httplib::Response& res) { res.set_content("PK\x03\x04", "application/zip"); });
    // The content type says nothing about compression here, unlike the zip answer above.
    subs.server.Get("/subs/gz", [](const httplib::Request&, httplib::Response& res) { res.set_content("\x1f\x8b\x08", "application/octet-stream"); });
    subs.server.Get("/subs/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });

    // Before anything plays, the file is stored but mpv is not ready for it.
    auto early = call("player_add_external_subtitle", {{"url", subs.url("/subs/en.srt")}});
    ASSERT_FALSE(early.ok());
    EXPECT_EQ(*early.error, "Player not ready — load media before adding subtitles");

    ASSERT_TRUE(call("player_load", {{"url", media.clip_url()}}).ok());
    ASSERT_TRUE(wait_for_tracks());
    auto added = call("player_add_external_subtitle", {{"url", subs.url("/subs/en.srt")}, {"lang", "en"}});
    ASSERT_TRUE(added.ok()) << *added.error;
    // The track's title is expected to be the "lang" given with the command, which tells this
    // subtitle from any other.
    auto with_sub = PlayerEvents::get().wait_for(
        [](const json& e) {
            if (!e["tracks"].is_array()) return false;
            for (const auto& t : e["tracks"])
                if (t["type"] == "subtitle" && t["selected"] == true && t["title"] == "en") return true;
            return false;
        },
        5s);
    ASSERT_TRUE(with_sub) << "the added subtitle never showed up selected";

    int stored = 0;
    for (const auto& entry : std::filesystem::directory_iterator(external_subs_dir())) {
        const std::string name = entry.path().filename().string();
        // The suffix "-en.srt" has 7 characters. Without the size check, a 5-character name would
        // make size() - 7 wrap around and substr throw. The first download had no "lang", so just
        // the second one should match.
        if (name.size() > 7 && name.substr(name.size() - 7) == "-en.srt" && *read_file(entry.path()) == srt) ++stored;
    }
    EXPECT_EQ(stored, 1);

    // Searches start at the front of the log, so an event from before the subtitle was selected
    // could otherwise satisfy the wait below.
    PlayerEvents::get().clear();
    ASSERT_TRUE(call("player_set_subtitle_track", {{"id", nullptr}}).ok());
    EXPECT_TRUE(PlayerEvents::get().wait_for(
        [](const json& e) {
            // Two audio tracks and the subtitle make three. Demanding all of them shows that the
            // subtitle is still listed and merely deselected; a list without it would pass
            // otherwise.
            if (!e["tracks"].is_array() || e["tracks"].size() < 3) return false;
            for (const auto& t : e["tracks"])
                if (t["type"] == "subtitle" && t["selected"] == true) return false;
            return true;
        },
        5s));

    struct Case {
        std::string path;
        std::string error;
    } refusals[] = {
        {"/subs/missing.srt", "Subtitle download HTTP 404 Not Found"},
        {"/subs/zip", "Zipped subtitle archives are not supported yet — try another entry"},
        {"/subs/gz", "Gzipped subtitles are not supported yet — try another entry"},
        {"/subs/empty", "Empty subtitle download"},
    };
    // The clip is still loaded, so these errors come from the download and not from a player that
    // is not ready. No handler exists for missing.srt, which gives the 404.
    for (const auto& c : refusals) {
        auto answer = call("player_add_external_subtitle", {{"url", subs.url(c.path)}});
        ASSERT_FALSE(answer.ok()) << c.path;
        EXPECT_EQ(*answer.error, c.error);
    }
}

TEST_F(RealMpvTest, ASubtitleAddMpvRefusesFailsTheCommand) {
    LoopbackServer subs("127.0.0.2");
    subs.server.Get("/subs/en.srt", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("1\n00:00:00,000 --> 00:00:08,000\nHello\n", "application/x-subrip");
    });
    // The message is a fixed prefix followed by mpv's own error text, so matching it shows that
    // mpv itself turned the command down.
    const std::string refused = std::string(kSubtitleRefused) + "error running command";

    // A surface is known but nothing plays: mpv is started idle for the add and refuses it.
    player.engine->lock()->surface_window_id = WindowId{1};
    auto idle = call("player_add_external_subtitle", {{"url", subs.url("/subs/en.srt")}, {"lang", "en"}});
    ASSERT_FALSE(idle.ok()) << "an idle mpv's refusal was answered as success";
    EXPECT_EQ(*idle.error, refused);
    EXPECT_NE(mpv_pid(), -1);

    // A stream that was stopped leaves mpv idle again: the add is refused the same way.
    ASSERT_TRUE(call("player_load", {{"url", media.clip_url()}}).ok());
    ASSERT_TRUE(wait_for_tracks());
    ASSERT_TRUE(call("player_stop").ok());
    // "stop" is answered before the file is unloaded. An add sent in between could still find the
    // file open and be accepted, so the empty track list is awaited first.
    ASSERT_TRUE(wait_until([] { return call("player_get_tracks").value == ordered_json::array(); }, 3s));
    auto stopped = call("player_add_external_subtitle", {{"url", subs.url("/subs/en.srt")}, {"lang", "en"}});
    ASSERT_FALSE(stopped.ok()) << "the add after a stop was answered as success";
    EXPECT_EQ(*stopped.error, refused);
}

TEST_F(RealMpvTest, ADeadUrlEndsInLoadFailedUnlessStoppedFirst) {
    // The load command succeeds even for a dead URL; the failure arrives later as an event.
    ASSERT_TRUE(call("player_load", {{"url", media.url("/missing.mkv")}}).ok());
    auto failed = PlayerEvents::get().wait_for([](const json& e) { return e["event"] == "error"; }, 10s);
    ASSERT_TRUE(failed) << "no failure event";
    EXPECT_EQ((*failed)["code"], "LOAD_FAILED");
    EXPECT_EQ((*failed)["error"], "Playback failed to start (network, format, or rejected by server). Try another source.");
    EXPECT_EQ((*failed)["suggestOtherSource"], true);
    EXPECT_EQ((*failed)["paused"], true);
    EXPECT_EQ((*failed)["buffering"], false);
    EXPECT_TRUE((*failed)["httpStatus"].is_null());
    auto loaded = PlayerEvents::get().wait_for([](const json& e) { return e["event"] == "loaded"; }, 1s);
    ASSERT_TRUE(loaded);
    EXPECT_EQ((*failed)["generation"], (*loaded)["generation"]);  // the load that never started

    // The first failure is still in the log and would match the search below, which expects to
    // find none.
    PlayerEvents::get().clear();
    ASSERT_TRUE(call("player_load", {{"url", media.url("/missing.mkv")}}).ok());
    ASSERT_TRUE(call("player_stop").ok());
    // The watchdog's first look comes 1.5 s after the load; give it well past that.
    EXPECT_FALSE(PlayerEvents::get().wait_for([](const json& e) { return e["event"] == "error"; }, 3500ms));
}

TEST_F(RealMpvTest, ExitQuitsMpvWithinTheBoundAndRemovesItsFiles) {
    ASSERT_TRUE(call("player_load", {{"url", media.clip_url()}}).ok());
    ASSERT_TRUE(wait_for_tracks());
    // The process id and the socket path are copied now because the clean-up clears both from the
    // engine.
    int pid = mpv_pid();
    std::string socket = *player.engine->lock()->ipc_path;
    std::filesystem::create_directories(external_subs_dir());
    // A file inside makes the folder non-empty, so removing it takes more than deleting an empty
    // directory.
    std::ofstream(external_subs_dir() / "left.srt") << "x";

    auto cleanup = std::async(std::launch::async, [] { app::run_exit_cleanup(); });
    ASSERT_EQ(cleanup.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(process_alive(pid));
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_FALSE(std::filesystem::exists(external_subs_dir()));
    auto e = player.engine->lock();
    EXPECT_FALSE(e->child);
    EXPECT_FALSE(e->ipc_path);
}

TEST_F(RealMpvTest, AnMpvThatIgnoresQuitIsTerminated) {
    ASSERT_TRUE(call("player_play").ok());
    int pid = mpv_pid();
    // This must hold before the signal below: kill() with -1 would signal every process the user
    // may signal, and 0 the test's whole process group.
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGSTOP);  // accepts the connection, never answers, never ends by itself
    auto cleanup = std::async(std::launch::async, [] { app::run_exit_cleanup(); });
    bool done = cleanup.wait_for(5s) == std::future_status::ready;
    // The future of std::async waits for its task when destroyed. Killing mpv lets a stuck
    // clean-up finish, so the test can fail instead of hanging.
    if (!done) ::kill(pid, SIGKILL);
    ASSERT_TRUE(done) << "the exit clean-up hung on a stopped mpv";
    // A stopped process leaves SIGTERM pending, so it has to be killed outright or continued
    // before it can go.
    EXPECT_FALSE(process_alive(pid));
}

}  // namespace
}  // namespace brivanta::player
