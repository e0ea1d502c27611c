/*
 * Runs the catalogue commands through the dispatcher, by name and with JSON arguments. The fixture
 * puts its client into the shared state, where the commands find it, and each call waits for a
 * reply that holds either a value or an error.
 */
#include <gtest/gtest.h>

#include "dispatch/commands.h"
#include "dispatch/dispatcher.h"
#include "dispatch/state.h"
#include "catalog_fixture.h"
#include "fakes/captured_reply.h"

namespace brivanta::catalog {
namespace {

using testing::tmdb_page;
using testing::tmdb_result;

class Commands : public testing::CatalogTest {
protected:
    // The base class has already built the client when this runs. The shared state outlives a
    // test, so each test must put its own client there.
    Commands() { dispatch::shared_state().put(client); }
    std::shared_ptr<testing::CapturedReply> call(const std::string& name, json args) { return testing::invoke_and_wait(name, std::move(args)); }
};

TEST_F(Commands, TheTenCommandsAreTaskCommands) {
    for (const char* name : {"home_fetch", "home_fetch_hero", "catalog_browse", "discover_fetch", "discover_genres",
                             "discover_cloud_rails", "search_query", "detail_fetch", "detail_season_fetch",
                             "detail_recommendations_fetch"}) {
        const dispatch::Command* c = dispatch::find_command(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->mode, dispatch::Mode::Task) << name;
    }
}

TEST_F(Commands, ArgumentsAreReadByKey) {
    struct Case {
        const char* name;
        json args;
        const char* error;
    };
    // Where the error is null, just the start of the message is checked. 2147483648 is one more
    // than a signed 32-bit integer can hold, 1.5 is not an integer, and -1 is negative.
    std::vector<Case> cases = {
        {"catalog_browse", json::object(),
         "invalid args `catalogId` for command `catalog_browse`: command catalog_browse missing required key catalogId"},
        {"detail_season_fetch", {{"tmdb", "1"}, {"season", 2147483648LL}}, nullptr},
        {"discover_fetch", {{"mediaType", "movie"}, {"genreId", 1.5}}, nullptr},
        {"search_query", {{"query", "x"}, {"page", -1}}, nullptr},
    };
    for (const auto& c : cases) {
        auto r = call(c.name, c.args);
        ASSERT_TRUE(r->error) << c.name;
        if (c.error) EXPECT_EQ(*r->error, c.error);
        else EXPECT_EQ(r->error->rfind(std::string("invalid args `"), 0), 0u) << *r->error;
    }
}

TEST_F(Commands, AnswersAreRecordsInFieldOrder) {
    tmdb.reply("search/tv", tmdb_page({tmdb_result(1, "A")}, {{"total_pages", 2}, {"total_results", 30}}));
    // A null page counts as not given and becomes page 1.
    auto r = call("search_query", {{"query", "ab"}, {"page", nullptr}, {"mediaFilter", "tv"}});
    ASSERT_TRUE(r->value) << *r->error;
    EXPECT_EQ(r->value->dump(),
              R"({"query":"ab","mediaFilter":"tv","page":1,"totalPages":2,"totalResults":30,"suggestions":false,)"
              R"("items":[{"id":"tmdb:tv:1","title":"A","poster":")" + img("/t/p/w500/p1.jpg") +
                  R"(","type":"series","overview":"","tmdb":"1"}]})");
    // No recommendations are scripted; the point is that the answer is a bare array and not a
    // record.
    auto recs = call("detail_recommendations_fetch", {{"id", "550"}});
    ASSERT_TRUE(recs->value) << *recs->error;
    EXPECT_TRUE(recs->value->is_array());
    // Nobody is signed in, so the function's error must arrive unchanged in the reply.
    auto rails = call("discover_cloud_rails", {{"mediaType", "movie"}});
    EXPECT_EQ(rails->error, "Not signed in");
}

}  // namespace
}  // namespace brivanta::catalog
