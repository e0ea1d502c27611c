#include "update/commands.h"

#include <gtest/gtest.h>

#include "dispatch/dispatcher.h"
#include "cloud/endpoints.h"
#include "fakes/captured_reply.h"
#include "fakes/fake_update_server.h"
#include "update/minisign.h"
#include "update/signing.h"

namespace brivanta::update {
namespace {

class UpdateCommands : public ::testing::Test {
protected:
    UpdateCommands() {
        auto e = cloud::default_endpoints();
        e.update_origin = server.origin();
        saved = cloud::set_endpoints_override(e);
    }
    ~UpdateCommands() override { cloud::set_endpoints_override(saved); }

    std::shared_ptr<testing::CapturedReply> call(const std::string& name, json args) { return testing::invoke_and_wait(name, std::move(args)); }

    testing::FakeUpdateServer server;
    std::optional<cloud::Endpoints> saved;
};

json offered() {
    return {{"version", "2.0.1"},  {"build", 140}, {"severity", "optional"}, {"minBuild", nullptr},
            {"url", "https://updates.example/setup.run"}, {"signature", "s"}, {"notes", nullptr},
            {"target", "linux-x86_64"}};
}

TEST_F(UpdateCommands, BothAreTaskCommands) {
    for (const char* name : {"update_check", "update_install"}) {
        const dispatch::Command* c = dispatch::find_command(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->mode, dispatch::Mode::Task) << name;
    }
}

TEST_F(UpdateCommands, TheInstallArgumentIsReadByKey) {
    json no_target = offered();
    no_target.erase("target");
    json float_build = offered();
    float_build["build"] = 140.5;
    json wide_build = offered();
    wide_build["build"] = 2147483648LL;
    struct Case {
        json args;
        std::string error;
    };
    std::vector<Case> cases = {
        {json::object(),
         "invalid args `manifest` for command `update_install`: command update_install missing required key manifest"},
        {{{"manifest", "x"}}, "invalid args `manifest` for command `update_install`: invalid type: string \"x\", expected a map"},
        {{{"manifest", no_target}}, "invalid args `manifest` for command `update_install`: missing field `target`"},
        {{{"manifest", float_build}}, "invalid args `manifest` for command `update_install`: invalid type: floating point `140.5`, expected i32"},
        {{{"manifest", wide_build}}, "invalid args `manifest` for command `update_install`: invalid value: integer `2147483648`, expected i32"},
    };
    for (const auto& c : cases) {
        auto r = call("update_install", c.args);
        ASSERT_TRUE(r->error) << c.args.dump();
        EXPECT_EQ(*r->error, c.error);
    }
    json bare = offered();
    bare.erase("minBuild");
    bare.erase("notes");
    auto p = read_update_package(bare);
    ASSERT_TRUE(p.ok()) << p.error();
    auto full = read_update_package(offered());
    ASSERT_TRUE(full.ok()) << full.error();
    EXPECT_EQ(to_json(*p), to_json(*full));
}

// The build's key setting is empty unless the build sets one: then nothing is offered,
// nothing is fetched and nothing is installed.
TEST_F(UpdateCommands, WithTheDefaultEmptyKeyNothingIsFetched) {
    if (updater_key_configured(BRIVANTA_UPDATER_PUBKEY)) GTEST_SKIP() << "this build sets an updater key";
    server.reply("/desktop-version", {200, R"({"version":"2","build":200,"severity":"x","targets":{}})"});
    auto check = call("update_check", json::object());
    ASSERT_TRUE(check->value);
    EXPECT_EQ(check->value->dump(),
              R"({"currentVersion":"1.0.0","currentBuild":128,"updateAvailable":false,"required":false,)"
              R"("manifest":null,"error":")" + std::string(kKeyNotConfigured) + R"("})");

    auto install = call("update_install", {{"manifest", offered()}});
    ASSERT_TRUE(install->error);
    EXPECT_EQ(*install->error, kKeyNotConfigured);
    EXPECT_TRUE(server.requests().empty());
}

// An endpoints record naming an updater key puts it in place of the build setting for both
// commands: the check asks the server, and the install verifies against that key.
TEST_F(UpdateCommands, TheEndpointsUpdaterKeyStandsInForTheBuildSetting) {
    testing::MinisignSigner signer;
    testing::MinisignSigner other;
    auto e = cloud::endpoints();
    e.updater_key = signer.key_setting();
    cloud::set_endpoints_override(e);

    const std::string installer = "#!/bin/sh\n";
    server.reply("/setup.run", {200, installer});
    json package = offered();
    package["url"] = server.url("/setup.run");
    package["signature"] = other.sign(installer, false);
    package["notes"] = "Faster start";
    server.reply("/desktop-version",
                 {200, json{{"version", "2.0.1"}, {"build", 140}, {"severity", "optional"}, {"notes", "Faster start"},
                            {"targets", {{"linux-x86_64", {{"url", package["url"]}, {"signature", package["signature"]}}}}}}
                           .dump()});
    auto check = call("update_check", json::object());
    ASSERT_TRUE(check->value);
    json answer = json::parse(check->value->dump());
    EXPECT_TRUE(answer["error"].is_null()) << answer.dump();
    EXPECT_EQ(answer["updateAvailable"], true);
    EXPECT_EQ(answer["manifest"], package);

    auto install = call("update_install", {{"manifest", package}});
    ASSERT_TRUE(install->error);
    EXPECT_EQ(*install->error, "Signature verify failed: " + std::string(kDifferentKey));
    EXPECT_EQ(server.requests().size(), 2u);
}

}  // namespace
}  // namespace brivanta::update
