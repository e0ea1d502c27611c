/*
 * Covers the debrid resolver code: provider names, key texts, row display and order, and the list,
 * delete and upsert calls against the account. An upsert settles the provider and the key, may
 * check the key with the provider, posts a record and returns the saved row. The fixture's fake
 * cloud and fake debrid services record their requests, so the tests assert both what was sent and
 * what was not. The stored key, the login and the hint are followed closely, since a full key must
 * not show up in rows or error texts.
 */
#include "addons/resolvers.h"

#include <gtest/gtest.h>

#include "addons_fixture.h"

namespace brivanta::addons {
namespace {

using testing::FakeReply;
using testing::kEmail;

TEST(ResolverTexts, ProviderNamesAndKeyTexts) {
    const std::pair<const char*, const char*> names[] = {
        {"  Real-Debrid ", "realdebrid"}, {"PM", "premiumize"}, {"Debrid_Link com", "debridlink"},
        {"ad", "alldebrid"},              {"TorBox", "torbox"}, {"pikpak", "pikpak"},
    };
    // Names are trimmed, lowercased and stripped of blanks, hyphens and underscores before the
    // lookup, which also knows short forms: "Debrid_Link com" is looked up as "debridlinkcom". A
    // dot is kept, so "Real.Debrid" is unknown, and the error quotes the reduced form, not the
    // typed one.
    for (const auto& [typed, id] : names) EXPECT_EQ(*normalize_resolver_provider(typed), id) << typed;
    EXPECT_EQ(normalize_resolver_provider("Real.Debrid").error(), "Unsupported resolver 'real.debrid'");
    EXPECT_EQ(normalize_resolver_provider("Real Debrid X").error(), "Unsupported resolver 'realdebridx'");
    EXPECT_EQ(normalize_resolver_provider("   ").error(), "Unsupported resolver ''");

    EXPECT_EQ(*check_resolver_key_text("  AbCdEfGh  "), "AbCdEfGh");
    EXPECT_EQ(check_resolver_key_text(" \t ").error(), "API key is empty");
    EXPECT_EQ(check_resolver_key_text("HtTpS://x.example/key").error(), "API key must not be a URL");
    EXPECT_EQ(check_resolver_key_text("HTTP://").error(), "API key must not be a URL");
    EXPECT_EQ(check_resolver_key_text("abcdefg").error(), "API key looks too short");

    EXPECT_EQ(resolver_providers().size(), 9u);
    // The index pins the order of the provider list as well as the label.
    EXPECT_EQ(resolver_providers_json()[4].dump(), R"({"id":"debridlink","label":"Debrid-Link"})");
}

TEST(ResolverRows, HintsAndDefaults) {
    // The last four characters are shown only when the key is longer than that, because for "abcd"
    // they would be the whole key. The accented case shows that characters are counted, not bytes.
    // An empty or non-text key has no hint.
    const std::pair<json, std::optional<std::string>> hints[] = {
        {json("abc"), "••••"},          {json("abcd"), "••••"},        {json("abcde"), "••••bcde"},
        {json("ééééé"), "••••éééé"},    {json(""), std::nullopt},      {json(5), std::nullopt},
    };
    for (const auto& [key, hint] : hints)
        EXPECT_EQ(resolver_row(json{{"api_key", key}}).key_hint, hint) << key.dump();
    EXPECT_EQ(to_json(resolver_row(json::array())).dump(),
              R"({"id":0,"name":"Resolver","isActive":false,"addToCloud":true,"keyHint":null})");
    // An empty name is kept, while a missing one becomes "Resolver". "add_to_cloud" defaults to
    // true and a value that is not a boolean leaves it so; a real false turns it off.
    EXPECT_EQ(to_json(resolver_row(json{{"id", 4}, {"name", ""}, {"is_active", true}, {"add_to_cloud", "no"}})).dump(),
              R"({"id":4,"name":"","isActive":true,"addToCloud":true,"keyHint":null})");
    EXPECT_FALSE(resolver_row(json{{"add_to_cloud", false}}).add_to_cloud);
    EXPECT_EQ(resolver_row(json{{"id", 1.5}}).id, 0);

    std::vector<ResolverRowDto> rows = {resolver_row(json{{"name", "zeta"}, {"is_active", true}}),
                                        resolver_row(json{{"name", "Alpha"}}),
                                        resolver_row(json{{"id", 1}, {"name", "Beta"}, {"is_active", true}}),
                                        resolver_row(json{{"id", 2}, {"name", "beta"}, {"is_active", true}})};
    // Active rows come first, then names in order regardless of case. "Alpha" would lead by name
    // but is inactive, so it ends up last.
    sort_resolver_rows(rows);
    std::vector<std::string> order;
    for (const auto& r : rows) order.push_back(r.name + std::to_string(r.id));
    EXPECT_EQ(order, (std::vector<std::string>{"Beta1", "beta2", "zeta0", "Alpha0"}));

    // The key goes out under two names, and so does the active flag. Id 0 stands for a new
    // resolver and is left out of the body; a real id such as 3 is included.
    EXPECT_EQ(resolver_record_body("torbox", "k", false, true, 0).dump(),
              R"({"active":false,"add_to_cloud":true,"apiKey":"k","credential":"k","is_active":false,"name":"torbox"})");
    EXPECT_EQ(resolver_record_body("torbox", "k", true, false, 3)["id"], 3);
}

class Resolvers : public testing::AddonsTest {
protected:
    // Returns the bodies of the save requests in the order they arrived, refused ones included, so
    // index 0 is the test's first attempt.
    json saved_bodies() {
        json out = json::array();
        for (const auto& r : cloud.requests("POST", "/api/account/resolvers")) out.push_back(r.json_body());
        return out;
    }
};

TEST_F(Resolvers, ListAndDelete) {
    sign_in();
    addon_routes.set_resolvers(kEmail, json::array({{{"id", 1}, {"name", "zeta"}, {"is_active", true}, {"api_key", "secret-1234"}},
                                                    {{"id", 2}, {"name", "Alpha"}},
                                                    {{"id", 3}, {"name", "beta"}, {"is_active", true}}}));
    auto rows = resolvers_list(*client);
    ASSERT_TRUE(rows.ok()) << rows.error();
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[0].name, "beta");
    // The row sorted second is "zeta", whose key "secret-1234" shows only its last four
    // characters.
    EXPECT_EQ((*rows)[1].key_hint, std::optional<std::string>("••••1234"));

    ASSERT_TRUE(resolvers_delete(*client, 2).ok());
    EXPECT_EQ(addon_routes.resolvers(kEmail).size(), 2u);
    EXPECT_EQ(resolvers_delete(*client, 0).error(), "Invalid resolver id");
    EXPECT_EQ(resolvers_delete(*client, -3).error(), "Invalid resolver id");
    // The count is still 1 after the calls with ids 0 and -3, so those are refused before a
    // request goes out.
    EXPECT_EQ(cloud.count("DELETE", "/api/account/resolvers/{}"), 1u);

    // A refusal can come with HTTP 200; the message in the body decides, not the status.
    cloud.script("DELETE", "/api/account/resolvers/{}", FakeReply::refused(200, "in use"));
    EXPECT_EQ(resolvers_delete(*client, 1).error(), "in use");
    cloud.script("GET", "/api/account/resolvers", FakeReply::raw(200, R"({"success":true,"data":{"a":1}})"));
    // Data of the wrong shape gives an empty list, whereas the HTTP failure below is an error that
    // quotes at most 200 characters of the body.
    EXPECT_TRUE(resolvers_list(*client)->empty());
    cloud.script("GET", "/api/account/resolvers", FakeReply::raw(502, std::string(1000, 'z')));
    EXPECT_EQ(resolvers_list(*client).error(), "HTTP 502 Bad Gateway: " + std::string(200, 'z') + "…");
}

TEST_F(Resolvers, NewKeysAreCheckedThenSaved) {
    sign_in();
    debrid.set("torbox", 200, R"({"success":true,"data":{"email":"me@x"}})");
    // The last three values are active, add to cloud and skip the provider check. The key is
    // trimmed before it is checked and saved, so the hint ends in "2345" and not in a blank.
    auto row = resolvers_upsert(*client, {std::nullopt, "TorBox", "  tb-key-12345 ", true, false, false});
    ASSERT_TRUE(row.ok()) << row.error();
    EXPECT_EQ(to_json(*row).dump(),
              R"({"id":500,"name":"torbox","isActive":true,"addToCloud":false,"keyHint":"••••2345"})");
    EXPECT_EQ(saved_bodies()[0].dump(),
              R"({"active":true,"add_to_cloud":false,"apiKey":"tb-key-12345","credential":"tb-key-12345",)"
              R"("is_active":true,"name":"torbox"})");

    // Skipped checks send nothing to the provider; refused keys save nothing.
    auto skipped = resolvers_upsert(*client, {std::nullopt, "rd", "rd-key-12345", true, true, true});
    ASSERT_TRUE(skipped.ok()) << skipped.error();
    // The one request is from the torbox upsert above.
    EXPECT_EQ(debrid.requests().size(), 1u);
    // The provider answers 200 here too; its "status" field carries the failure, and its message
    // is passed on as it is.
    debrid.set("alldebrid", 200, R"({"status":"error","error":{"message":"bad key"}})");
    EXPECT_EQ(resolvers_upsert(*client, {std::nullopt, "ad", "ad-key-12345", true, true, false}).error(), "bad key");
    EXPECT_EQ(saved_bodies().size(), 2u);

    // Id 0 is treated like no id, so a blank key has no stored one to fall back on.
    EXPECT_EQ(resolvers_upsert(*client, {0, "rd", "   ", true, true, true}).error(), "New resolver requires an API key");
    EXPECT_EQ(resolvers_upsert(*client, {std::nullopt, "rdx", "k", true, true, true}).error(),
              "Unsupported resolver 'rdx'");
}

TEST_F(Resolvers, EditsWithoutAKeyKeepTheStoredOne) {
    sign_in();
    addon_routes.set_resolvers(kEmail, json::array({{{"id", 7}, {"name", "realdebrid"}, {"credential", "stored-cred-1"}},
                                                    {{"id", 8}, {"name", "premiumize"}, {"api_key", ""}}}));
    auto kept = resolvers_upsert(*client, {7, "realdebrid", std::nullopt, false, true, true});
    ASSERT_TRUE(kept.ok()) << kept.error();
    // The record always needs a key, so an edit without one reads the stored key from the account
    // and sends it back. It is found here under "credential".
    EXPECT_EQ(saved_bodies()[0]["credential"], "stored-cred-1");
    EXPECT_EQ(saved_bodies()[0]["id"], 7);
    EXPECT_FALSE(kept->is_active);

    // A blank key counts as not given. The stored one is empty as well, so there is nothing to
    // send and the edit fails before saving, as does the edit of the unknown id 9.
    EXPECT_EQ(resolvers_upsert(*client, {8, "pm", " ", true, true, true}).error(),
              "Existing resolver has no api_key on server");
    EXPECT_EQ(resolvers_upsert(*client, {9, "pm", std::nullopt, true, true, true}).error(), "Resolver id=9 not found");
    EXPECT_EQ(saved_bodies().size(), 1u);
}

TEST_F(Resolvers, PikPakStoresARefreshTokenNeverTheLogin) {
    sign_in();
    // A check first remembers the token its sign-in got; the upsert then takes it over.
    ASSERT_TRUE(check_resolver_key(*client->http, "pikpak", testing::kPikPakLogin).ok);
    auto row = resolvers_upsert(*client, {std::nullopt, "PikPak", testing::kPikPakLogin, true, true, true});
    ASSERT_TRUE(row.ok()) << row.error();
    // Still one sign-in after both calls: the upsert used the token remembered by the check
    // instead of signing in again.
    EXPECT_EQ(pikpak_sign_ins, 1);
    EXPECT_EQ(saved_bodies()[0]["apiKey"], "pikpak-new-token");

    auto direct = resolvers_upsert(*client, {std::nullopt, "pikpak", testing::kPikPakRefresh, true, true, false});
    ASSERT_TRUE(direct.ok()) << direct.error();
    EXPECT_EQ(saved_bodies()[1]["credential"], "pikpak-refresh-2");
    // The skip flag is set, yet the credential is refused: for PikPak the text has to be resolved
    // to a token before there is anything to store.
    EXPECT_EQ(resolvers_upsert(*client, {std::nullopt, "pikpak", "nobody-at-all", true, true, true}).error(),
              "PikPak rejected the credential nobody-at-all");
}

TEST_F(Resolvers, ASaveWithoutARowIsFoundInTheList) {
    sign_in();
    addon_routes.set_resolvers(kEmail, json::array({{{"id", 1}, {"name", "torbox"}},
                                                    {{"id", 2}, {"name", "realdebrid"}},
                                                    {{"id", 3}, {"name", "RealDebrid"}}}));
    // Both saves are accepted without returning a row, so each upsert has to look for it in the
    // account's list.
    cloud.script("POST", "/api/account/resolvers", FakeReply::ok_without_data(), 2);
    auto row = resolvers_upsert(*client, {std::nullopt, "rd", "rd-key-12345", true, true, true});
    ASSERT_TRUE(row.ok()) << row.error();
    // Rows 2 and 3 both match when case is ignored; the first one served is taken.
    EXPECT_EQ(row->id, 2);
    auto last = resolvers_upsert(*client, {std::nullopt, "offcloud", "oc-key-12345", true, true, true});
    ASSERT_TRUE(last.ok()) << last.error();
    // No row is named offcloud, so the last row as served is returned. In display order the last
    // would be torbox, id 1.
    EXPECT_EQ(last->id, 3);

    addon_routes.set_resolvers(kEmail, json::array());
    cloud.script("POST", "/api/account/resolvers", FakeReply::ok_without_data());
    // The save itself went through; the error only says that an empty list offers no row to
    // return.
    EXPECT_EQ(resolvers_upsert(*client, {std::nullopt, "rd", "rd-key-12345", true, true, true}).error(),
              "Saved but resolver not found in list");
}

TEST_F(Resolvers, ASaveRefusalNeverQuotesTheKey) {
    sign_in();
    // The reply echoes the saved record, and HTTP errors quote the reply body, so the key would
    // reach the error text if it were not masked first.
    cloud.script("POST", "/api/account/resolvers",
                 FakeReply::raw(422, R"({"success":false,"record":{"credential":"rd-key-12345"}})"));
    auto refused = resolvers_upsert(*client, {std::nullopt, "rd", "rd-key-12345", true, true, true});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), R"(HTTP 422 Unprocessable Entity: {"success":false,"record":{"credential":"••••"}})");
}

TEST_F(Resolvers, AnExpiredTokenIsRenewedOnceForTheSave) {
    auto t = sign_in();
    cloud.revoke_access(t.access_token);
    auto row = resolvers_upsert(*client, {std::nullopt, "rd", "rd-key-12345", true, true, true});
    ASSERT_TRUE(row.ok()) << row.error();
    EXPECT_EQ(cloud.count("POST", "/api/v2/refresh"), 1u);
    // The first save is refused for its revoked token, one refresh follows, and the save is sent
    // again. The bodies must be equal: the retry repeats the same record under a new token.
    EXPECT_EQ(cloud.count("POST", "/api/account/resolvers"), 2u);
    EXPECT_EQ(saved_bodies()[0], saved_bodies()[1]);
}

}  // namespace
}  // namespace brivanta::addons
