/*
 * Runs the TMDB fetch functions against a fake service that answers under two base addresses. A
 * case first registers replies or failures by path or by base, then makes the call, then reads the
 * fake's request log to see which bases were asked and in what order. The first base is tried
 * before the alternate, and the text of the last failure is what the caller gets. The fixture
 * holds the fake, the client and the endpoint settings that the cases change.
 */
#include "catalog/tmdb.h"

#include <gtest/gtest.h>

#include "catalog_fixture.h"

namespace brivanta::catalog {
namespace {

using Base = testing::FakeTmdb::Base;

class Tmdb : public testing::CatalogTest {};

TEST_F(Tmdb, AlternateBaseAnswersWhenTheFirstFails) {
    tmdb.reply("movie/1", {{"id", 1}});
    tmdb.fail_base(Base::Api, 503);
    auto r = tmdb_get_json(*client, "movie/1?api_key=KEY123secret");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ((*r)["id"], 1);
    ASSERT_EQ(tmdb.requests().size(), 2u);
    EXPECT_EQ(tmdb.requests()[0].base, Base::Api);
    EXPECT_EQ(tmdb.requests()[1].base, Base::Alt);
    // The alternate gets the same path and query, key included, not a shortened form.
    EXPECT_EQ(tmdb.requests()[1].target, "movie/1?api_key=KEY123secret");
}

TEST_F(Tmdb, ErrorTextsNameTheLastBaseAndNeverTheKey) {
    point_api_base_at(testing::closed_origin() + "/3");
    // The service quotes the key back in its own body, so masking has to cover the reply as well
    // as the URL.
    tmdb.fail_base(Base::Alt, 401, R"({"status_message":"Invalid API key: KEY123secret"})");
    auto r = tmdb_get_json(*client, "movie/1?api_key=KEY123secret");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "TMDB HTTP 401 Unauthorized (" + tmdb.alt_base() +
                             R"(): {"status_message":"Invalid API key: •••"})");

    cloud::Endpoints e = cloud::endpoints();
    e.tmdb_api_alt_base = e.tmdb_api_base;  // both unreachable
    set_endpoints_override(e);
    auto down = tmdb_get_json(*client, "x");
    ASSERT_FALSE(down.ok());
    // Only the start is compared, because the rest is the transport's own wording.
    EXPECT_EQ(down.error().rfind("TMDB connect (" + e.tmdb_api_base + "): ", 0), 0u) << down.error();

    // A transport text that carries the key is masked as well.
    EXPECT_EQ(mask_tmdb_key(*client, "GET /x?api_key=KEY123secret&k=KEY123secret"), "GET /x?api_key=•••&k=•••");
    // In a query this key is written `k%2By%2F1`, so both the encoded and the plain spelling have
    // to be masked.
    client->tmdb_key = "k+y/1";
    EXPECT_EQ(mask_tmdb_key(*client, "sent k%2By%2F1, meant k+y/1"), "sent •••, meant •••");
}

TEST_F(Tmdb, BodiesAreCutAt200BytesOnACharacterBoundary) {
    struct Case {
        std::string body;
        std::string quoted;
    };
    // With 199 letters before it, the two-byte "é" fills bytes 200 and 201. A cut at 200 would
    // split it, so the quoted part ends at 199.
    std::string e199(199, 'a');
    std::vector<Case> cases = {
        {std::string(200, 'a'), std::string(200, 'a')},
        {std::string(201, 'a'), std::string(200, 'a') + "…"},
        {e199 + "\xC3\xA9" + "z", e199 + "…"},
    };
    tmdb.fail_base(Base::Api, 500);
    for (const auto& c : cases) {
        tmdb.fail_base(Base::Alt, 404, c.body);
        auto r = tmdb_get_json(*client, "x");
        EXPECT_EQ(r.error(), "TMDB HTTP 404 Not Found (" + tmdb.alt_base() + "): " + c.quoted);
    }
}

TEST_F(Tmdb, A2xxBodyThatIsNotJsonEndsTheCall) {
    // The alternate has a good reply ready, and the single logged request shows that an unreadable
    // 2xx is final.
    tmdb.reply_raw("x", "not json", 200, Base::Api);
    tmdb.reply("x", {{"ok", true}}, 200, Base::Alt);
    auto r = tmdb_get_json(*client, "x");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("line 1"), std::string::npos) << r.error();
    EXPECT_EQ(tmdb.requests().size(), 1u);

    // The byte FF is not valid UTF-8. It is replaced by U+FFFD (EF BF BD) and the reply is still
    // parsed.
    tmdb.reply_raw("u", "{\"t\":\"a\xFF\"}", 200);
    auto fixed = tmdb_get_json(*client, "u");
    ASSERT_TRUE(fixed.ok()) << fixed.error();
    EXPECT_EQ((*fixed)["t"], "a\xEF\xBF\xBD");
}

TEST_F(Tmdb, ManyCallsRunAtOnceAndKeepTheirOrder) {
    for (int i = 0; i < 6; ++i) {
        tmdb.reply("p" + std::to_string(i), {{"i", i}});
        tmdb.delay("p" + std::to_string(i), std::chrono::milliseconds(300));
    }
    tmdb.fail_base(Base::Api, 500);
    std::vector<std::string> paths = {"p0", "p1", "missing", "p3", "p4", "p5"};
    auto replies = tmdb_get_json_all(*client, paths);
    ASSERT_EQ(replies.size(), 6u);
    // Index 2 is left out because its path has no reply. Its failure stays in its own slot and the
    // others keep their places.
    for (int i : {0, 1, 3, 4, 5}) {
        ASSERT_TRUE(replies[i].ok()) << replies[i].error();
        EXPECT_EQ((*replies[i])["i"], i);
    }
    EXPECT_EQ(replies[2].error().rfind("TMDB HTTP 404 Not Found", 0), 0u);
}

TEST_F(Tmdb, ProfileLanguage) {
    EXPECT_EQ(profile_language(), "en-US");
    store::StoredSession s;
    s.language = "  fr-FR ";
    save_session(s);
    EXPECT_EQ(profile_language(), "fr-FR");
    // A language of blanks alone is trimmed to nothing and counts as not set.
    s.language = "   ";
    save_session(s);
    EXPECT_EQ(profile_language(), "en-US");
}

}  // namespace
}  // namespace brivanta::catalog
