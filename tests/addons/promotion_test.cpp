#include "addons/promotion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "addons/manage.h"
#include "cloud/session.h"
#include "addons_fixture.h"

namespace brivanta::addons {
namespace {

using testing::FakeAddonServer;
using testing::FakeReply;
using testing::manifest_with;

class Promotion : public testing::AddonsTest {
protected:
    // Legacy rows are stored as plain http addresses too; the pass fetches them as stored.
    FakeAddonServer streams;
    FakeAddonServer both;
};

TEST_F(Promotion, LegacyStreamRowsMoveOnceAndCatalogueRowsStay) {
    sign_in();
    streams.set_manifest(manifest_with({"stream"}));
    both.set_manifest(manifest_with({"subtitles"}, {{"catalogs", {{{"id", "c"}}}}}));
    account([&](testing::CloudAccount& a) {
        a.thirdparties = json::array({
            {{"id", 7}, {"name", "Streams"}, {"manifest", streams.manifest_url()}, {"is_active", false}},
            {{"id", "8"}, {"name", "Both"}, {"manifest", both.manifest_url()}},
            {{"id", 9}, {"name", " orion "}, {"manifest", streams.manifest_url()}},
            {{"id", 10}, {"name", "Local"}, {"manifest", "file:///etc/passwd"}},
            {{"id", 1.5}, {"name", "Odd"}, {"manifest", "https://127.0.0.1:1/manifest.json"}},
        });
        a.sync_thirdparties = json::array({{{"name", "orion"}, {"url", "https://o/%type/%query.json"}}});
    });

    auto r = promote_legacy_addons(*client, false);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(to_json(*r).dump(),
              R"({"promotedPackages":2,"deletedAccountRows":1,"syncTotal":2,)"
              R"x("skipped":false,"detail":"promoted 2 package(s), removed 1 legacy account row(s)"})x");
    json stored = stored_packages();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]["master_name"], "Streams");
    EXPECT_EQ(stored[0]["isActive"], false);
    EXPECT_EQ(stored[1]["master_name"], "Both");
    EXPECT_EQ(stored[1]["isActive"], true);
    EXPECT_EQ(account_rows().size(), 4u);  // row 7 went; the catalogue, Orion and unusable rows stay
    EXPECT_EQ(streams.count("/manifest.json"), 1u);  // the Orion row is never fetched

    cloud.clear_requests();
    auto again = promote_legacy_addons(*client, false);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(to_json(*again).dump(),
              R"({"promotedPackages":0,"deletedAccountRows":0,"syncTotal":0,"skipped":true,)"
              R"("detail":"already promoted this session"})");
    EXPECT_TRUE(cloud.requests().empty());

    // The kept catalogue row was promoted once: a forced pass has nothing left to promote.
    auto forced = promote_legacy_addons(*client, true);
    ASSERT_TRUE(forced.ok()) << forced.error();
    EXPECT_EQ(forced->detail, "no legacy account stream add-ons to promote");
}

// A package the user deletes stays deleted: the catalogue row it came from is not promoted
// again by "Repair sync" (a forced pass) or by the next start's pass.
TEST_F(Promotion, ADeletedPackageFromAKeptRowDoesNotComeBack) {
    sign_in();
    both.set_manifest(manifest_with({"stream"}, {{"catalogs", {{{"id", "c"}}}}}));
    account([&](testing::CloudAccount& a) {
        a.thirdparties = json::array({{{"id", 8}, {"name", "Both"}, {"manifest", both.manifest_url()}}});
    });
    ASSERT_TRUE(promote_legacy_addons(*client, false).ok());
    json stored = stored_packages();
    ASSERT_EQ(stored.size(), 1u);
    auto removed = addons_delete(*client, {"sync", std::nullopt, stored[0]["url"].get<std::string>()});
    ASSERT_TRUE(removed.ok()) << removed.error();
    ASSERT_TRUE(stored_packages().empty());

    for (bool force : {true, false}) {
        reset_legacy_promotion();  // as at the next start
        auto pass = promote_legacy_addons(*client, force);
        ASSERT_TRUE(pass.ok()) << pass.error();
        EXPECT_TRUE(stored_packages().empty()) << (force ? "Repair sync" : "next start");
    }
    EXPECT_EQ(account_rows().size(), 1u);  // the catalogue row stays
}

// Without the account's rows the pass learnt nothing: the next unforced pass runs again (for
// instance once the user has signed in).
TEST_F(Promotion, AnUnreadableAccountListLeavesThePassToRunAgain) {
    auto signed_out = promote_legacy_addons(*client, false);
    ASSERT_TRUE(signed_out.ok());
    EXPECT_EQ(signed_out->detail, "no legacy account stream add-ons to promote");

    sign_in();
    streams.set_manifest(manifest_with({"stream"}));
    account([&](testing::CloudAccount& a) {
        a.thirdparties = json::array({{{"id", 3}, {"name", "S"}, {"manifest", streams.manifest_url()}}});
    });
    auto later = promote_legacy_addons(*client, false);
    ASSERT_TRUE(later.ok());
    EXPECT_EQ(later->promoted_packages, 1u);
}

TEST_F(Promotion, AFailedSaveOrAnUnreadableListWritesNothingAndRunsAgain) {
    sign_in();
    streams.set_manifest(manifest_with({"stream"}));
    account([&](testing::CloudAccount& a) {
        a.thirdparties = json::array({{{"id", 3}, {"name", "S"}, {"manifest", streams.manifest_url()}}});
    });
    cloud.script("GET", "/api/v2/sync/thirdparties", FakeReply::raw(503, "busy"));
    EXPECT_EQ(promote_legacy_addons(*client, false).error(), "HTTP 503 Service Unavailable: busy");
    cloud.script("POST", "/api/v2/sync/thirdparties", FakeReply::refused(500, "no"));
    EXPECT_EQ(promote_legacy_addons(*client, false).error().rfind("HTTP 500", 0), 0u);
    EXPECT_EQ(account_rows().size(), 1u);
    EXPECT_EQ(cloud.count("DELETE", "/api/account/thirdparties/{}"), 0u);

    auto third = promote_legacy_addons(*client, false);
    ASSERT_TRUE(third.ok()) << third.error();
    EXPECT_EQ(third->deleted_account_rows, 1u);
}

// While the pass waits on an add-on's manifest, the add-on commands and the list go on: the
// pass holds the synchronised list's lock only to re-read, merge and save it, so what they
// changed meanwhile stays.
TEST_F(Promotion, AStalledManifestFetchHoldsUpNoOtherAddonCommand) {
    sign_in();
    streams.set_manifest(manifest_with({"stream"}));
    streams.hold("/manifest.json");
    const std::string a = "https://a.example/%type/%query.json";
    const std::string b = "https://b.example/%type/%query.json";
    account([&](testing::CloudAccount& acc) {
        acc.thirdparties = json::array({
            {{"id", 3}, {"name", "Legacy"}, {"manifest", streams.manifest_url()}},
            {{"id", 7}, {"name", "Cat"}, {"manifest", "https://127.0.0.1:1/manifest.json"}},
        });
        acc.sync_thirdparties = json::array({{{"url", a}, {"type", "stream"}, {"name", "A"}},
                                             {{"url", b}, {"type", "stream"}, {"name", "B"}}});
    });

    std::atomic<bool> pass_ended{false};
    Result<PromotionReport> pass = fail("not run");
    std::thread pass_thread([&] {
        pass = promote_legacy_addons(*client, true);
        pass_ended = true;
    });
    // The bounds only keep a broken build from hanging; nothing here is timed.
    constexpr auto kBound = std::chrono::seconds(60);
    bool stalled = streams.wait_until_held(1, kBound);

    struct Outcome {
        std::string deleted, switched, row_switched;
        size_t listed = 0;
        bool pass_ended = false;  // when the commands were done
    };
    auto commands = std::async(std::launch::async, [&] {
        Outcome o;
        auto d = addons_delete(*client, {"sync", std::nullopt, a});
        o.deleted = d ? "ok" : d.error();
        auto s = addons_set_active(*client, {"sync", std::nullopt, b, false});
        o.switched = s ? "ok" : s.error();
        auto r = addons_set_active(*client, {"account", 7, std::nullopt, false});
        o.row_switched = r ? "ok" : r.error();
        auto listed = thirdparties_list(*client);
        o.listed = listed ? listed->size() : 0;
        o.pass_ended = pass_ended;
        return o;
    });
    (void)commands.wait_for(kBound);
    streams.release();
    pass_thread.join();
    Outcome o = commands.get();

    ASSERT_TRUE(stalled);
    EXPECT_FALSE(o.pass_ended);
    EXPECT_EQ(o.deleted, "ok");
    EXPECT_EQ(o.switched, "ok");
    EXPECT_EQ(o.row_switched, "ok");
    EXPECT_EQ(o.listed, 3u);  // two account rows and package B

    ASSERT_TRUE(pass.ok()) << pass.error();
    EXPECT_EQ(pass->promoted_packages, 1u);
    EXPECT_EQ(pass->deleted_account_rows, 1u);
    json stored = stored_packages();
    ASSERT_EQ(stored.size(), 2u) << stored.dump();
    EXPECT_EQ(stored[0]["master_name"], "Legacy");
    EXPECT_EQ(stored[1]["name"], "B");
    EXPECT_EQ(stored[1]["isActive"], false);
    EXPECT_EQ(pass->sync_total, 2u);
}

// A pass writes for the account whose lists it read: when another account signs in while the
// lists are read, the first account's legacy packages are not saved into the second's list.
TEST_F(Promotion, ASignInToAnotherAccountWhileTheListsAreReadSavesNothing) {
    sign_in();
    cloud.add_account("other@b.c", "pw", "Bea");
    streams.set_manifest(manifest_with({"stream"}));
    account([&](testing::CloudAccount& a) {
        a.thirdparties = json::array({{{"id", 3}, {"name", "S"}, {"manifest", streams.manifest_url()}}});
    });
    cloud.on("GET", "/api/account/thirdparties", [this](const testing::CloudRequest& r) {
        testing::CloudAccount* a = cloud.authorised(r);
        if (!a) return FakeReply::refused(401, "Unauthorized");
        FakeReply rows = FakeReply::ok(a->thirdparties);
        EXPECT_TRUE(cloud.store_signed_in_session("other@b.c", "p1"));  // the user switched meanwhile
        return rows;
    });

    auto pass = promote_legacy_addons(*client, false);
    ASSERT_FALSE(pass.ok());
    EXPECT_EQ(pass.error(), cloud::kSessionMovedOn);
    EXPECT_TRUE(cloud.edit([](testing::FakeCloudState& st) { return st.account("other@b.c")->sync_thirdparties; }).empty());
    EXPECT_EQ(account_rows().size(), 1u);
}

}  // namespace
}  // namespace brivanta::addons
