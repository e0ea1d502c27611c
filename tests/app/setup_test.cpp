/*
 * Exercises what the program does once at start: registering the link scheme, finding mpv,
 * carrying older settings from the cache folder to the prefs folder, and the hook that announces
 * readiness and forwards player events. The file tests build a small tree under a TempHome and
 * check which files exist afterwards. The hook's test records emitted events in a sink and polls
 * it, since events may arrive after the call that sent them.
 */
#include "app/setup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "store/vault.h"
#include "core/files.h"
#include "fakes/recorded_sink.h"
#include "platform/folders.h"
#include "player/events_channel.h"
#include "support/test_support.h"

namespace brivanta::app {
namespace {

namespace fs = std::filesystem;
using testing::RecordedEvents;
using testing::ScopedEnv;
using testing::TempHome;

void touch(const fs::path& p, const std::string& text = "{}") {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

void make_executable(const fs::path& p) {
    touch(p, "#!/bin/sh\n");
    fs::permissions(p, fs::perms::owner_all);
}

// Waits (generously) until `done` holds; the tests assert on the state, not on the time.
template <typename F>
bool eventually(F done) {
    // Up to 1000 sleeps of 5 ms give at least five seconds before giving up. The call after the
    // loop decides the result, so a state reached during the last sleep still counts.
    for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

TEST(UrlScheme, DesktopEntryQuotesAndEscapesTheProgramPath) {
    EXPECT_EQ(url_handler_desktop_entry("/opt/brivanta/brivanta"),
              "[Desktop Entry]\nType=Application\nName=Brivanta\nComment=Opens brivanta: links\n"
              "Exec=\"/opt/brivanta/brivanta\" %u\nMimeType=x-scheme-handler/brivanta;\nNoDisplay=true\n"
              "Terminal=false\n");
    // Two layers of escaping meet in the Exec line: quoting puts a backslash before a quote,
    // dollar, backtick or backslash, and the desktop entry's string rules double that backslash.
    // So a"b is written as a\\"b. A percent sign is doubled, or "%u" inside the path would be read
    // as a field code.
    const std::pair<const char*, const char*> cases[] = {
        {"/a b/p", R"(Exec="/a b/p" %u)"},
        {"/a\"b", R"(Exec="/a\\"b" %u)"},
        {"/a$HOME", R"(Exec="/a\\$HOME" %u)"},
        {"/a`id`", R"(Exec="/a\\`id\\`" %u)"},
        {"/a\\b", R"(Exec="/a\\\\b" %u)"},
        {"/100%u", R"(Exec="/100%%u" %u)"},
        {"/a\nb", R"(Exec="/a\nb" %u)"},
    };
    for (auto [path, line] : cases) {
        std::string entry = url_handler_desktop_entry(path);
        EXPECT_NE(entry.find(std::string(line) + "\n"), std::string::npos) << path << "\n" << entry;
        // The entry has eight lines. A raw line break let through from the path would make nine
        // and could start a key of its own, so the path's newline has to be written as backslash
        // and n.
        EXPECT_EQ(std::count(entry.begin(), entry.end(), '\n'), 8) << path;
    }
}

TEST(UrlScheme, RegistrationWritesTheEntryUnderTheDataHome) {
    TempHome home;
    ASSERT_TRUE(register_url_scheme().ok());
    auto text = read_file(home.root() / "data" / "applications" / "brivanta-url-handler.desktop");
    ASSERT_TRUE(text.ok()) << text.error();
    // The expected line holds the program's path unescaped, so it matches only while the test
    // program sits in a folder whose name needs no escaping.
    EXPECT_NE(text->find("Exec=\"" + program_path().string() + "\" %u\n"), std::string::npos) << *text;
    EXPECT_NE(text->find("MimeType=x-scheme-handler/brivanta;\n"), std::string::npos);
}

TEST(MpvProbeTest, BundledBesideTheProgramThenTheSearchPath) {
    TempHome home;
    fs::path program = home.root() / "app";
    fs::path sys = home.root() / "usr" / "bin";
    make_executable(sys / "mpv");
    fs::create_directories(program);

    // Nothing is bundled yet, so the search path decides, and the hint is the bare name and not
    // the full path.
    auto p = probe_mpv_in(program, sys.string());
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.source, "system");
    EXPECT_EQ(p.path_hint, "mpv");

    make_executable(program / "Resources" / "mpv" / "mpv");  // wrong case: not a candidate
    EXPECT_EQ(probe_mpv_in(program, sys.string()).source, "system");
    make_executable(program / "resources" / "mpv" / "mpv");
    EXPECT_EQ(probe_mpv_in(program, sys.string()).source, "bundled");
    make_executable(program / "mpv" / "mpv");
    // With an empty search path only the bundled copies can answer. The hint is still "mpv", so
    // source is the field that tells bundled from system.
    p = probe_mpv_in(program, "");
    EXPECT_EQ(p.source, "bundled");
    EXPECT_EQ(p.path_hint, "mpv");

    auto missing = probe_mpv_in(home.root() / "none", "");
    EXPECT_FALSE(missing.found);
    EXPECT_EQ(missing.source, "missing");
    EXPECT_FALSE(missing.path_hint.has_value());
}

TEST(MpvProbeTest, SearchPathSkipsEmptyRelativeAndNonExecutableEntries) {
    TempHome home;
    fs::path work = home.root() / "work";
    make_executable(work / "mpv");             // would be found through "" or "."
    make_executable(work / "rel" / "mpv");     // would be found through "rel"
    touch(home.root() / "plain" / "mpv");      // not executable
    fs::create_directories(home.root() / "dir" / "mpv");  // a folder named mpv
    fs::path cwd = fs::current_path();
    // Empty and relative entries would resolve against the working folder, so it moves to where
    // they would find an mpv. It belongs to the whole process and is put back before the checks.
    fs::current_path(work);
    // The text splits into two empty entries, ".", "rel" and two absolute folders, none of which
    // may give a result.
    std::string path = "::.:rel:" + (home.root() / "plain").string() + ":" + (home.root() / "dir").string();
    auto p = probe_mpv_in(home.root() / "none", path);
    fs::current_path(cwd);
    EXPECT_FALSE(p.found) << p.source;

    // One good folder after all the rejected ones is still found, so a bad entry is skipped and
    // does not end the search.
    make_executable(home.root() / "last" / "mpv");
    p = probe_mpv_in(home.root() / "none", path + ":" + (home.root() / "last").string());
    EXPECT_EQ(p.source, "system");
}

// Members initialise in the order written, so home must stay first: cache and prefs ask
// platform::app_data_dir() for their paths while the fixture is being built, and must get the
// temporary home.
class Migration : public ::testing::Test {
protected:
    TempHome home;
    ScopedEnv keyfile{"BRIVANTA_PROTECT_KEYFILE_ONLY", "1"};
    fs::path cache = platform::app_data_dir() / "cache";
    fs::path prefs = platform::app_data_dir() / "prefs";
    bool in_prefs(const std::string& key) { return fs::exists(prefs / (key + ".json")); }
};

TEST_F(Migration, FreshInstallCreatesTheFoldersAndWritesNothing) {
    migrate_legacy_prefs();
    EXPECT_TRUE(fs::is_directory(prefs));
    EXPECT_TRUE(fs::is_directory(cache));
    EXPECT_TRUE(fs::is_empty(prefs));
}

TEST_F(Migration, MovesOlderCopiesOfTheSignedInAndListedProfiles) {
    store::StoredSession session;
    // The spaces around the id must not matter: files named with plain p1 are the ones expected to
    // move.
    session.profile_id = " p1 ";
    ASSERT_TRUE(store::save_session(session).ok());
    touch(cache / "settings.profileDevice.p1.playback.v1.json", R"({"autoPlay":false})");
    touch(cache / "settings.profileDevice.p1.homeCatalog.v1.json", R"({"order":["a"]})");
    touch(cache / "settings.device.av.v1.json", R"({"hwdec":"no"})");
    touch(cache / "settings.profileDevice.p2.homeCatalog.v1.json", R"({"hidden":["h"]})");
    touch(cache / "settings.profileDevice.p3.subtitle.v1.json", R"({"alwaysOff":true})");
    // Here p4 has both an old copy and a current file. The current file wins and must keep its
    // "kept" order.
    touch(cache / "settings.profileDevice.p4.homeCatalog.v1.json", R"({"order":["new"]})");
    touch(prefs / "settings.profile.p4.catalog.v1.json", R"({"order":["kept"]})");
    // An id with a space and an empty id are not valid profiles. Neither has a check by name; the
    // file count at the end would rise if one were carried over.
    touch(cache / "settings.profileDevice.bad id.playback.v1.json");
    touch(cache / "settings.profileDevice..subtitle.v1.json");
    // An id may itself contain dots and look like a key. This one belongs to profile
    // "p5.playback.v1", so it becomes that profile's catalog and not the playback settings of p5.
    touch(cache / "settings.profileDevice.p5.playback.v1.homeCatalog.v1.json", R"({"order":["c"]})");
    touch(cache / "settings.profile.p6.live.v1.json");

    migrate_legacy_prefs();

    for (const char* key : {"settings.profileDevice.p1.playback.v1", "settings.profile.p1.catalog.v1",
                            "settings.device.av.v1", "settings.profile.p2.catalog.v1",
                            "settings.profileDevice.p3.subtitle.v1", "settings.profile.p5.playback.v1.catalog.v1"})
        EXPECT_TRUE(in_prefs(key)) << key;
    for (const char* key : {"settings.profileDevice.p1.subtitle.v1", "settings.device.ui.v1",
                            "settings.profileDevice.p5.playback.v1", "settings.profile.p6.live.v1"})
        EXPECT_FALSE(in_prefs(key)) << key;
    EXPECT_EQ(*read_file(prefs / "settings.profile.p4.catalog.v1.json"), R"({"order":["kept"]})");
    // The values are normalised on the way and not copied as bytes: hwdec "no" arrives as "off".
    EXPECT_NE(read_file(prefs / "settings.device.av.v1.json")->find("\"hwdec\": \"off\""), std::string::npos);
    size_t prefs_files = std::distance(fs::directory_iterator(prefs), fs::directory_iterator());
    // Six carried files from the list above plus the p4 file that was already there make seven.
    EXPECT_EQ(prefs_files, 7u);
    // The old file stays in the cache after its values are carried over.
    EXPECT_TRUE(fs::exists(cache / "settings.profileDevice.p1.playback.v1.json"));
}

TEST(SetupHook, EmitsReadyOnceAndForwardsPlayerEventsInOrder) {
    TempHome home;
    ScopedEnv keyfile("BRIVANTA_PROTECT_KEYFILE_ONLY", "1");
    ScopedEnv path("PATH", "");  // no xdg-mime to run
    RecordedEvents events;
    static std::atomic<int> refresh_starts{0};
    // The starter is replaced by a counter so that the hook's call can be counted, and it is
    // cleared straight after the hook so the replacement does not outlive this use.
    set_playlist_refresh_starter([] { ++refresh_starts; });
    run_setup_hook();
    set_playlist_refresh_starter(nullptr);
    EXPECT_EQ(refresh_starts, 1);
    EXPECT_TRUE(fs::exists(home.root() / "data" / "applications" / "brivanta-url-handler.desktop"));

    // Sent only after the hook has run, because the hook opens the channel that carries them to
    // the recorded sink.
    for (int i = 0; i < 50; ++i) player::send_player_event(json{{"event", "position"}, {"position", i}});
    auto player_events = [&] {
        int n = 0;
        for (const auto& e : events.events()) n += e.name == "brivanta://player";
        return n;
    };
    ASSERT_TRUE(eventually([&] { return player_events() == 50; }));
    int ready = 0, next = 0;
    for (const auto& e : events.events()) {
        if (e.name == "brivanta://ready") {
            ++ready;
            EXPECT_EQ(e.payload, json({{"ok", true}}));
            EXPECT_EQ(next, 0) << "ready comes before any player event here";
        } else if (e.name == "brivanta://player") {
            // The position must equal the running count, so a lost, repeated or swapped event
            // fails at the first place it shows.
            EXPECT_EQ(e.payload["position"], next++);
        }
    }
    EXPECT_EQ(ready, 1);

    // A second channel replaces the first; events still arrive.
    ASSERT_TRUE(player::open_player_event_channel());
    player::send_player_event(json{{"event", "ended"}});
    // Fifty events from before plus this one: had the old channel stayed attached beside the new
    // one, the count could pass 51.
    EXPECT_TRUE(eventually([&] { return player_events() == 51; }));
}

}  // namespace
}  // namespace brivanta::app
