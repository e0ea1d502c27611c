// Where the Trakt and Simkl app credentials come from, and the checks made before a request.
#include "trackers/credentials.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "platform/folders.h"
#include "support/test_support.h"

namespace brivanta::trackers {
namespace {

namespace fs = std::filesystem;

// The tests push a stored record, a trackers.json and a set of environment variables through the
// credential gathering, then look at the gathered fields or at the verdict for a provider. Each
// field is settled on its own: a usable environment value wins, then the file, then the record.
// The table tests share one data folder, so gather replaces trackers.json before every case. The
// later tests also call the process's own gathering, which uses the application-data folder
// instead of the folder handed to gather.
struct Sources {
    store::AppSecretPayload record;
    std::optional<std::string> file;  // content of trackers.json; "<dir>" makes a folder of that name
    std::map<std::string, std::string> env;
};

// Clears what an earlier case left behind first; otherwise a case without a file would read the
// previous one. remove_all copes with a file, a folder and nothing at all.
TrackerAppCredentials gather(const Sources& s, const fs::path& dir) {
    fs::remove_all(dir / "trackers.json");
    // The marker is tested before the plain write, or "<dir>" would land in a file as text. The
    // stream below is a temporary, so the file is flushed and closed before anything reads it.
    if (s.file && *s.file == "<dir>")
        fs::create_directories(dir / "trackers.json");
    else if (s.file)
        std::ofstream(dir / "trackers.json") << *s.file;
    // An unset name gives nullopt, while a blank value is passed on as it is, so that the
    // gathering itself has to ignore it.
    auto env = [&](const char* name) -> std::optional<std::string> {
        auto it = s.env.find(name);
        if (it == s.env.end()) return std::nullopt;
        return it->second;
    };
    return gather_tracker_credentials(s.record, dir, env);
}

// Folds success and failure into one string, so a table column can hold either "ok" or the exact
// error text.
std::string check(std::string_view provider, const TrackerAppCredentials& c) {
    auto r = require_tracker_credentials(provider, c);
    return r ? "ok" : r.error();
}

class Credentials : public ::testing::Test {
protected:
    testing::TempHome home;
    // Initialised from home, so home has to stay declared above it.
    fs::path dir = home.root() / "data";
    // An ofstream does not create missing folders; without this the writes in gather would fail
    // silently.
    void SetUp() override { fs::create_directories(dir); }
};

TEST_F(Credentials, SourcesOverrideFieldByField) {
    store::AppSecretPayload record;
    record.trakt_client_id = "rec-tid";
    record.trakt_client_secret = "rec-tsec";
    // The record has no Simkl secret, so that field stays empty unless the file or the environment
    // supplies one.
    record.simkl_client_id = "rec-sid";

    struct Case {
        const char* what;
        Sources sources;
        std::string trakt_id, trakt_secret, simkl_id, simkl_secret;
        // nullopt is an expectation too: the case must leave no note about the file.
        std::optional<std::string> problem;
    };
    // In the twin case the blank traktClientId gives way to " abc ", which is trimmed to "abc",
    // while the Trakt secret, absent from the file, stays "rec-tsec". In the environment case
    // three spaces leave "file-sid" standing, and " env-tsec\t" loses its padding and replaces the
    // record's secret. "[1,2]" parses, so it brings neither values nor a problem, unlike "{nope".
    const Case cases[] = {
        {"record only", {record, std::nullopt, {}}, "rec-tid", "rec-tsec", "rec-sid", "", std::nullopt},
        {"file over record, snake twin when camel is blank",
         {record, R"({"traktClientId":"","trakt_client_id":" abc ","simklClientSecret":"  "})", {}},
         "abc", "rec-tsec", "rec-sid", "", std::nullopt},
        {"camel key wins over its twin", {{}, R"({"simklClientId":"one","simkl_client_id":"two"})", {}}, "", "",
         "one", "", std::nullopt},
        {"environment over file, blanks ignored",
         {record, R"({"simklClientId":"file-sid"})",
          {{"BRIVANTA_SIMKL_CLIENT_ID", "   "}, {"BRIVANTA_TRAKT_CLIENT_SECRET", " env-tsec\t"}}},
         "rec-tid", "env-tsec", "file-sid", "", std::nullopt},
        {"invalid UTF-8 in the environment says nothing", {record, std::nullopt, {{"BRIVANTA_TRAKT_CLIENT_ID", "\xff"}}},
         "rec-tid", "rec-tsec", "rec-sid", "", std::nullopt},
        {"an array says nothing and is no problem", {record, "[1,2]", {}}, "rec-tid", "rec-tsec", "rec-sid", "",
         std::nullopt},
        {"a folder of that name is skipped", {record, "<dir>", {}}, "rec-tid", "rec-tsec", "rec-sid", "", std::nullopt},
        {"broken JSON is noted", {{}, "{nope", {}}, "", "", "", "", credentials_not_json_text(dir / "trackers.json")},
        {"a file that is not UTF-8 cannot be read", {{}, "{\"a\":\"\xff\"}", {}}, "", "", "", "",
         std::string(kCredentialsUnreadable)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto got = gather(c.sources, dir);
        EXPECT_EQ(got.trakt_client_id, c.trakt_id);
        EXPECT_EQ(got.trakt_client_secret, c.trakt_secret);
        EXPECT_EQ(got.simkl_client_id, c.simkl_id);
        EXPECT_EQ(got.simkl_client_secret, c.simkl_secret);
        EXPECT_EQ(got.file_problem, c.problem);
    }
}

TEST_F(Credentials, ChecksNameWhatIsMissing) {
    struct Case {
        const char* what;
        Sources sources;
        // Expected verdicts for "trakt", "simkl" and "plex", in that order.
        std::string trakt, simkl, other;
    };
    // With all four variables set, nothing is left for the file to supply.
    const std::map<std::string, std::string> all = {{"BRIVANTA_TRAKT_CLIENT_ID", "t"},
                                                     {"BRIVANTA_TRAKT_CLIENT_SECRET", "ts"},
                                                     {"BRIVANTA_SIMKL_CLIENT_ID", "s"},
                                                     {"BRIVANTA_SIMKL_CLIENT_SECRET", "ss"}};
    // Trakt needs both id and secret, so the id alone fails. With "{nope" and every variable set,
    // both trackers pass, yet "plex" gets the JSON text: a file problem is reported ahead of the
    // unknown-tracker text.
    const Case cases[] = {
        {"only the Trakt id", {{}, std::nullopt, {{"BRIVANTA_TRAKT_CLIENT_ID", "t"}}},
         trakt_credentials_missing_text(dir / "trackers.json"), simkl_credentials_missing_text(dir / "trackers.json"), std::string(kUnknownTracker)},
        {"Simkl needs no secret", {{}, std::nullopt, {{"BRIVANTA_SIMKL_CLIENT_ID", "s"}}},
         trakt_credentials_missing_text(dir / "trackers.json"), "ok", std::string(kUnknownTracker)},
        {"a broken file counts only where values are missing", {{}, "{nope", all}, "ok", "ok",
         credentials_not_json_text(dir / "trackers.json")},
        {"a broken file and no Trakt secret", {{}, "{nope", {{"BRIVANTA_TRAKT_CLIENT_ID", "t"}}},
         credentials_not_json_text(dir / "trackers.json"), credentials_not_json_text(dir / "trackers.json"), credentials_not_json_text(dir / "trackers.json")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto got = gather(c.sources, dir);
        EXPECT_EQ(check("trakt", got), c.trakt);
        EXPECT_EQ(check("simkl", got), c.simkl);
        EXPECT_EQ(check("plex", got), c.other);
    }
}

// Spells the messages out in full. The table above builds its expected texts with the same
// functions as the code, so a changed wording would pass there and fail here.
TEST_F(Credentials, TextsNameTheFileThatIsRead) {
    const std::string file = (dir / "trackers.json").string();
    auto missing = gather({{}, std::nullopt, {}}, dir);
    EXPECT_EQ(check("trakt", missing),
              "Trakt app credentials are not on this device. Set BRIVANTA_TRAKT_CLIENT_ID and "
              "BRIVANTA_TRAKT_CLIENT_SECRET, or " + file + " (traktClientId, traktClientSecret).");
    EXPECT_EQ(check("simkl", missing),
              "Simkl app credentials are not on this device. Set BRIVANTA_SIMKL_CLIENT_ID, or " + file +
                  " (simklClientId).");
    EXPECT_EQ(check("trakt", gather({{}, "{nope", {}}, dir)),
              "Tracker credentials file is not valid JSON. Expected " + file + ".");
    // Without a settings file only the variables are named.
    auto none = gather_tracker_credentials({}, {}, [](const char*) { return std::optional<std::string>(); });
    // The empty folder path leaves no file to mention, so the sentence ends after the variable.
    EXPECT_EQ(check("simkl", none), "Simkl app credentials are not on this device. Set BRIVANTA_SIMKL_CLIENT_ID.");
    // The process's own gathering reads the application-data folder's file.
    EXPECT_EQ(tracker_app_credentials().settings_file, platform::app_data_dir() / "trackers.json");
}

TEST_F(Credentials, ProcessSourcesIgnoreTheWorkingFolder) {
    // A trackers.json under the working folder (or its parent) must not supply credentials.
    fs::path work = home.root() / "work" / "sub";
    fs::create_directories(work / "secrets");
    fs::create_directories(work.parent_path() / "secrets");
    std::ofstream(work / "secrets" / "trackers.json") << R"({"simklClientId":"from-cwd"})";
    std::ofstream(work.parent_path() / "secrets" / "trackers.json") << R"({"simklClientId":"from-parent"})";
    fs::path data = platform::app_data_dir();
    fs::create_directories(data);
    // Holds only a Trakt id, so a Simkl id picked up from either decoy file would show.
    std::ofstream(data / "trackers.json") << R"({"traktClientId":"from-data"})";
    // The environment outranks files, so a variable set on the test machine could hide which file
    // was read.
    testing::ScopedEnv env("BRIVANTA_SIMKL_CLIENT_ID", nullptr);
    testing::ScopedEnv env2("BRIVANTA_TRAKT_CLIENT_ID", nullptr);

    // The working folder belongs to the whole process, so it is put back before the expectations
    // run.
    fs::path before = fs::current_path();
    fs::current_path(work);
    auto got = tracker_app_credentials();
    fs::current_path(before);
    EXPECT_EQ(got.trakt_client_id, "from-data");
    // Rules out the two decoy values without fixing what else the id may be.
    EXPECT_NE(got.simkl_client_id, "from-cwd");
    EXPECT_NE(got.simkl_client_id, "from-parent");
}

// Normalising does not judge the name: "plex" comes through trimmed, and the credentials check is
// what turns it down.
TEST(ProviderNames, AreTrimmedAndLowered) {
    EXPECT_EQ(normalize_provider("  TrAkT \t"), "trakt");
    EXPECT_EQ(normalize_provider("SIMKL"), "simkl");
    EXPECT_EQ(normalize_provider(" plex "), "plex");
    EXPECT_EQ(normalize_provider(""), "");
}

}  // namespace
}  // namespace brivanta::trackers
