#include <gtest/gtest.h>

#include "addons_fixture.h"
#include "dispatch/commands.h"
#include "dispatch/dispatcher.h"
#include "dispatch/state.h"
#include "fakes/captured_reply.h"

namespace brivanta::addons {
namespace {

using testing::FakeAddonServer;

class Commands : public testing::AddonsTest {
protected:
    Commands() { dispatch::shared_state().put(client); }
    std::shared_ptr<testing::CapturedReply> call(const std::string& name, json args) { return testing::invoke_and_wait(name, std::move(args)); }
    FakeAddonServer server{FakeAddonServer::Tls::On};
};

TEST_F(Commands, TheFourteenCommands) {
    for (const char* name : {"addons_preview_manifest", "addons_delete", "addons_set_active", "orion_install",
                             "resolvers_list", "resolvers_upsert", "resolvers_delete", "resolvers_validate",
                             "media_sources_smoke", "metadatas_list"}) {
        const dispatch::Command* c = dispatch::find_command(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->mode, dispatch::Mode::Task) << name;
    }
    // The commands that run the add-on promotion pass (many requests) are long work.
    for (const char* name : {"addons_install", "addons_repair_sync", "thirdparties_list"}) {
        const dispatch::Command* c = dispatch::find_command(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->mode, dispatch::Mode::Job) << name;
    }
    ASSERT_NE(dispatch::find_command("resolvers_providers"), nullptr);
    EXPECT_EQ(dispatch::find_command("resolvers_providers")->mode, dispatch::Mode::Sync);
}

TEST_F(Commands, RequestsAreReadByTheirRecords) {
    struct Case {
        const char* name;
        json args;
        const char* error;
    };
    const Case cases[] = {
        {"addons_preview_manifest", json::object(),
         "invalid args `request` for command `addons_preview_manifest`: command addons_preview_manifest missing "
         "required key request"},
        {"addons_preview_manifest", {{"request", json::object()}},
         "invalid args `request` for command `addons_preview_manifest`: missing field `url`"},
        {"addons_install", {{"request", {"https://x/m.json", true, 1}}},
         "invalid args `request` for command `addons_install`: invalid length 3, expected struct AddonInstallRequest "
         "with 2 elements"},
        {"orion_install", {{"request", {{"url", "u"}, {"active", "yes"}}}}, nullptr},
        {"addons_delete", {{"request", {{"source", "account"}, {"id", "7"}}}}, nullptr},
        {"addons_set_active", {{"request", {{"id", 7}}}},
         "invalid args `request` for command `addons_set_active`: missing field `source`"},
        {"resolvers_upsert", {{"request", {{"credential", "k"}}}},
         "invalid args `request` for command `resolvers_upsert`: missing field `name`"},
        {"resolvers_upsert", {{"request", {{"name", "rd"}, {"active", nullptr}}}}, nullptr},
        {"resolvers_validate", {{"request", {"rd", "k", "x"}}},
         "invalid args `request` for command `resolvers_validate`: invalid length 3, expected struct "
         "ResolverValidateRequest with 2 elements"},
        {"resolvers_delete", {{"id", 1.5}}, nullptr},
    };
    for (const auto& c : cases) {
        auto r = call(c.name, c.args);
        ASSERT_TRUE(r->error) << c.name << " " << c.args.dump();
        if (c.error) EXPECT_EQ(*r->error, c.error);
        else EXPECT_EQ(r->error->rfind("invalid args `", 0), 0u) << *r->error;
    }
    EXPECT_TRUE(cloud.requests().empty());
}

// The add-on request record, from an object or an array in field order.
TEST_F(Commands, MutateRequestForms) {
    struct Case {
        json request;
        const char* error;  // nullptr: any argument text
    };
    const Case cases[] = {
        {json{{"source", "sync"}, {"id", 7}, {"packageUrl", nullptr}, {"x", 1}}, "packageUrl required for sync delete"},
        {json::array({"account", nullptr, "u", true}), "Invalid add-on id"},
        {json::object(), "invalid args `request` for command `addons_delete`: missing field `source`"},
        {json{{"source", nullptr}}, nullptr},
        {json{{"source", "s"}, {"id", "7"}}, nullptr},
        {json{{"source", "s"}, {"id", 1.5}}, nullptr},
        {json{{"source", "s"}, {"id", 18446744073709551615ull}}, nullptr},
        {json::array({"s", 1, "u", true, 5}),
         "invalid args `request` for command `addons_delete`: invalid length 5, expected struct AddonMutateRequest "
         "with 4 elements"},
        {json::array(), nullptr},
        {json("sync"), nullptr},
    };
    for (const auto& c : cases) {
        auto r = call("addons_delete", {{"request", c.request}});
        ASSERT_TRUE(r->error) << c.request.dump();
        if (c.error) EXPECT_EQ(*r->error, c.error);
        else EXPECT_EQ(r->error->rfind("invalid args `request` for command `addons_delete`: ", 0), 0u) << *r->error;
    }
    EXPECT_TRUE(cloud.requests().empty());
}

// The page's calls, in the order the add-on screen makes them, with the page's argument keys.
TEST_F(Commands, AnAddonFromPreviewToDelete) {
    sign_in();
    server.set_manifest(testing::manifest_with({"stream", "subtitles"}));
    auto preview = call("addons_preview_manifest", {{"request", {{"url", server.manifest_url()}}}});
    ASSERT_TRUE(preview->value) << *preview->error;
    EXPECT_EQ((*preview->value)["installPath"], "stream");

    auto installed = call("addons_install", {{"request", {{"url", server.manifest_url()}, {"active", true}}}});
    ASSERT_TRUE(installed->value) << *installed->error;
    std::string package = (*installed->value)["packageUrl"];

    auto listed = call("thirdparties_list", json::object());
    ASSERT_TRUE(listed->value);
    ASSERT_EQ(listed->value->size(), 2u);
    EXPECT_EQ((*listed->value)[1]["kind"], "subtitles");

    auto off = call("addons_set_active",
                    {{"request", {{"source", "sync"}, {"id", 0}, {"packageUrl", package}, {"active", false}}}});
    ASSERT_TRUE(off->value) << *off->error;
    EXPECT_EQ((*off->value)["isActive"], false);

    auto gone = call("addons_delete", {{"request", {{"source", "sync"}, {"id", 0}, {"packageUrl", package}}}});
    ASSERT_TRUE(gone->value) << *gone->error;
    EXPECT_TRUE(gone->value->is_null());
    EXPECT_TRUE(stored_packages().empty());

    auto repaired = call("addons_repair_sync", json::object());
    ASSERT_TRUE(repaired->value) << *repaired->error;
    EXPECT_EQ((*repaired->value)["detail"], "no legacy account stream add-ons to promote");
}

TEST_F(Commands, ResolverScreenCalls) {
    sign_in();
    debrid.set("realdebrid", 200, R"({"username":"me"})");
    auto providers = call("resolvers_providers", json::object());
    ASSERT_TRUE(providers->value);
    EXPECT_EQ(providers->value->size(), 9u);

    auto valid = call("resolvers_validate", {{"request", {{"name", "Real-Debrid"}, {"credential", "rd-key-12345"}}}});
    ASSERT_TRUE(valid->value) << *valid->error;
    EXPECT_EQ((*valid->value)["username"], "me");

    auto saved = call("resolvers_upsert", {{"request",
                                            {{"id", nullptr},
                                             {"name", "Real-Debrid"},
                                             {"credential", "rd-key-12345"},
                                             {"active", true},
                                             {"addToCloud", true},
                                             {"skipValidate", false}}}});
    ASSERT_TRUE(saved->value) << *saved->error;
    EXPECT_EQ((*saved->value)["keyHint"], "••••2345");
    int64_t id = (*saved->value)["id"];

    auto rows = call("resolvers_list", json::object());
    ASSERT_TRUE(rows->value);
    EXPECT_EQ(rows->value->size(), 1u);
    auto removed = call("resolvers_delete", {{"id", id}});
    ASSERT_TRUE(removed->value) << *removed->error;
    EXPECT_TRUE(addon_routes.resolvers(testing::kEmail).empty());

    auto smoke = call("media_sources_smoke", json::object());
    ASSERT_TRUE(smoke->value);
    EXPECT_EQ((*smoke->value)["pillars"].size(), 4u);
    auto trackers = call("metadatas_list", json::object());
    ASSERT_TRUE(trackers->value) << *trackers->error;
    EXPECT_TRUE(trackers->value->empty());
}

}  // namespace
}  // namespace brivanta::addons
