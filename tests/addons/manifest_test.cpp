/*
 * Covers the add-on manifest code from a typed address to the merged package list. Pure functions
 * come first: address checks, turning a manifest document into packages, the catalogue and Orion
 * tests, and the merge of fresh packages into stored ones. The fixture tests then fetch documents
 * from a local fake server and check the error texts word for word. Most documents are built
 * inline, so each test stands on its own data.
 */
#include "addons/manifest.h"

#include <gtest/gtest.h>

#include "addons_fixture.h"

namespace brivanta::addons {
namespace {

// Scheme and extension are matched without regard to case and a query is set aside for the
// extension test, while the accepted URL keeps its typed spelling and loses only the outer blanks.
// A fragment is not set aside: "manifest.json#top" fails.
TEST(ManifestUrl, TypedUrlsAreTrimmedAndMustBeHttpsJson) {
    struct Case {
        const char* typed;
        const char* result;  // the URL, or the error text
        bool ok;
    };
    const Case cases[] = {
        {"  https://a.example/x/manifest.JSON?k=1  ", "https://a.example/x/manifest.JSON?k=1", true},
        {"HTTPS://A.example/m.json", "HTTPS://A.example/m.json", true},
        {"   ", "Manifest URL is empty", false},
        {"http://a.example/manifest.json", "Manifest URL must use https://", false},
        {"https://a.example/manifest.json#top", "Manifest URL must end with .json", false},
        {"https://a.example/manifest", "Manifest URL must end with .json", false},
    };
    for (const auto& c : cases) {
        auto r = validate_manifest_url(c.typed);
        // This has to be an ASSERT: the next line reads either the value or the error depending on
        // the expected outcome, and a mismatch would make it read the side that is not there.
        ASSERT_EQ(r.ok(), c.ok) << c.typed;
        EXPECT_EQ(c.ok ? *r : r.error(), c.result) << c.typed;
    }
}

TEST(ManifestReading, ResourcesBecomePackagesWithTheirKeywords) {
    // The prefixes reduce to two keywords: " TT " is trimmed, lowercased and read as imdb, which
    // the plain "imdb" then repeats, "tmdb:" loses its colon, and "kitsu" gives none. Of the five
    // resources, "catalog", "meta" and the number 7 give no package, which leaves three.
    json m = {{"id", "org.x"},
              {"name", "X"},
              {"idPrefixes", {" TT ", "imdb", "tmdb:", "kitsu"}},
              {"resources",
               {"Streams", {{"name", "subtitle"}, {"idPrefixes", {"tt"}}}, {{"name", "stream"}, {"idPrefixes", "tt"}},
                "catalog", "meta", 7}}};
    auto packages = parse_manifest(m, "https://h.example/a/manifest.json?cfg=1/2");
    ASSERT_EQ(packages.size(), 3u);
    // The package URL replaces everything after the last slash of the whole address, and a slash
    // inside the query counts: "...?cfg=1/2" becomes "...?cfg=1/%type/%query.json". The "Streams"
    // spelling is reduced to the type "stream".
    EXPECT_EQ(packages[0].dump(),
              R"({"id":"org.x","isActive":false,"keywords":["imdb","tmdb"],"master_name":"X","name":"X",)"
              R"("query":{"movie":"movie/%keywords","series":"series/%keywords:%season:%episode"},)"
              R"("response":"streams","type":"stream","url":"https://h.example/a/manifest.json?cfg=1/%type/%query.json"})");
    EXPECT_EQ(packages[1]["type"], "subtitles");
    EXPECT_EQ(packages[1]["response"], "subtitles");
    // A list on the resource itself takes the place of the manifest's, so tmdb is gone here.
    EXPECT_EQ(packages[1]["keywords"], json({"imdb"}));
    // An own "idPrefixes" that is not a list gives no keywords, not the manifest's.
    EXPECT_EQ(packages[2]["keywords"], json::array());
    EXPECT_TRUE(manifest_has_catalog(m));
}

// A document may be one manifest, a list of manifests, or a list of ready packages that already
// carry their URL template.
TEST(ManifestReading, DocumentShapes) {
    json stream = {{"name", "S"}, {"resources", {"stream"}}};
    json no_name = {{"resources", {"subtitles"}}};
    json ready = {{"url", "https://r/%type/%query.json"}, {"type", "stream"}, {"is_active", true}};
    json untyped = {{"url", "https://u/%type/%query.json"}};

    auto both = parse_manifest(json::array({stream, no_name}), "https://h/manifest.json");
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0]["name"], "S");
    EXPECT_EQ(both[1]["name"], "Add-on");
    // Only a missing name gets the "Add-on" default; an empty one is kept as it is.
    EXPECT_EQ(parse_manifest(json{{"name", ""}, {"resources", {"stream"}}}, "u")[0]["master_name"], "");

    auto readies = parse_manifest(json::array({ready, untyped}), "https://h/manifest.json");
    // The entry without a "type" is dropped, and the one that stays has its "is_active" renamed to
    // "isActive".
    ASSERT_EQ(readies.size(), 1u);
    EXPECT_EQ(readies[0]["isActive"], true);
    EXPECT_FALSE(readies[0].contains("is_active"));
    // Ready objects count only when no manifest of the document yields a package.
    EXPECT_EQ(parse_manifest(json::array({stream, ready}), "https://h/manifest.json").size(), 1u);
    for (const json& other : {json(5), json("text"), json(nullptr), json::object()})
        EXPECT_TRUE(parse_manifest(other, "https://h/manifest.json").empty()) << other.dump();
}

TEST(ManifestReading, CatalogueTest) {
    // Either sign is enough: a filled "catalogs" list with no resources, or a catalogue resource
    // beside an empty list. "meta" is no sign, and a list of manifests is not searched.
    EXPECT_TRUE(manifest_has_catalog(json{{"resources", json::array()}, {"catalogs", {{{"id", "c"}}}}}));
    EXPECT_TRUE(manifest_has_catalog(json{{"resources", {{{"name", "Catalogs"}}}}, {"catalogs", json::array()}}));
    EXPECT_FALSE(manifest_has_catalog(json{{"resources", {"meta", "stream"}}}));
    EXPECT_FALSE(manifest_has_catalog(json::array({json{{"catalogs", {1}}}})));
}

TEST(ManifestReading, OrionMarks) {
    // The name must be Orion as a whole, ignoring case and outer blanks, so "Orion TV" fails. An
    // address counts through its "Orion=" parameter, not through a host that contains the word.
    EXPECT_TRUE(is_orion(" ORION ", ""));
    EXPECT_TRUE(is_orion("Cinema", "https://x/?Orion=key"));
    EXPECT_FALSE(is_orion("Orion TV", "https://orion.example/manifest.json"));
    EXPECT_TRUE(is_orion_package(json{{"name", "orion"}}));
    // "master_name" decides when present, even when it holds no text.
    EXPECT_FALSE(is_orion_package(json{{"master_name", 3}, {"name", "orion"}}));
}

// Fresh packages replace every stored package of their add-on's address; other add-ons'
// packages stay after them, Orion packages and entries without an address go.
TEST(ManifestReading, FreshPackagesReplaceTheirAddonsStoredOnes) {
    auto pkg = [](const char* url, const char* type, const char* name = "P") {
        return json{{"url", url}, {"type", type}, {"name", name}};
    };
    std::vector<json> fresh = {pkg("https://a/x/%type/%query.json", "stream", "new"),
                               pkg("https://a/x/%type/%query.json", "stream", "repeat")};
    // The first entry matches the fresh address although its case, trailing slashes and query
    // differ, and it goes even though its type is another one. The last entry repeats the address
    // and type of "kept", so the earlier of the two wins, just as "new" wins over "repeat" among
    // the fresh ones.
    std::vector<json> stored = {pkg("HTTPS://A/x/%type/%query.json//?k=1", "subtitles", "gone"),
                                pkg("https://b/%type/%query.json", "subtitles", "kept"),
                                pkg("https://o/%type/%query.json", "stream", " orion "),
                                json::array(),
                                pkg("https://b/%type/%query.json", "subtitles", "repeat")};
    std::vector<std::string> names;
    for (const auto& p : merge_manifest_packages(fresh, stored)) names.push_back(p["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"new", "kept"}));
}

class ManifestFetch : public testing::AddonsTest {};

TEST_F(ManifestFetch, AnswersAndTheirTexts) {
    testing::FakeAddonServer server(testing::FakeAddonServer::Tls::On);
    server.set_manifest(testing::manifest_with({"stream"}));
    auto ok = fetch_manifest(*client, server.manifest_url());
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ((*ok)["id"], "org.example");

    // The 500-character body is quoted up to 160 characters, followed by an ellipsis.
    server.set_raw("/missing.json", std::string(500, 'm'), 404);
    EXPECT_EQ(fetch_manifest(*client, server.origin() + "/missing.json").error(),
              "Manifest HTTP 404 Not Found: " + std::string(160, 'm') + "…");
    server.set_raw("/broken.json", "{not json", 200);
    // Searching backwards from position 0 makes this a prefix test, as the rest of the text is the
    // parser's own.
    EXPECT_EQ(fetch_manifest(*client, server.origin() + "/broken.json").error().rfind("Manifest is not JSON: ", 0), 0u);
    // A hostile document nested too deep is refused before anything walks it.
    server.set_raw("/deep.json", std::string(200, '[') + std::string(200, ']'), 200);
    // The brackets balance, so the text is valid JSON 200 levels deep and only the depth limit can
    // refuse it.
    EXPECT_EQ(fetch_manifest(*client, server.origin() + "/deep.json").error(),
              "Manifest is not JSON: JSON nested deeper than 128 levels");
}

TEST_F(ManifestFetch, StoredAddressesMustBeWebAddressesWithAHost) {
    // The first two fail by their scheme; the third has a good scheme but an empty host.
    for (const char* url : {"file:///etc/passwd", "ftp://h/manifest.json", "https:///manifest.json"}) {
        auto r = fetch_stored_manifest(*client, url);
        EXPECT_FALSE(r.ok()) << url;
    }
    // This server runs without TLS: a stored plain http address is still fetched, although the
    // same scheme is refused when typed.
    testing::FakeAddonServer plain;
    plain.set_manifest(testing::manifest_with({"stream"}));
    EXPECT_TRUE(fetch_stored_manifest(*client, plain.manifest_url()).ok());
}

}  // namespace
}  // namespace brivanta::addons
