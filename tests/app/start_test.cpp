// What start-up registers for the feature folders, exercised through the registrations
// themselves rather than through hooks a test hands in.
#include "app/start.h"

#include <gtest/gtest.h>

#include "addons/promotion.h"
#include "streams/fixture.h"
#include "streams/sources.h"

namespace brivanta::app {
namespace {

using testing::FakeAddonServer;

class StartHooks : public testing::StreamsTest {
protected:
    StartHooks() { addons::reset_legacy_promotion(); }
    ~StartHooks() override { addons::reset_legacy_promotion(); }
};

TEST_F(StartHooks, TheSourcesLookupPromotesOlderAccountAddonsBeforeListing) {
    sign_in();
    // An older account row whose add-on offers streams, and an empty synchronised list.
    FakeAddonServer legacy;
    legacy.set_manifest({{"id", "org.example.old"},
                         {"name", "Old"},
                         {"resources", {"stream"}},
                         {"types", {"movie", "series"}},
                         {"idPrefixes", {"tt"}}});
    legacy.set("/stream/movie/tt1.json", FakeAddonServer::streams(1, "old"));
    cloud.edit([&](testing::FakeCloudState& st) {
        st.account("a@b.c")->thirdparties = json::array({{{"id", 7}, {"name", "Old"}, {"manifest", legacy.manifest_url()}}});
        return 0;
    });

    register_sources_hooks();
    streams::StreamsEnv env = streams::registered_env(client);
    env.emit = [](const std::string&, const ordered_json&) {};
    streams::SourcesResolveRequest request;
    request.type = "movie";
    request.imdb = "tt1";
    request.request_id = "r-start";
    auto result = streams::gather_sources(env, request);
    ASSERT_TRUE(result) << result.error();

    // The row moved into the synchronised list, and the same lookup asked its add-on.
    json stored = cloud.edit([](testing::FakeCloudState& st) { return st.account("a@b.c")->sync_thirdparties; });
    ASSERT_EQ(stored.size(), 1u) << stored.dump();
    EXPECT_EQ(stored[0]["master_name"], "Old");
    EXPECT_TRUE(cloud.edit([](testing::FakeCloudState& st) { return st.account("a@b.c")->thirdparties.empty(); }));
    const streams::StreamGroup* old = nullptr;
    for (const auto& g : result->groups)
        if (g.label == "Old") old = &g;
    ASSERT_NE(old, nullptr);
    EXPECT_FALSE(old->error) << *old->error;
    EXPECT_EQ(old->items.size(), 1u);
    EXPECT_EQ(legacy.count("/stream/movie/tt1.json"), 1u);
}

}  // namespace
}  // namespace brivanta::app
