/*
 * Calls the shell's commands by name with JSON arguments, as the page does, and checks both the
 * answer and the files left on disk. The helper call sends an invocation through the dispatcher,
 * waits for the captured reply and folds it into an Outcome. The fixture gives each test its own
 * data folder, so cache, prefs and app info start empty. The last test leaves the helper aside: it
 * kills forked writers and checks that no file is left half written.
 */
#include "app/shell_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <algorithm>
#include <unistd.h>
#include <sys/wait.h>
#include <thread>
#include <random>
#include <csignal>

#include "dispatch/dispatcher.h"
#include "core/files.h"
#include "fakes/captured_reply.h"
#include "platform/folders.h"
#include "support/test_support.h"

namespace brivanta::app {
using namespace brivanta::dispatch;
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempHome;

struct Outcome {
    std::optional<ordered_json> value;
    std::string error;  // empty when it answered a value
};

// A name the dispatcher does not know returns before the wait and gets an error text of its own.
// Otherwise wait blocks until the command has answered, so the reply's fields are read only once
// they are filled.
Outcome call(const std::string& name, json args) {
    auto reply = std::make_shared<testing::CapturedReply>();
    if (!invoke_handler(Invocation{name, std::move(args), "main", reply})) return {std::nullopt, "no command " + name};
    reply->wait();
    return {reply->value, reply->error.value_or("")};
}

void touch(const fs::path& p, const std::string& text = "x") {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The order of the members matters: home is set up first, and data, cache and prefs are then
// derived from it.
class ShellCommands : public ::testing::Test {
protected:
    TempHome home;
    ScopedEnv keyfile{"BRIVANTA_PROTECT_KEYFILE_ONLY", "1"};
    fs::path data = platform::app_data_dir();
    fs::path cache = data / "cache";
    fs::path prefs = data / "prefs";
};

TEST_F(ShellCommands, CacheFilesRoundTripByteForByteInsideTheFolder) {
    // The two-byte letter, the newline and the trailing spaces would be lost or changed if the
    // value were parsed and written again as JSON. The cache has to treat it as plain text.
    const std::string value = "{\"a\": \"\xC3\xA9\"}\n  ";
    auto w = call("cache_write", {{"key", "home.v4:guest"}, {"value", value}});
    ASSERT_EQ(w.error, "");
    EXPECT_EQ(*w.value, nullptr);
    EXPECT_EQ(*read_file(cache / "home.v4_guest.json"), value);
    EXPECT_EQ(*call("cache_read", {{"key", "home.v4:guest"}}).value, value);

    // A slash, a backslash and a colon each become an underscore, so these three keys share
    // a_b.json and each write replaces the one before.
    for (const char* key : {"a/b", "a\\b", "a:b"}) {
        ASSERT_EQ(call("cache_write", {{"key", key}, {"value", key}}).error, "");
        EXPECT_EQ(*read_file(cache / "a_b.json"), key);
    }
    // Keys that try to climb out stay plain file names in the cache folder.
    for (const char* key : {"..", "../../outside", "..\\..\\outside", "C:..", "/etc/passwd"})
        ASSERT_EQ(call("cache_write", {{"key", key}, {"value", "v"}}).error, "") << key;
    // A key that climbed one level would leave a file directly in the data folder, where only
    // folders may be.
    for (const auto& e : fs::directory_iterator(data)) EXPECT_TRUE(e.is_directory()) << e.path();
    EXPECT_FALSE(fs::exists(home.root() / "outside.json"));
    // Only the separators change and the dots stay: "../../outside" becomes ".._.._outside.json",
    // which is a plain name that no longer leads upward.
    EXPECT_TRUE(fs::exists(cache / ".._.._outside.json"));
    EXPECT_TRUE(fs::exists(cache / "_etc_passwd.json"));
}

TEST_F(ShellCommands, CacheReadAnswersNullOrTheFailure) {
    auto none = call("cache_read", {{"key", "never.written"}});
    ASSERT_EQ(none.error, "");
    EXPECT_EQ(*none.value, nullptr);
    // The folder exists after a mere read, although nothing was written.
    EXPECT_TRUE(fs::is_directory(cache));

    // Null means only that there is no entry. A file that exists but is not UTF-8, or a folder in
    // its place, answers an error.
    touch(cache / "bad.json", "\xFF\xFE");
    EXPECT_EQ(call("cache_read", {{"key", "bad"}}).error, "stream did not contain valid UTF-8");
    fs::create_directories(cache / "folder.json");
    EXPECT_NE(call("cache_read", {{"key", "folder"}}).error, "");

    EXPECT_EQ(call("cache_write", {{"key", "k"}}).error,
              "invalid args `value` for command `cache_write`: command cache_write missing required key value");
    // Only the start of the message is compared: it names the argument and the command, and the
    // wording after it is left open.
    EXPECT_EQ(call("cache_read", {{"key", 5}}).error.rfind("invalid args `key` for command `cache_read`: ", 0), 0u);
}

TEST_F(ShellCommands, CacheClearAllEmptiesTheFolderButKeepsGuestLibraries) {
    touch(cache / "home.v4_p1.json");
    touch(cache / "settings.device.av.v1.json");
    touch(cache / "playback" / "streams" / "a.json");
    touch(cache / "playback" / "b.json");
    touch(cache / "playlist" / "c.json");
    touch(cache / "guestlib.v1_guest_main.json", "{\"watchlist\":[1]}");
    touch(cache / "guestlib.v1_guest_kid.json");
    // A link to a folder outside: the link goes, the folder keeps its files.
    touch(home.root() / "elsewhere" / "keep.json");
    // Removing the link must not follow it, or the files of the outside folder would be deleted
    // too.
    fs::create_directory_symlink(home.root() / "elsewhere", cache / "link");

    auto r = call("cache_clear", {{"scope", "  Offline "}, {"profileId", nullptr}});
    ASSERT_EQ(r.error, "");
    // Five files, three of them in subfolders, and the link make six. Folders are not counted, nor
    // are the two guest libraries that stay. The scope comes back trimmed and in small letters.
    EXPECT_EQ(r.value->dump(), R"({"removed":6,"scope":"offline"})");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(cache)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"guestlib.v1_guest_kid.json", "guestlib.v1_guest_main.json"}));
    EXPECT_EQ(*read_file(cache / "guestlib.v1_guest_main.json"), "{\"watchlist\":[1]}");
    EXPECT_TRUE(fs::exists(home.root() / "elsewhere" / "keep.json"));

    EXPECT_EQ(call("cache_clear", {{"scope", "ALL"}}).value->dump(), R"({"removed":0,"scope":"all"})");
    // A missing folder is no failure: the command answers zero and leaves an empty folder behind.
    fs::remove_all(cache);
    EXPECT_EQ(call("cache_clear", {{"scope", "all"}}).value->dump(), R"({"removed":0,"scope":"all"})");
    EXPECT_TRUE(fs::is_directory(cache));
    // The scope is trimmed and lowered before it is compared, so the error shows "all2" and not
    // the text as sent.
    EXPECT_EQ(call("cache_clear", {{"scope", " ALL2 "}}).error, "Unknown cache_clear scope: all2");
}

TEST_F(ShellCommands, CacheClearProfileRemovesThatProfilesFiles) {
    const char* files[] = {"home.v4_p1.json", "home.v3_p1.json", "ms.profile.p1.sources.json", "home.v4_p2.json",
                           "ms.profile.p2.x.json", "home.v4_guest_main.json", "detail.v1_movie_1.json",
                           "detail.v3.tv.2.json", "search.recent.v1.json", "guestlib.v1_guest_main.json",
                           "settings.device.av.v1.json", "ms.profile.p1.txt"};
    for (const char* f : files) touch(cache / f);
    // A folder whose name starts like one of the profile's files has to survive, as does the .txt
    // file above.
    fs::create_directories(cache / "home.v4_p1.json.d");

    auto r = call("cache_clear", {{"scope", "profile"}, {"profileId", " p1 "}});
    ASSERT_EQ(r.error, "");
    // Three files of p1, the guest's home page, two detail pages and the recent searches make
    // seven. Shared pages go with any profile, while another profile's files, device settings and
    // guest libraries stay.
    EXPECT_EQ(r.value->dump(), R"({"removed":7,"scope":"profile"})");
    for (const char* kept : {"home.v4_p2.json", "ms.profile.p2.x.json", "guestlib.v1_guest_main.json",
                             "settings.device.av.v1.json", "ms.profile.p1.txt", "home.v4_p1.json.d"})
        EXPECT_TRUE(fs::exists(cache / kept)) << kept;

    // Without a profile: every profile's files.
    auto all = call("cache_clear", {{"scope", "PROFILE"}, {"profileId", nullptr}});
    // Only the two p2 files are left to remove, the rest having gone in the call before.
    EXPECT_EQ(all.value->dump(), R"({"removed":2,"scope":"profile"})");
    EXPECT_TRUE(fs::exists(cache / "guestlib.v1_guest_main.json"));
}

TEST_F(ShellCommands, PrefsSetNormalisesStrictlyAndPrefsGetReadsBack) {
    const std::string key = "settings.profileDevice.p1.playback.v1";
    EXPECT_EQ(*call("prefs_get", {{"key", key}}).value, nullptr);
    // "Manual" with a capital is not taken as a valid mode and reads back as "best". The unknown
    // field note is kept, and the missing fields are filled with defaults.
    auto set = call("prefs_set", {{"key", key}, {"value", {{"selectionMode", "Manual"}, {"note", 1}}}});
    ASSERT_EQ(set.error, "");
    EXPECT_EQ(*set.value, nullptr);
    auto got = call("prefs_get", {{"key", key}});
    ASSERT_EQ(got.error, "");
    EXPECT_EQ(got.value->dump(),
              R"({"autoPlay":true,"filters":[],"gateOrder":["playlist","addon"],"note":1,"removeUnmatched":false,"selectionMode":"best","v":1})");

    // Neither null nor an array is turned into an empty object. Both are refused before anything
    // is written, so the file must not exist afterwards.
    for (json bad : {json(nullptr), json::array({1})}) {
        EXPECT_EQ(call("prefs_set", {{"key", "settings.device.ui.v1"}, {"value", bad}}).error,
                  "Prefs value must be a JSON object");
    }
    EXPECT_FALSE(fs::exists(prefs / "settings.device.ui.v1.json"));
    EXPECT_EQ(call("prefs_set", {{"key", "settings.profile.p1.content.v1"},
                                 {"value", {{"blockedMovieGenreIds", {1, 2, 3, 4}}}}}).error,
              "At most 3 blocked genres");
    EXPECT_EQ(call("prefs_set", {{"key", "x"}, {"value", json::object()}}).error, "Unknown prefs key: x");
    // A key of a known shape with a bad id gets its own error, apart from that of an unknown key.
    EXPECT_EQ(call("prefs_get", {{"key", "settings.profile.a b.live.v1"}}).error, "Invalid profile id in prefs key");
    EXPECT_EQ(call("prefs_set", {{"key", key}}).error,
              "invalid args `value` for command `prefs_set`: command prefs_set missing required key value");
}

TEST_F(ShellCommands, PrefsSetReportsTheFolderFailureBeforeTheKey) {
    touch(home.root() / "blocker");
    // The data home now points at a plain file, so no folder can be created beneath it. The key is
    // wrong as well, and the error must not mention it, which shows that the folder is prepared
    // first.
    ScopedEnv data_home("XDG_DATA_HOME", (home.root() / "blocker").c_str());
    auto r = call("prefs_set", {{"key", "not a key"}, {"value", json::object()}});
    EXPECT_NE(r.error, "");
    EXPECT_EQ(r.error.find("Unknown prefs key"), std::string::npos) << r.error;
    EXPECT_NE(call("get_cache_dir", json::object()).error, "");
}

TEST_F(ShellCommands, AppInfoAndCacheDir) {
    fs::path bin = home.root() / "bin";
    fs::create_directories(bin);
    {
        // PATH holds only an empty folder, so an mpv installed on the test machine cannot change
        // the answer.
        ScopedEnv path("PATH", bin.c_str());
        auto info = call("get_app_info", json::object());
        ASSERT_EQ(info.error, "");
        // The whole text is compared, so a new field, another order of fields or a new version or
        // build number has to be entered here too.
        EXPECT_EQ(info.value->dump(),
                  R"({"name":"Brivanta","version":"1.0.0","build":128,"platform":"linux","mpvAvailable":false,)"
                  R"("mpvSource":"missing","mpvPathHint":null,"inAppSurface":true,"playerHost":"in-app-hwnd","engine":"mpv"})");
    }
    touch(bin / "mpv", "#!/bin/sh\n");
    fs::permissions(bin / "mpv", fs::perms::owner_all);
    ScopedEnv path("PATH", bin.c_str());
    // The switch is read in any capitals, and turning it on makes inAppSurface false.
    ScopedEnv external("BRIVANTA_MPV_EXTERNAL_WINDOW", "TRUE");
    auto info = call("get_app_info", json::object());
    EXPECT_EQ((*info.value)["mpvAvailable"], true);
    EXPECT_EQ((*info.value)["mpvSource"], "system");
    EXPECT_EQ((*info.value)["mpvPathHint"], "mpv");
    EXPECT_EQ((*info.value)["inAppSurface"], false);

    auto dir = call("get_cache_dir", json::object());
    EXPECT_EQ(*dir.value, cache.string());
}


// A process killed at any moment of its page-cache writes leaves every file readable as one
// of the values written: each write replaces the file whole.
TEST(CacheWriteKills, EveryFileIsOneOfTheValuesWritten) {
    TempHome home;
    ScopedEnv keyfile{"BRIVANTA_PROTECT_KEYFILE_ONLY", "1"};
    // The lengths differ and each long value repeats one letter, so a cut-off file or a mix of two
    // values equals none of the three.
    const std::vector<std::string> values = {std::string(20000, 'a'), std::string(70000, 'b'), "{}"};
    // A fixed seed gives the same series of waits on each run, though where a kill lands still
    // depends on the scheduler.
    std::mt19937 random(7);
    // Every key starts with a whole file, so each kill lands on a replacement of one.
    const Command* write = find_command("cache_write");
    for (unsigned i = 0; i < 3; ++i)
        ASSERT_TRUE(call_command(*write, "cache_write", json{{"key", "page.v1:" + std::to_string(i)}, {"value", "{}"}}, "main").ok());
    for (int round = 0; round < 40; ++round) {
        // The child keeps only the thread that forked. It therefore writes through call_command,
        // whose result comes straight back, and not through call, which waits for a reply.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The loop has no end, so the child never runs on into the parent's checks; only the
            // kill stops it. Key 0 gets the 20,000 letters, key 1 the 70,000 and key 2 the short
            // text.
            for (unsigned i = 0;; ++i) {
                std::string key = "page.v1:" + std::to_string(i % 3);
                (void)call_command(*write, "cache_write", json{{"key", key}, {"value", values[i % values.size()]}}, "main");
            }
        }
        // Between 200 and 3199 microseconds, so kills fall at different points of a write. The
        // parent then waits for the child to be gone, which keeps it to one writer at a time.
        std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 3000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    auto dir = platform::cache_dir();
    ASSERT_TRUE(dir.ok());
    size_t checked = 0;
    for (const auto& entry : fs::directory_iterator(*dir)) {
        if (is_atomic_temp_name(entry.path().filename().string())) continue;  // left for the next start
        // Read as raw bytes and not through cache_read, so the check sees exactly what is on disk.
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(std::find(values.begin(), values.end(), text), values.end()) << entry.path() << " " << text.size();
        ++checked;
    }
    // One file for each of the three keys. Without this count an empty folder would pass, as the
    // loop would have nothing to check.
    EXPECT_EQ(checked, 3u);
}

}  // namespace
}  // namespace brivanta::app
