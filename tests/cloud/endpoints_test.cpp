/*
 * Checks how service addresses are formed, overridden and looked up. An override is a JSON object
 * laid over the defaults, and one bad key or value refuses the whole object. The lookup prefers an
 * in-process override to the file named by an environment variable, and it follows later changes
 * of that file. A refused file gives unreachable addresses, and its error is also what creating a
 * client returns.
 */
#include "cloud/endpoints.h"

#include <gtest/gtest.h>

#include "cloud/client.h"
#include "core/base64.h"
#include "core/files.h"
#include "fakes/fake_cloud.h"
#include "support/test_support.h"

namespace brivanta::cloud {
namespace {

using testing::ScopedEnv;
using testing::TempHome;

TEST(Endpoints, DefaultsAreTheProductionOrigins) {
    Endpoints e = default_endpoints();
    EXPECT_EQ(e.cloud_v2, std::string(BRIVANTA_CLOUD_ORIGIN) + "/api/v2");
    EXPECT_EQ(e.cloud_account, std::string(BRIVANTA_CLOUD_ORIGIN) + "/api/account");
    EXPECT_EQ(e.cloud_v1, std::string(BRIVANTA_CLOUD_ORIGIN) + "/api/v1");
    EXPECT_EQ(e.tmdb_api_base, "https://api.tmdb.org/3");
    EXPECT_EQ(e.tmdb_api_alt_base, "https://api.themoviedb.org/3");
    EXPECT_EQ(e.tmdb_image_base, "https://image.tmdb.org");
    EXPECT_EQ(e.trakt_api_base, "https://api.trakt.tv/");
    EXPECT_EQ(e.update_origin, BRIVANTA_UPDATE_ORIGIN);
    EXPECT_EQ(e.pikpak_domains.size(), 2u);
}

TEST(Endpoints, OverridesApplyAndFaultsAreRefused) {
    // One `cloud` value feeds several addresses. Its trailing slash is dropped before `/api/v2` is
    // added, while the Trakt base gains the slash that it has to end with.
    auto e = apply_endpoint_overrides(default_endpoints(), R"({"cloud":"http://127.0.0.1:9/","traktApi":"http://t"})");
    ASSERT_TRUE(e.ok()) << e.error();
    EXPECT_EQ(e->cloud_v2, "http://127.0.0.1:9/api/v2");
    EXPECT_EQ(e->trakt_api_base, "http://t/");
    EXPECT_EQ(e->tmdb_api_base, "https://api.tmdb.org/3");  // untouched
    EXPECT_EQ(e->trusted_ca_file, "");
    auto trusted = apply_endpoint_overrides(default_endpoints(), R"({"trustedCaFile":"/tmp/ca.pem"})");
    ASSERT_TRUE(trusted.ok()) << trusted.error();
    EXPECT_EQ(trusted->trusted_ca_file, "/tmp/ca.pem");
    // The faults are a relative, empty or non-string certificate path, a misspelt key, a foreign
    // scheme, a non-string or scheme-less address, an empty domain list, a root that is no object,
    // and cut JSON.
    for (const char* bad : {R"({"trustedCaFile":"ca.pem"})", R"({"trustedCaFile":""})", R"({"trustedCaFile":1})",
                            R"({"clould":"http://x"})", R"({"cloud":"ftp://x"})", R"({"cloud":5})", R"({"cloud":"x"})",
                            R"({"pikpakDomains":[]})", R"([1])", "{"})
        EXPECT_FALSE(apply_endpoint_overrides(default_endpoints(), bad).ok()) << bad;
}

// The updater key of the file is the base64 of a minisign public-key file; anything else is
// refused with the file, and without the key the build setting stays in force (empty here).
TEST(Endpoints, AnUpdaterKeyIsTakenOnlyInTheKeyFileForm) {
    // Builds the two-line key file, a comment and then the base64 of the record, and encodes the
    // whole text once more. The mixed line endings have to be accepted too.
    auto key_file = [](std::string_view record) {
        return base64_encode("untrusted comment: minisign public key\r\n" + base64_encode(record) + "\n");
    };
    // A record is 42 bytes: the tag `Ed`, an 8-byte key id and a 32-byte key.
    const std::string record = "Ed" + std::string(8, 'i') + std::string(32, 'k');
    auto with_key = [](const json& value) { return json{{"updaterKey", value}}.dump(); };

    auto e = apply_endpoint_overrides(default_endpoints(), with_key(key_file(record)));
    ASSERT_TRUE(e.ok()) << e.error();
    EXPECT_EQ(e->updater_key, key_file(record));
    EXPECT_EQ(apply_endpoint_overrides(default_endpoints(), R"({"update":"http://127.0.0.1:9"})")->updater_key, "");

    // The last two values are well-formed files with a bad record: one is 41 bytes long, the other
    // has the right length but the tag `XX`.
    for (const json& bad : {json(1), json(""), json("not base64!"), json(base64_encode("one line only")),
                            json(key_file(record.substr(0, 41))), json(key_file("XX" + record.substr(2)))}) {
        auto refused = apply_endpoint_overrides(default_endpoints(), with_key(bad));
        ASSERT_FALSE(refused.ok()) << bad;
        EXPECT_EQ(refused.error(), "endpoints file: `updaterKey` must be the base64 of a minisign public-key file");
    }
}

TEST(Endpoints, TheFileIsFollowedAndABrokenOneReachesNothing) {
    TempHome home;
    auto file = home.root() / "endpoints.json";
    ScopedEnv env("BRIVANTA_ENDPOINTS_FILE", file.c_str());
    ASSERT_TRUE(write_file_atomic(file, R"({"cloud":"http://127.0.0.1:1"})").ok());
    EXPECT_EQ(endpoints().cloud_v1, "http://127.0.0.1:1/api/v1");
    EXPECT_TRUE(endpoints_status().ok());
    ASSERT_TRUE(write_file_atomic(file, R"({"cloud":"http://127.0.0.1:22"})").ok());
    EXPECT_EQ(endpoints().cloud_v1, "http://127.0.0.1:22/api/v1");

    // The `cloud` value is valid here, yet it is not applied, since the unknown key beside it
    // refuses the file as a whole.
    ASSERT_TRUE(write_file_atomic(file, R"({"cloud":"http://127.0.0.1:1","typo":"http://x"})").ok());
    EXPECT_EQ(endpoints_status().error(), "endpoints file: unknown key `typo`");
    Endpoints broken = endpoints();
    // The top-level name `.invalid` is reserved and never resolves, so a mistyped file cannot lead
    // requests to the production services.
    for (const auto& origin : {broken.cloud_origin, broken.tmdb_api_base, broken.torbox_api, broken.update_origin})
        EXPECT_NE(origin.find(".invalid"), std::string::npos) << origin;
    EXPECT_EQ(make_cloud_client().error(), "endpoints file: unknown key `typo`");
}

TEST(Endpoints, AFakeCanBeReachedThroughTheFileAsWell) {
    TempHome home;
    // With `false` the fake installs no in-process override, so the file is the one way to reach
    // it.
    testing::FakeCloud fake(false);
    auto file = fake.write_endpoints_file(home.root());
    ScopedEnv env("BRIVANTA_ENDPOINTS_FILE", file.c_str());
    EXPECT_EQ(endpoints(), fake.endpoints());
    EXPECT_EQ(endpoints().cloud_v2, fake.origin() + "/api/v2");
    {
        // This fake installs its override for as long as it lives. After the block the file is in
        // force again.
        testing::FakeCloud in_process;
        EXPECT_EQ(endpoints().cloud_v2, in_process.origin() + "/api/v2");  // the override wins
    }
    EXPECT_EQ(endpoints().cloud_v2, fake.origin() + "/api/v2");
}

}  // namespace
}  // namespace brivanta::cloud
