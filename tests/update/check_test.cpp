/*
 * Runs update_check against a local fake server and checks the offer or the error text that comes
 * back. The fixture puts one reply on the server, then asks as version 1.0.0, build 128, so a
 * table row is usually one server answer with its expected result. The package and manifest
 * helpers build valid JSON that the rows then bend. Failures are expected as text in the result's
 * error field, with no manifest beside it. The expected texts name linux-x86_64, so the tests hold
 * for a build for that target.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "fakes/fake_tmdb.h"
#include "fakes/fake_update_server.h"
#include "update/manifest.h"
#include "update/minisign.h"

namespace brivanta::update {
namespace {

using testing::FakeUpdateServer;

json package(std::string url = "https://updates.example/setup.run", std::string sig = "sig-text") {
    return {{"url", url}, {"signature", sig}};
}

// Builds a manifest that passes as it stands, with packages for two targets. Fields in extra are
// laid over the top level last, so they add a field such as minBuild or replace one already set.
json manifest(int64_t build, std::string severity = "optional", json extra = json::object()) {
    json m = {{"version", "1.1.0"},
              {"build", build},
              {"severity", severity},
              {"targets", {{"linux-x86_64", package()}, {"windows-x86_64", package("https://w/")}}}};
    for (auto& [k, v] : extra.items()) m[k] = v;
    return m;
}

class UpdateCheck : public ::testing::Test {
protected:
    // The reply has to be in place before update_check runs, as the call fetches it at once. The
    // default key is plain text: for these checks the setting only has to be filled in.
    UpdateCheckResult check(FakeUpdateServer::Reply reply, std::string key = "a configured key") {
        server.reply("/desktop-version", std::move(reply));
        CheckSettings s;
        s.manifest_url = server.url("/desktop-version");
        s.key_setting = std::move(key);
        s.current_version = "1.0.0";
        // The build numbers in the tables are chosen around this one: 128 is the same build and
        // 129 the next.
        s.current_build = 128;
        // Limits how long the replies that stall on purpose can hold up the test.
        s.timeout = std::chrono::milliseconds(1500);
        return update_check(s);
    }
    UpdateCheckResult check_body(const std::string& body) { return check({200, body}); }

    FakeUpdateServer server;
};

TEST_F(UpdateCheck, OffersOnlyNewerBuildsAndMarksMandatoryOnes) {
    struct Case {
        const char* what;
        json body;
        bool available;
        bool required;
    };
    // The build decides first: 100 is older than 128, so neither "required" nor a minBuild of 200
    // has any effect. For a newer build the severity is compared without regard to case but is not
    // trimmed, so " required" stays optional. A minBuild above the running build also makes the
    // update mandatory: 129 does, 128 does not. The last row is the largest signed 32-bit number.
    std::vector<Case> cases = {
        {"same build", manifest(128), false, false},
        {"newer build", manifest(129), true, false},
        {"older build, required and a high minBuild", manifest(100, "required", {{"minBuild", 200}}), false, false},
        {"required, capital R", manifest(129, "Required"), true, true},
        {"required, all capitals", manifest(129, "REQUIRED"), true, true},
        {"required with a blank around it", manifest(129, " required"), true, false},
        {"minBuild above this build", manifest(129, "optional", {{"minBuild", 129}}), true, true},
        {"minBuild of this build", manifest(129, "optional", {{"minBuild", 128}}), true, false},
        {"minBuild null", manifest(129, "optional", {{"minBuild", nullptr}}), true, false},
        {"largest build", manifest(2147483647), true, false},
    };
    for (const auto& c : cases) {
        auto r = check_body(c.body.dump());
        // The streamed part is evaluated only when the check fails, so the empty error is not
        // dereferenced on a pass.
        EXPECT_FALSE(r.error) << c.what << ": " << *r.error;
        EXPECT_EQ(r.update_available, c.available) << c.what;
        EXPECT_EQ(r.required, c.required) << c.what;
        // The manifest comes along only with an offer; for the same or an older build the result
        // holds none, though the server sent one.
        EXPECT_EQ(r.manifest.has_value(), c.available) << c.what;
        EXPECT_EQ(r.current_version, "1.0.0");
        EXPECT_EQ(r.current_build, 128);
    }
}

TEST_F(UpdateCheck, AnswersThePackageOfThisTargetInFieldOrder) {
    json m = manifest(131, "optional", {{"minBuild", 120}, {"notes", "Fixes"}, {"channel", {{"x", 1}}}});
    // The blanks around the url and the line breaks in the signature must come back unchanged.
    // Trimming is used only to decide whether a value is blank.
    m["targets"]["linux-x86_64"] = package("  https://updates.example/a.run ", "untrusted comment\nline\n");
    // Unknown fields, here and in "channel" above, are skipped without an error and do not appear
    // in the answer.
    m["targets"]["linux-x86_64"]["sha256"] = "ignored";
    auto r = check_body(m.dump());
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(to_json(r).dump(),
              R"({"currentVersion":"1.0.0","currentBuild":128,"updateAvailable":true,"required":false,)"
              R"("manifest":{"version":"1.1.0","build":131,"severity":"optional","minBuild":120,)"
              R"("url":"  https://updates.example/a.run ","signature":"untrusted comment\nline\n",)"
              R"("notes":"Fixes","target":"linux-x86_64"},"error":null})");

    auto bare = check_body(manifest(129).dump());
    ASSERT_TRUE(bare.manifest);
    // Optional fields the manifest lacks are written as null, not left out, so a reader of the
    // JSON finds the same keys each time.
    EXPECT_EQ(to_json(*bare.manifest)["minBuild"], nullptr);
    EXPECT_EQ(to_json(*bare.manifest)["notes"], nullptr);

    // A target given twice: the later entry counts.
    auto twice = check_body(
        R"({"version":"1","build":129,"severity":"x","targets":{"linux-x86_64":{"url":"https://a/","signature":"s"},)"
        R"("linux-x86_64":{"url":"https://b/","signature":"s"}}})");
    ASSERT_TRUE(twice.manifest) << twice.error.value_or("");
    EXPECT_EQ(twice.manifest->url, "https://b/");

    // Three checks have been made by now; the first request stands for them, as they share the
    // same settings.
    auto request = server.requests().front();
    EXPECT_EQ(request.path, "/desktop-version");
    auto agent = request.headers.find("User-Agent");
    ASSERT_NE(agent, request.headers.end());
    EXPECT_EQ(agent->second, "Brivanta/1.0.0 (linux-x86_64)");
}

TEST_F(UpdateCheck, RefusesMalformedManifestsAndMissingPackages) {
    const std::string no_package = "desktop-version has no package for linux-x86_64";
    const std::string empty_package = "desktop-version package for linux-x86_64 is missing url or signature";
    const std::string bad = "Update manifest JSON: ";
    json no_severity = manifest(129);
    no_severity.erase("severity");
    json other_target_broken = manifest(129);
    // This package is for another target and lacks only its signature, yet the whole manifest is
    // refused: the packages are read in full before one is picked.
    other_target_broken["targets"]["macos"] = {{"url", "https://m/"}};
    struct Case {
        const char* what;
        std::string body;
        std::string error;  // exact, or a prefix when it ends in ": "
    };
    // The rows fall into three groups: no package for this target, a package whose url or
    // signature is blank (Unicode white space counts), and JSON that does not fit the expected
    // form. The rows with a field given twice are raw text, because a json object keeps one value
    // for a key. A repeated field is an error, unlike a repeated target. 129.0 is refused although
    // it is a whole number, and 2147483648 is one above the 32-bit limit.
    std::vector<Case> cases = {
        {"only a capitalised target", json{{"version", "1"}, {"build", 129}, {"severity", "x"},
                                            {"targets", {{"Linux-x86_64", package()}}}}.dump(), no_package},
        {"only the Windows target", json{{"version", "1"}, {"build", 129}, {"severity", "x"},
                                          {"targets", {{"windows-x86_64", package()}}}}.dump(), no_package},
        {"no targets", json{{"version", "1"}, {"build", 129}, {"severity", "x"}, {"targets", json::object()}}.dump(),
         no_package},
        {"url of blanks", json{{"version", "1"}, {"build", 129}, {"severity", "x"},
                               {"targets", {{"linux-x86_64", package("   ")}}}}.dump(), empty_package},
        {"signature of Unicode white space", json{{"version", "1"}, {"build", 129}, {"severity", "x"},
                                                  {"targets", {{"linux-x86_64", package("https://a/", "\u00a0\t")}}}}.dump(),
         empty_package},
        {"no severity", no_severity.dump(), bad},
        {"a package without signature elsewhere", other_target_broken.dump(), bad},
        {"build given twice", R"({"version":"1","build":129,"build":130,"severity":"x","targets":{}})",
         bad + "duplicate field `build`"},
        {"url given twice", R"({"version":"1","build":129,"severity":"x","targets":{"linux-x86_64":)"
                            R"({"url":"https://a/","url":"https://b/","signature":"s"}}})",
         bad + "duplicate field `url`"},
        {"fractional build", manifest(129).dump().replace(manifest(129).dump().find("129"), 3, "129.0"), bad},
        {"build beyond 32 bits", manifest(2147483648LL).dump(), bad},
        {"text after the object", manifest(129).dump() + " {}", bad},
        {"an HTML page", "<html><body>Maintenance</body></html>", bad},
        {"an array", "[]", bad},
    };
    for (const auto& c : cases) {
        auto r = check_body(c.body);
        ASSERT_TRUE(r.error) << c.what;
        // The ending ": " marks a prefix, which leaves the parser's own wording open. The size
        // test comes first because size() - 2 would wrap round for a shorter string. rfind with
        // position 0 looks only at the start, so a result of 0 means "begins with".
        if (c.error.size() >= 2 && c.error.substr(c.error.size() - 2) == ": ")
            EXPECT_EQ(r.error->rfind(c.error, 0), 0u) << c.what << ": " << *r.error;
        else
            EXPECT_EQ(*r.error, c.error) << c.what;
        EXPECT_FALSE(r.update_available) << c.what;
        EXPECT_FALSE(r.required) << c.what;
        EXPECT_FALSE(r.manifest) << c.what;
    }
}

TEST_F(UpdateCheck, ReportsHttpAndNetworkFailuresAsText) {
    using Stall = FakeUpdateServer::Stall;
    struct Case {
        const char* what;
        FakeUpdateServer::Reply reply;
        std::string error;  // exact, or a prefix when it ends in ": "
    };
    // The two stalls differ in how far the answer got. With no head there is no status, so it is a
    // network error. With the head in and the body cut off, the check goes on to parse what it has
    // and reports a JSON error.
    std::vector<Case> cases = {
        {"service unavailable", {503, "down"}, "Update check HTTP 503 Service Unavailable"},
        {"not found", {404, ""}, "Update check HTTP 404 Not Found"},
        {"a status without reason", {599, "x"}, "Update check HTTP 599 <unknown status code>"},
        {"no answer at all", {200, "", Stall::BeforeHead}, "Update check network: "},
        {"an answer cut off in its body", {200, manifest(129).dump(), Stall::InBody}, "Update manifest JSON: "},
    };
    for (const auto& c : cases) {
        auto r = check(c.reply);
        ASSERT_TRUE(r.error) << c.what;
        // No size test is needed here, as each expected text in this table is longer than two
        // characters.
        if (c.error.substr(c.error.size() - 2) == ": ") EXPECT_EQ(r.error->rfind(c.error, 0), 0u) << *r.error;
        else EXPECT_EQ(*r.error, c.error) << c.what;
        EXPECT_FALSE(r.manifest);
    }

    // Built without the fixture's helper, since the address must be one where nothing answers. The
    // timeout is not given and stays at its default.
    CheckSettings refused{testing::closed_origin() + "/desktop-version", "a key", "1.0.0", 128};
    auto r = update_check(refused);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->rfind("Update check network: ", 0), 0u) << *r.error;
}

TEST_F(UpdateCheck, WithoutAKeyNothingIsFetched) {
    for (std::string key : {"", "REPLACE_WITH_PUBKEY"}) {
        // The server holds a valid, newer build, so a missing offer can only come from the key
        // setting.
        auto r = check({200, manifest(129).dump()}, key);
        // An empty optional does not equal a string, so this also proves that an error was set.
        EXPECT_EQ(r.error, std::string(kKeyNotConfigured));
        EXPECT_FALSE(r.update_available);
        EXPECT_FALSE(r.manifest);
    }
    // The key is looked at before the network: after both rounds the server has not seen one
    // request.
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace brivanta::update
