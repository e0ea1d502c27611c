#include <gtest/gtest.h>

#include "debrid/commands.h"
#include "debrid/resolve.h"
#include "debrid/resolver_rows.h"
#include "debrid_fixture.h"
#include "dispatch/dispatcher.h"
#include "dispatch/state.h"
#include "fakes/captured_reply.h"

namespace brivanta::debrid {
namespace {

using testing::FakeDebridServices;
using testing::FakeReply;

constexpr const char* kRdKey = "RD-key-0123456789";
constexpr const char* kAdKey = "AD-key-abcdefghij";

class Resolve : public testing::DebridTest {
protected:
    Resolve() {
        sign_in();
        request.info_hash = std::string("magnet:?xt=urn:btih:") + "0123456789ABCDEF0123456789ABCDEF01234567" + "&dn=X";
        request.title = "My Movie";
    }
    // Real-Debrid answers with a cached torrent; AllDebrid with a ready magnet.
    void real_debrid_ready() {
        fake.reply("POST", "/rest/1.0/torrents/addMagnet", ok({{"id", "T1"}}));
        fake.reply("GET", "/rest/1.0/torrents/info/T1",
                   ok({{"status", "downloaded"}, {"files", {{{"id", 1}, {"path", "/m.mkv"}, {"bytes", 1}}}},
                       {"links", {"https://rd/l"}}}));
        fake.reply("POST", "/rest/1.0/unrestrict/link", ok({{"download", "https://rd/dl"}}));
    }
    void all_debrid_ready() {
        fake.reply("GET", "/v4/magnet/upload", ok({{"data", {{"magnets", {{{"id", 4}, {"ready", true}}}}}}}));
        fake.reply("GET", "/v4/magnet/status",
                   ok({{"data", {{"magnets", {{"status", "Ready"}, {"files", {{{"n", "a.mkv"}, {"l", "https://ad/a"}}}}}}}}}));
        fake.reply("GET", "/v4/link/unlock", ok({{"data", {{"link", "https://ad/dl"}}}}));
    }
    Result<DebridResolveResult> run() { return debrid_resolve(*client, request, &pacer); }

    DebridResolveRequest request;
};

TEST_F(Resolve, ActiveRowsTriedInOrderAnswerNamesTheRow) {
    json inactive = FakeDebridServices::row("Real-Debrid", "inactive-key-123");
    inactive["is_active"] = 1;
    fake.resolvers({inactive, FakeDebridServices::row("Real Debrid", kRdKey), FakeDebridServices::row("AllDebrid", kAdKey)});
    real_debrid_ready();
    all_debrid_ready();
    auto r = run();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->resolver, "Real Debrid");
    EXPECT_EQ(r->play_url, "https://rd/dl");
    EXPECT_EQ(fake.count("GET", "/v4/magnet/upload"), 0u);
    auto listed = fake.requests("GET", "/api/account/resolvers");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].header("Authorization"), "Bearer at-session");
    EXPECT_FALSE(listed[0].has_header("Version"));
    // The flows see the canonical hash and build their own magnet from it and the title.
    EXPECT_EQ(fake.requests("POST", "/rest/1.0/torrents/addMagnet")[0].query.at("magnet"),
              std::string("magnet:?xt=urn:btih:") + testing::kHash + "&dn=My%20Movie");

    // Real-Debrid refuses its key: AllDebrid answers, named by its row.
    fake.reply("POST", "/rest/1.0/torrents/addMagnet", FakeReply::raw(401, R"({"error":"bad_token"})"));
    r = run();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->resolver, "AllDebrid");
    EXPECT_EQ(r->torrent_id, 4);
}

TEST_F(Resolve, LastFailureWinsWithItsKeyMasked) {
    fake.resolvers({FakeDebridServices::row("RD", kRdKey), FakeDebridServices::row("orion", "orion-key-1234"),
                    FakeDebridServices::row("All_Debrid", kAdKey)});
    fake.reply("POST", "/rest/1.0/torrents/addMagnet", FakeReply::raw(401, R"({"error":"bad_token"})"));
    fake.reply("GET", "/v4/magnet/upload", ok({{"data", {{"magnets", {{{"id", 4}}}}}}}));
    fake.reply("GET", "/v4/magnet/status", ok({{"data", {{"magnets", {{"status", "Downloading"}}}}}}));
    EXPECT_EQ(run().error(), "alldebrid: AllDebrid timed out waiting for the magnet");
    EXPECT_EQ(pacer.elapsed, std::chrono::milliseconds(45000));

    fake.resolvers({FakeDebridServices::row("Tor Box", "tb-key-0123456789")});
    fake.reply("POST", "/v1/api/torrents/createtorrent",
               ok({{"success", false}, {"detail", "key tb-key-0123456789 is not valid"}}));
    EXPECT_EQ(run().error(), "torbox: Torbox create: key •••• is not valid");
    EXPECT_EQ(fake.count("POST", "/v1/api/torrents/createtorrent"), 2u);  // cached-only first, then for download
}

TEST_F(Resolve, WhatStopsBeforeAnyProvider) {
    struct Case {
        json rows;
        std::string error;
    };
    json no_key = FakeDebridServices::row("AllDebrid", "");
    std::vector<Case> cases = {
        {json::array({FakeDebridServices::row("RD", kRdKey), no_key}), "Active resolver missing api_key"},
        {json::array({FakeDebridServices::row("orion", "orion-key-123"), FakeDebridServices::row("Real Debrid 2", kRdKey)}),
         "No active Debrid resolver"},
        {json::array({json{{"name", "RD"}, {"api_key", kRdKey}, {"is_active", "true"}}}),
         "No active Debrid resolvers on this account"},
        {json{{"not", "a list"}}, "No active Debrid resolvers on this account"},
    };
    for (const auto& c : cases) {
        fake.resolvers(c.rows);
        EXPECT_EQ(run().error(), c.error) << c.rows.dump();
    }
    EXPECT_EQ(fake.count("POST", "/rest/1.0/torrents/addMagnet"), 0u);
}

TEST_F(Resolve, SessionHashAndResolverListFailures) {
    request.info_hash = "abc";
    EXPECT_EQ(run().error(), "Invalid infoHash length 3");
    request.info_hash = testing::kHash;

    struct Case {
        FakeReply reply;
        std::string error;
    };
    std::vector<Case> cases = {
        {FakeReply::refused(401, "nope"), std::string(kSessionRevoked)},
        {FakeReply::refused(200, "Invalid Access Token"), std::string(kSessionRevoked)},
        {FakeReply::raw(503, R"({"api_key":"leaked-secret"})"), R"(HTTP 503 Service Unavailable: {"api_key":"•••"})"},
        {FakeReply::raw(200, "[]"), ""},
        {FakeReply::refused(200, "Account locked"), "Account locked"},
    };
    for (const auto& c : cases) {
        fake.cloud.on("GET", "/api/account/resolvers", [reply = c.reply](const testing::CloudRequest&) { return reply; });
        auto r = run();
        ASSERT_FALSE(r.ok());
        if (c.error.empty())
            EXPECT_EQ(r.error().rfind("Bad envelope: ", 0), 0u) << r.error();
        else
            EXPECT_EQ(r.error(), c.error);
    }
    // The session was left as it was: no renewal, nothing deleted.
    EXPECT_EQ(fake.cloud.count("POST", "/api/v2/refresh"), 0u);
    auto session = store::load_session();
    ASSERT_TRUE(session.ok());
    EXPECT_EQ(session->access_token, "at-session");

    sign_in(std::nullopt);
    EXPECT_EQ(run().error(), "Select a profile before resolving Debrid");
    ASSERT_TRUE(store::save_session(store::StoredSession{}).ok());
    EXPECT_EQ(run().error(), "Not signed in");
}

class Command : public Resolve {
protected:
    Command() { dispatch::shared_state().put(client); }
    std::shared_ptr<testing::CapturedReply> call(json args) {
        auto reply = std::make_shared<testing::CapturedReply>();
        EXPECT_TRUE(dispatch::invoke_handler({"debrid_resolve", std::move(args), "main", reply}));
        reply->wait();
        return reply;
    }
};

TEST_F(Command, AnswersTheResultRecordOfTheRow) {
    const dispatch::Command* c = dispatch::find_command("debrid_resolve");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->mode, dispatch::Mode::Task);
    fake.resolvers({FakeDebridServices::row("AllDebrid", kAdKey)});
    all_debrid_ready();
    auto r = call({{"request", {{"infoHash", testing::kHash}, {"fileIdx", -1}, {"fileName", nullptr}, {"trackers", nullptr}}}});
    ASSERT_TRUE(r->value) << *r->error;
    EXPECT_EQ(r->value->dump(),
              R"({"playUrl":"https://ad/dl","resolver":"AllDebrid","fileName":"a.mkv","torrentId":4,"fileId":null,"cached":true})");
    auto list = call({{"request", {testing::kHash, 0, "a", "T", {"udp://t"}}}});
    ASSERT_TRUE(list->value) << *list->error;
}

TEST(DebridRequest, ReadFromAnObjectOrAList) {
    struct Case {
        json value;
        std::string error;  // empty: read
    };
    std::vector<Case> cases = {
        {{{"infoHash", "h"}, {"fileIdx", 18446744073709551615ULL}, {"title", "t"}, {"extra", 1}}, ""},
        {{{"infoHash", "h"}, {"fileIdx", -3}}, ""},
        {{{"fileIdx", 1}}, "missing field `infoHash`"},
        {{{"infoHash", "h"}, {"fileIdx", 1.5}}, "invalid type: floating point `1.5`, expected u64"},
        {{{"infoHash", "h"}, {"fileIdx", "1"}}, "invalid type: string \"1\", expected u64"},
        {{{"infoHash", "h"}, {"trackers", {1}}}, "invalid type: integer `1`, expected a string"},
        {json::array({"h", nullptr, "f", "t", {"x"}}), ""},
        {json::array(), "invalid length 0, expected struct DebridResolveRequest"},
        {json::array({"h", 1, "f", "t", {"x"}, 6}), "invalid length 6, expected struct DebridResolveRequest"},
        {"h", "invalid type: string \"h\", expected struct DebridResolveRequest"},
    };
    for (const auto& c : cases) {
        auto r = read_debrid_resolve_request(c.value);
        EXPECT_EQ(r.ok() ? "" : r.error(), c.error) << c.value.dump();
    }
    auto negative = read_debrid_resolve_request({{"infoHash", "h"}, {"fileIdx", -1}});
    ASSERT_TRUE(negative.ok());
    EXPECT_FALSE(negative->file_idx);
    auto listed = read_debrid_resolve_request(json::array({"h", 2, "f", "t", {"x"}}));
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(listed->file_idx, 2u);
    EXPECT_EQ(listed->trackers, std::vector<std::string>{"x"});
}

TEST_F(Command, RefusedRequestFailsBeforeAnythingElse) {
    ASSERT_TRUE(store::save_session(store::StoredSession{}).ok());
    auto r = call({{"request", {{"infoHash", "h"}, {"fileIdx", 0.5}}}});
    ASSERT_TRUE(r->error);
    EXPECT_EQ(*r->error,
              "invalid args `request` for command `debrid_resolve`: invalid type: floating point `0.5`, expected u64");
    auto missing = call(json::object());
    ASSERT_TRUE(missing->error);
    EXPECT_EQ(*missing->error,
              "invalid args `request` for command `debrid_resolve`: command debrid_resolve missing required key request");
    EXPECT_EQ(fake.count("GET", "/api/account/resolvers"), 0u);
}

}  // namespace
}  // namespace brivanta::debrid
