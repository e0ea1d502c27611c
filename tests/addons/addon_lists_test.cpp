#include "addons/addons.h"

#include <gtest/gtest.h>

#include <thread>

#include "catalog/catalog_fixture.h"
#include "cloud/session.h"

namespace brivanta::addons {
namespace {

using testing::FakeReply;

TEST(AddonRecords, SharedRoutines) {
    EXPECT_EQ(normalize_addon_url("A/Path//?x=1/y"), "a/path");
    EXPECT_EQ(normalize_addon_url("///"), "");
    EXPECT_EQ(addon_display_name(json{{"third_party_name", 5}, {"name", "N"}}), "addon");
    EXPECT_EQ(addon_display_name(json{{"master_name", ""}, {"title", "T"}}), "");
    EXPECT_EQ(addon_display_name(json{{"title", "T"}}), "T");
    EXPECT_EQ(addon_display_name(json::array()), "addon");
    EXPECT_EQ(addon_manifest_url(json{{"manifest", ""}, {"url", "u"}}), "");
    EXPECT_EQ(addon_manifest_url(json{{"url", "u"}}), "u");
    EXPECT_TRUE(has_orion_key("https://x/?ORION=1"));
    EXPECT_FALSE(has_orion_key("https://orion.example/"));
    EXPECT_EQ(build_thirdparty_record("0", "N", " https://a/manifest.json/manifest.json  ", true).dump(),
              R"({"active":true,"id":"","is_active":true,"manifest":" https://a/manifest.json/manifest.json  ",)"
              R"("thirdPartyName":"N","third_party_name":"N","url":"https://a"})");
    EXPECT_EQ(build_thirdparty_record("12", "N", "u", false)["id"], "12");
    EXPECT_EQ(utc_timestamp(1709622489), "2024-03-05T07:08:09Z");
    EXPECT_EQ(utc_timestamp(-5), "1970-01-01T00:00:00Z");
    std::vector<json> list = {json{{"a", 1}}, json(5)};
    stamp_last_updated(list);
    EXPECT_TRUE(list[0]["last_updated"].is_string());
    EXPECT_EQ(list[1], 5);
}

// An add-on that serves streams and subtitles has two packages with one URL: both stay.
TEST(AddonRecords, DuplicatesAreJudgedByUrlAndResourceType) {
    std::vector<json> packages = {
        {{"url", "https://A.example/x/%type/%query.json"}, {"type", "stream"}, {"n", 1}},
        {{"url", "https://a.example/x/%type/%query.json"}, {"type", "subtitles"}, {"n", 2}},
        {{"url", "https://a.example/x/%type/%query.json/"}, {"type", "Stream"}, {"n", 3}},
        {{"url", "https://a.example/x/%type/%query.json?k=1"}, {"type", "subtitles"}, {"n", 4}},
        {{"type", "stream"}, {"n", 5}},
        {{"url", 7}, {"n", 6}},
    };
    auto kept = dedupe_packages(packages);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0]["n"], 1);
    EXPECT_EQ(kept[1]["n"], 2);
}

class AddonLists : public testing::CatalogTest {};

TEST_F(AddonLists, CallsAndTheirTexts) {
    auto t = sign_in();
    account([](testing::CloudAccount& a) { a.thirdparties = json::array({{{"id", 1}, {"name", "One"}}}); });
    auto rows = list_account_thirdparties(*client, t.access_token);
    ASSERT_TRUE(rows.ok()) << rows.error();
    EXPECT_EQ(rows->size(), 1u);

    cloud.script("GET", "/api/v2/sync/thirdparties", FakeReply::raw(500, std::string(201, 'x')));
    EXPECT_EQ(list_sync_thirdparties(*client, t.access_token).error(),
              "HTTP 500 Internal Server Error: " + std::string(200, 'x') + "…");
    cloud.script("POST", "/api/v2/sync/thirdparties", FakeReply::raw(502, std::string(240, 'y')));
    EXPECT_EQ(save_sync_thirdparties(*client, t.access_token, {}).error(),
              "HTTP 502 Bad Gateway: " + std::string(240, 'y'));
    cloud.script("GET", "/api/v2/sync/thirdparties", FakeReply::raw(200, "{\"data\":[]}"));
    EXPECT_EQ(list_sync_thirdparties(*client, t.access_token).error().rfind("Bad envelope: missing field `success`", 0),
              0u);
    cloud.script("GET", "/api/v2/sync/thirdparties", FakeReply::raw(200, R"({"success":true,"data":{"a":1}})"));
    EXPECT_TRUE(list_sync_thirdparties(*client, t.access_token)->empty());
    cloud.script("POST", "/api/account/thirdparties", FakeReply::ok_without_data());
    EXPECT_TRUE(create_account_thirdparty(*client, t.access_token, json::object())->is_null());

    cloud.script("PUT", "/api/account/thirdparties", FakeReply::refused(405, "no put"));
    auto updated = update_account_thirdparty(*client, t.access_token, {{"name", "Two"}});
    ASSERT_TRUE(updated.ok()) << updated.error();
    EXPECT_EQ(cloud.count("POST", "/api/account/thirdparties"), 2u);
    cloud.script("PUT", "/api/account/thirdparties", FakeReply::refused(500, "broken"));
    EXPECT_EQ(update_account_thirdparty(*client, t.access_token, json::object()).error().rfind("HTTP 500", 0), 0u);

    cloud.script("DELETE", "/api/account/thirdparties/{}", FakeReply::raw(200, "not json"));
    EXPECT_TRUE(delete_account_thirdparty(*client, t.access_token, -3).ok());
    EXPECT_EQ(cloud.requests("DELETE", "/api/account/thirdparties/{}").back().target, "/api/account/thirdparties/-3");
    cloud.script("DELETE", "/api/account/thirdparties/{}", FakeReply::refused(200, ""));
    auto refused = delete_account_thirdparty(*client, t.access_token, 1);
    ASSERT_FALSE(refused.ok());
    // A refusal without a message still says what failed.
    EXPECT_EQ(refused.error(), "Cloud request failed");
}

// Two commands that add a package at the same time both keep theirs: the read, the change
// and the save of the list happen under one lock.
TEST_F(AddonLists, ConcurrentEditsOfTheSynchronisedListAreNotLost) {
    sign_in();
    catalog.set_delay(std::chrono::milliseconds(150));
    auto add = [&](const std::string& url) {
        return edit_sync_thirdparties(*client, [url](std::vector<json> list) -> Result<std::vector<json>> {
            list.push_back({{"url", url}, {"type", "stream"}});
            return list;
        });
    };
    Result<std::vector<json>> a = fail(""), b = fail("");
    std::thread ta([&] { a = add("https://one/%type/%query.json"); });
    std::thread tb([&] { b = add("https://two/%type/%query.json"); });
    ta.join();
    tb.join();
    ASSERT_TRUE(a.ok()) << a.error();
    ASSERT_TRUE(b.ok()) << b.error();
    json stored = cloud.edit([](testing::FakeCloudState& s) { return s.account("a@b.c")->sync_thirdparties; });
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_TRUE(stored[0].contains("last_updated"));
}

TEST_F(AddonLists, EditsRenewAnExpiredTokenOnce) {
    auto t = sign_in();
    cloud.revoke_access(t.access_token);
    auto saved = edit_sync_thirdparties(*client, [](std::vector<json> list) -> Result<std::vector<json>> {
        list.push_back({{"url", "https://x/%type/%query.json"}});
        return list;
    });
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(cloud.count("POST", "/api/v2/refresh"), 1u);
    EXPECT_EQ(saved->size(), 1u);

    auto attempt = cloud_post_attempt(*client, {{"name", "N"}}, create_account_thirdparty);
    auto created = cloud::with_session_retry(*client, attempt);
    ASSERT_TRUE(created.ok()) << created.error();
    EXPECT_EQ((*created)["name"], "N");
}

}  // namespace
}  // namespace brivanta::addons
