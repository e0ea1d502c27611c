/*
 * Exercises deleting, switching and listing add-ons held in two places: synchronised packages,
 * found by their address, and account rows, found by id. Tests sign in, fill both lists with
 * store_three and make the call, then inspect the stored lists and the requests that were sent.
 * One add-on can own several packages with the same address, so package changes apply to all of
 * them together. A write to one list must leave the other alone.
 */
#include "addons/manage.h"

#include <gtest/gtest.h>

#include "addons_fixture.h"

namespace brivanta::addons {
namespace {

using testing::FakeReply;

class Manage : public testing::AddonsTest {
protected:
    // Shared by both packages of add-on A, so one address selects the pair.
    const std::string url = "https://a.example/x/%type/%query.json";
    void store_three() {
        account([&](testing::CloudAccount& a) {
            a.sync_thirdparties = json::array({
                {{"url", url}, {"type", "stream"}, {"name", "A"}},
                {{"url", url}, {"type", "subtitles"}, {"name", "A"}},
                {{"url", "https://b/%type/%query.json"}, {"type", "stream"}, {"name", "B"}},
            });
            // The rows differ on purpose: one has a text id, a "title" and an address, the other a
            // numeric id, a "name" and no address. Later tests rely on these differences.
            a.thirdparties = json::array({{{"id", "7"}, {"title", "Cat"}, {"url", "https://127.0.0.1:1/manifest.json"}},
                                          {{"id", 8}, {"name", "NoUrl"}}});
        });
    }
};

TEST_F(Manage, SyncDeleteRemovesEveryPackageOfTheAddon) {
    sign_in();
    store_three();
    // The source is matched without regard to blanks and case. In the address, letter case,
    // trailing slashes and the query are ignored, so this form still matches both packages of A.
    ASSERT_TRUE(addons_delete(*client, {" SYNC ", std::nullopt, "HTTPS://a.example/x/%type/%query.json//?k=1"}).ok());
    json stored = stored_packages();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["name"], "B");
    // The seeded package had no stamp, so writing the list back added one.
    EXPECT_TRUE(stored[0]["last_updated"].is_string());
    EXPECT_EQ(account_rows().size(), 2u);
}

TEST_F(Manage, SyncDeleteThatMatchesNothingWritesNothing) {
    sign_in();
    store_three();
    ASSERT_TRUE(addons_delete(*client, {"sync", std::nullopt, "https://none/%type/%query.json"}).ok());
    EXPECT_EQ(cloud.count("POST", "/api/v2/sync/thirdparties"), 0u);
    // With no match the call still succeeds, but the list is not written back, so the packages
    // stay unstamped.
    EXPECT_FALSE(stored_packages()[0].contains("last_updated"));
}

TEST_F(Manage, RequestsRefusedBeforeAnyCall) {
    struct Case {
        AddonMutateRequest request;
        bool activate;
        const char* error;
    };
    // For "sync" the id 5 does not help: an address is required, and one of blanks counts as
    // missing. An empty or unknown source is handled like "account", where the id must be
    // positive, so 0, -3 and no id are all refused.
    const Case cases[] = {
        {{"sync", 5, "   "}, false, "packageUrl required for sync delete"},
        {{"sync", 5, std::nullopt}, true, "packageUrl required for sync add-on"},
        {{"account", 0, "u"}, false, "Invalid add-on id"},
        {{"", -3, std::nullopt}, true, "Invalid add-on id"},
        {{"other", std::nullopt, std::nullopt}, false, "Invalid add-on id"},
    };
    for (const auto& c : cases) {
        // The two calls return different result types, so only the error text is taken out for
        // comparison.
        std::string error = c.activate ? addons_set_active(*client, c.request).error()
                                       : addons_delete(*client, c.request).error();
        EXPECT_EQ(error, c.error);
    }
    // The test never signs in, and still no request was made: the request is checked before the
    // session and the network.
    EXPECT_TRUE(cloud.requests().empty());
}

TEST_F(Manage, AccountDeleteLeavesThePackages) {
    sign_in();
    store_three();
    ASSERT_TRUE(addons_delete(*client, {"account", 8, std::nullopt}).ok());
    EXPECT_EQ(account_rows().size(), 1u);
    EXPECT_EQ(stored_packages().size(), 3u);
    // Deleting an account row does not even read the package list.
    EXPECT_EQ(cloud.count("GET", "/api/v2/sync/thirdparties"), 0u);
}

TEST_F(Manage, ActivationSwitchesAPackagesTogether) {
    sign_in();
    store_three();
    auto row = addons_set_active(*client, {"Sync", std::nullopt, "https://A.example/x/%type/%query.json", false});
    ASSERT_TRUE(row.ok()) << row.error();
    EXPECT_FALSE(row->is_active);
    json stored = stored_packages();
    EXPECT_EQ(stored[0]["isActive"], false);
    EXPECT_EQ(stored[1]["isActive"], false);
    // Package B is written back and stamped with the rest of the list, but gets no "isActive" of
    // its own.
    EXPECT_FALSE(stored[2].contains("isActive"));
    EXPECT_TRUE(stored[2]["last_updated"].is_string());

    EXPECT_EQ(addons_set_active(*client, {"sync", std::nullopt, "https://gone/x", true}).error(), "Sync package not found");
    // The returned row is looked up in the list that the write answers with. An empty answer
    // therefore fails the call although the write went through.
    cloud.script("POST", "/api/v2/sync/thirdparties", FakeReply::ok(json::array()));
    EXPECT_EQ(addons_set_active(*client, {"sync", std::nullopt, url, true}).error(),
              "Updated but package missing from sync list");
}

TEST_F(Manage, ActivationOfAnAccountRowSendsTheWholeRecord) {
    sign_in();
    store_three();
    // The number 7 finds the row whose stored id is the text "7", and the id is sent back as text.
    auto row = addons_set_active(*client, {"account", 7, std::nullopt, false});
    ASSERT_TRUE(row.ok()) << row.error();
    auto sent = cloud.requests("PUT", "/api/account/thirdparties").at(0).json_body();
    EXPECT_EQ(sent["id"], "7");
    // The row has no "name", so its "title" is sent in its place.
    EXPECT_EQ(sent["third_party_name"], "Cat");
    EXPECT_EQ(sent["is_active"], false);
    EXPECT_FALSE(row->is_active);

    EXPECT_EQ(addons_set_active(*client, {"account", 99, std::nullopt, true}).error(), "Add-on id=99 not in account list");
    // Row 8 exists but has no address, and without one the complete record cannot be sent.
    EXPECT_EQ(addons_set_active(*client, {"account", 8, std::nullopt, true}).error(),
              "Add-on has no manifest URL on server");
}

TEST_F(Manage, TheListShowsAccountRowsThenPackagesWithoutOrionPackages) {
    sign_in();
    store_three();
    account([](testing::CloudAccount& a) {
        // This Orion package must not show up in the list, while the Orion account row added next
        // to it must, with its own kind "orion".
        a.sync_thirdparties.push_back({{"name", "Orion"}, {"url", "https://o/%type/%query.json"}});
        a.thirdparties.push_back({{"id", 12}, {"name", "ORION"}, {"manifest", "https://o/manifest.json"}});
    });
    auto rows = thirdparties_list(*client);
    ASSERT_TRUE(rows.ok()) << rows.error();
    std::vector<std::string> seen;
    for (const auto& r : *rows) seen.push_back(r.source + ":" + r.name + ":" + r.kind);
    EXPECT_EQ(seen, (std::vector<std::string>{"account:Cat:catalog", "account:NoUrl:catalog", "account:ORION:orion",
                                              "sync:A:stream", "sync:A:subtitles", "sync:B:stream"}));

}

TEST_F(Manage, AListThatCannotBeReadFailsTheAnswerWithItsText) {
    sign_in();
    store_three();
    ASSERT_TRUE(thirdparties_list(*client).ok());  // the once-per-run promotion has read the lists
    for (const char* path : {"/api/account/thirdparties", "/api/v2/sync/thirdparties"}) {
        cloud.script("GET", path, FakeReply::raw(503, "down"));
        auto rows = thirdparties_list(*client);
        // One unreadable list is enough to fail the whole answer; the rows of the other list are
        // not returned as a partial result.
        ASSERT_FALSE(rows.ok()) << path;
        EXPECT_EQ(rows.error(), "HTTP 503 Service Unavailable: down") << path;
    }
}

TEST_F(Manage, SignedOutListIsEmpty) {
    auto rows = thirdparties_list(*client);
    // Being signed out is no error for the list, unlike for an install, which fails with "Not
    // signed in".
    ASSERT_TRUE(rows.ok()) << rows.error();
    EXPECT_TRUE(rows->empty());
}

}  // namespace
}  // namespace brivanta::addons
