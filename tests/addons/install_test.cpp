/*
 * Runs add-on preview, install and Orion install against a local TLS manifest server and a fake
 * cloud account, then checks the returned row, the requests the account received and the lists it
 * holds afterwards. Most tests sign in, seed the account, set the manifest and make the call, in
 * that order. A manifest with streams or subtitles ends up in the synchronised package list, a
 * catalogue-only one in an account row, and Orion in an account row alone. Request counts add up
 * over a whole test, so a count checked at its end covers all the calls before it.
 */
#include "addons/install.h"

#include <gtest/gtest.h>

#include <cctype>

#include "addons_fixture.h"

namespace brivanta::addons {
namespace {

using testing::FakeAddonServer;
using testing::FakeReply;
using testing::manifest_with;

class Install : public testing::AddonsTest {
protected:
    FakeAddonServer server{FakeAddonServer::Tls::On};
};

TEST_F(Install, PreviewSummarisesWithoutAnAccount) {
    // The resource list mixes spellings and forms: "Streams" and "stream" fold into one "stream",
    // the object counts by its name as "subtitles", "meta" is dropped, and the non-empty catalogs
    // add "catalog". That makes a packagesCount of 3. The version is a number, not text, and is
    // reported as null.
    server.set("/manifest.json?cfg=1", manifest_with({"Streams", {{"name", "subtitle"}}, "meta", "stream"},
                                                     {{"description", "D"}, {"version", 3}, {"catalogs", {{{"id", "top"}}}}}));
    // The blanks around the address are trimmed. The query stays in "url", since it is part of
    // what is fetched, but is cut from "urlHint".
    auto s = addons_preview_manifest(*client, "  " + server.manifest_url() + "?cfg=1 ");
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(to_json(*s).dump(),
              R"({"url":")" + server.manifest_url() + R"(?cfg=1","urlHint":")" + server.manifest_url() +
                  R"(","name":"Example","description":"D","version":null,"resources":["stream","subtitles","catalog"],)"
                  R"("packagesCount":3,"hasCatalog":true,"installPath":"stream","ok":true,"error":null})");
    // Nothing was asked of the account, so a preview works without signing in.
    EXPECT_EQ(cloud.requests().size(), 0u);

    struct Case {
        json manifest;
        const char* path;
        const char* error;
    };
    // A "catalog" resource is enough for the catalog path even when the catalogs array is empty,
    // and so are catalogs without any resources. In the last case the manifest is wrapped in an
    // array and its first element is read; its stream resource wins over its catalogs.
    const Case cases[] = {
        {json{{"name", "C"}, {"catalogs", {{{"id", "c"}}}}}, "catalog", nullptr},
        {json{{"resources", {"catalog"}}, {"catalogs", json::array()}}, "catalog", nullptr},
        {json{{"name", "M"}, {"resources", {"meta"}}}, "invalid", "Not a stream/subtitles or catalog add-on"},
        {json::array({json{{"resources", {"stream"}}, {"catalogs", {1}}}}), "stream", nullptr},
    };
    for (const auto& c : cases) {
        server.set_manifest(c.manifest);
        auto r = addons_preview_manifest(*client, server.manifest_url());
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r->install_path, c.path) << c.manifest.dump();
        // A null in the table means that no error is expected; value_or turns an absent error into
        // empty text so that the two can be compared.
        EXPECT_EQ(r->error.value_or(""), c.error ? c.error : "");
    }

    server.set_raw("/gone.json", "nope", 404);
    // A manifest that cannot be fetched still gives a successful result, with ok false and the
    // HTTP text inside the preview. Only an address refused up front, as in the last check of this
    // test, fails the result itself.
    auto gone = addons_preview_manifest(*client, server.origin() + "/gone.json");
    ASSERT_TRUE(gone.ok());
    EXPECT_FALSE(gone->ok);
    EXPECT_EQ(gone->install_path, "invalid");
    EXPECT_EQ(gone->name, "");
    EXPECT_EQ(*gone->error, "Manifest HTTP 404 Not Found: nope");
    EXPECT_EQ(addons_preview_manifest(*client, "http://x/manifest.json").error(), "Manifest URL must use https://");
}

// An add-on that offers streams and subtitles keeps both packages; installing again replaces
// them and leaves the other add-ons' packages (and their stamps) as they were, apart from Orion
// packages, which never stay in the synchronised list.
TEST_F(Install, StreamAndSubtitlesPackagesAreStoredFirstAndKept) {
    sign_in();
    json other = {{"url", "https://other/%type/%query.json"}, {"type", "stream"}, {"last_updated", "2020-01-01T00:00:00Z"}};
    json orion = {{"name", " ORION "}, {"url", "https://o/%type/%query.json"}, {"type", "stream"}};
    // The seeded list holds one package that must survive unchanged and one Orion package, named
    // with blanks and capitals, that must go with the first write.
    account([&](testing::CloudAccount& a) { a.sync_thirdparties = json::array({other, orion}); });
    server.set_manifest(manifest_with({"stream", "subtitles"}));

    // The second round installs the same add-on again, this time inactive. Both rounds must end
    // with 3 packages: two of this add-on plus the other one. Appending instead of replacing would
    // give 5 after the second round.
    for (int round = 0; round < 2; ++round) {
        auto row = addons_install(*client, server.manifest_url(), round == 0);
        ASSERT_TRUE(row.ok()) << row.error();
        // One row is returned although two packages are stored: it describes the stream package,
        // with id 0 because synchronised packages are addressed by their URL.
        EXPECT_EQ(to_json(*row).dump(),
                  R"({"id":0,"name":"Example","urlHint":")" + server.package_url() + R"(","packageUrl":")" +
                      server.package_url() + R"(","isActive":)" + (round == 0 ? "true" : "false") +
                      R"(,"kind":"stream","source":"sync","manageable":true,"resources":[]})");
        json stored = stored_packages();
        ASSERT_EQ(stored.size(), 3u) << stored.dump();
        EXPECT_EQ(stored[0]["type"], "stream");
        EXPECT_EQ(stored[1]["type"], "subtitles");
        EXPECT_TRUE(stored[1]["last_updated"].is_string());
        // Comparing the whole object also proves that the 2020 stamp was not renewed.
        EXPECT_EQ(stored[2], other);
    }
    EXPECT_EQ(cloud.count("POST", "/api/account/thirdparties"), 0u);
}

// A reinstall replaces every stored package of the add-on: a resource the new manifest no
// longer offers goes, whatever letter case, query or trailing slash its stored address has.
TEST_F(Install, AReinstallDropsThePackagesTheManifestNoLongerOffers) {
    sign_in();
    json other = {{"url", "https://other/%type/%query.json"}, {"type", "subtitles"}};
    account([&](testing::CloudAccount& a) { a.sync_thirdparties = json::array({other}); });
    server.set_manifest(manifest_with({"stream", "subtitles"}));
    ASSERT_TRUE(addons_install(*client, server.manifest_url(), true).ok());
    ASSERT_EQ(stored_packages().size(), 3u);
    std::string shouted = server.package_url();
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Index 1 is the subtitles package, because an install puts its own packages first: stream,
    // subtitles, then the other add-on's. If addresses were compared exactly, this altered one
    // would survive the reinstall and leave 3 packages instead of 2.
    account([&](testing::CloudAccount& a) { a.sync_thirdparties[1]["url"] = shouted + "/?old=1"; });  // subtitles

    server.set_manifest(manifest_with({"stream"}));
    ASSERT_TRUE(addons_install(*client, server.manifest_url(), true).ok());
    json stored = stored_packages();
    ASSERT_EQ(stored.size(), 2u) << stored.dump();
    EXPECT_EQ(stored[0]["type"], "stream");
    EXPECT_EQ(stored[0]["url"], server.package_url());
    EXPECT_EQ(stored[1]["url"], other["url"]);
}

TEST_F(Install, CatalogueOnlyAddonsBecomeAnAccountRow) {
    sign_in();
    server.set_manifest(json{{"name", "Cats"}, {"resources", {"catalog"}}, {"catalogs", {{{"id", "c"}}}}});
    auto row = addons_install(*client, server.manifest_url(), true);
    ASSERT_TRUE(row.ok()) << row.error();
    EXPECT_EQ(row->source, "account");
    EXPECT_EQ(row->name, "Cats");
    // 100 is the id the fake account gave the new row.
    EXPECT_EQ(row->id, 100);
    EXPECT_TRUE(row->manageable);
    auto sent = cloud.requests("POST", "/api/account/thirdparties");
    ASSERT_EQ(sent.size(), 1u);
    // The account gets the address without "/manifest.json", and an empty id marks the request as
    // a create.
    EXPECT_EQ(sent[0].json_body()["url"], server.origin());
    EXPECT_EQ(sent[0].json_body()["id"], "");

    // A create answer without a row: the listed row of that name.
    cloud.script("POST", "/api/account/thirdparties", FakeReply::ok_without_data());
    // Row 9 differs from the installed row's name only in letter case and stands after it. The
    // expected answer is still 100, the earlier row with the exact name.
    account([](testing::CloudAccount& a) { a.thirdparties.push_back({{"id", 9}, {"name", "cats"}}); });
    auto listed = addons_install(*client, server.manifest_url(), true);
    ASSERT_TRUE(listed.ok()) << listed.error();
    EXPECT_EQ(listed->id, 100);
}

TEST_F(Install, RefusalsComeBeforeAnyAccountWrite) {
    sign_in();
    struct Case {
        json manifest;
        std::string url_suffix;
        std::string error;
    };
    // Orion is recognised either by the manifest's name, with blanks and case ignored, or by a
    // query key in the address. Such an add-on has to go through orion_install, so the general
    // install refuses it.
    const Case cases[] = {
        {manifest_with({"stream"}, {{"name", "  ORION "}}), "", std::string(kOrionRefused)},
        {manifest_with({"stream"}), "?ORION=abc", std::string(kOrionRefused)},
        {manifest_with({"meta"}), "", "Not a stream/subtitles or catalog add-on"},
    };
    for (const auto& c : cases) {
        server.set("/manifest.json" + c.url_suffix, c.manifest);
        auto r = addons_install(*client, server.manifest_url() + c.url_suffix, true);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.error);
    }
    // Checked after the loop, so neither the synchronised list nor the account rows were written
    // in any of the cases.
    EXPECT_EQ(cloud.count("POST", "/api/v2/sync/thirdparties"), 0u);
    EXPECT_EQ(cloud.count("POST", "/api/account/thirdparties"), 0u);
}

TEST_F(Install, ASignedOutInstallFailsAfterTheFetch) {
    server.set_manifest(manifest_with({"stream"}));
    EXPECT_EQ(addons_install(*client, server.manifest_url(), true).error(), "Not signed in");
    // The single manifest request shows that the session is checked after the fetch, so a bad
    // manifest would be reported before the missing sign-in.
    EXPECT_EQ(server.count("/manifest.json"), 1u);
}

TEST_F(Install, OrionIsCreatedOnceAndThenUpdated) {
    sign_in();
    server.set_manifest(json{{"name", " ORION "}, {"resources", {"stream"}}});
    auto created = orion_install(*client, server.manifest_url(), true);
    ASSERT_TRUE(created.ok()) << created.error();
    EXPECT_EQ(created->kind, "orion");
    // The name is matched loosely but kept as the manifest writes it.
    EXPECT_EQ(created->name, " ORION ");
    ASSERT_EQ(account_rows().size(), 1u);

    // This manifest's name says nothing about Orion; the "Orion=k" key in the address is enough to
    // accept it.
    server.set("/manifest.json?Orion=k", json{{"name", "Cinema"}});
    auto updated = orion_install(*client, server.manifest_url() + "?Orion=k", false);
    ASSERT_TRUE(updated.ok()) << updated.error();
    auto puts = cloud.requests("PUT", "/api/account/thirdparties");
    ASSERT_EQ(puts.size(), 1u);
    // The row from the first call is found again, so its id goes out, as text, in a PUT and no
    // second row appears. The name sent is "Orion", not the manifest's "Cinema".
    EXPECT_EQ(puts[0].json_body()["id"], "100");
    EXPECT_EQ(puts[0].json_body()["third_party_name"], "Orion");
    EXPECT_FALSE(updated->is_active);
    EXPECT_EQ(account_rows().size(), 1u);
    EXPECT_EQ(cloud.count("POST", "/api/v2/sync/thirdparties"), 0u);

    // With neither the name nor the key in the address, the call is refused.
    server.set_manifest(json{{"name", "Cinema"}});
    EXPECT_EQ(orion_install(*client, server.manifest_url(), true).error(),
              "URL does not look like an Orion manifest (name/orion= key)");
}

TEST_F(Install, OrionAnswerWithoutARowIsBuiltHere) {
    sign_in();
    account([](testing::CloudAccount& a) {
        // The first row has the right name but an id that is no number, so it cannot be the one to
        // update. The second is recognised by the "orion=" key in its manifest address, and its id
        // 31 is used.
        a.thirdparties = json::array({{{"id", "abc"}, {"name", "Orion"}}, {{"id", 31}, {"manifest", "https://x/?orion=1"}}});
    });
    cloud.script("PUT", "/api/account/thirdparties", FakeReply::ok_without_data());
    // An empty array yields no manifest name, so the name and the "stream" resource of the
    // expected row do not come from the manifest.
    server.set_manifest(json::array());
    auto row = orion_install(*client, server.manifest_url(), true);
    ASSERT_TRUE(row.ok()) << row.error();
    EXPECT_EQ(cloud.requests("PUT", "/api/account/thirdparties").at(0).json_body()["id"], "31");
    EXPECT_EQ(to_json(*row).dump(),
              R"({"id":31,"name":"Orion","urlHint":")" + server.manifest_url() + R"(","packageUrl":")" +
                  server.manifest_url() +
                  R"(","isActive":true,"kind":"orion","source":"account","manageable":true,"resources":["stream"]})");
}

}  // namespace
}  // namespace brivanta::addons
