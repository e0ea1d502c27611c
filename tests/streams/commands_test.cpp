/*
 * Runs the stream commands by name through the dispatcher and checks the replies and events that
 * come back. The fixture supplies the fake cloud, the add-on servers and a private home, and its
 * client is placed in the dispatcher's shared state before each test. The tests cover argument
 * errors, one full lookup, and storing and reading back the last played link.
 */
#include <gtest/gtest.h>

#include "dispatch/commands.h"
#include "dispatch/dispatcher.h"
#include "dispatch/state.h"
#include "fakes/captured_reply.h"
#include "fakes/recorded_sink.h"
#include "fixture.h"
#include "streams/environment.h"

namespace brivanta::streams {
namespace {

using testing::FakeAddonServer;
using testing::package_row;

class Commands : public testing::StreamsTest {
protected:
    // The commands get no client through their arguments, so it is placed in the shared state. The
    // base constructor has already run here and has set the client.
    Commands() { dispatch::shared_state().put(client); }
    std::shared_ptr<testing::CapturedReply> call(const std::string& name, json args) { return testing::invoke_and_wait(name, std::move(args)); }
};

TEST_F(Commands, FourTaskCommandsWithTheirArgumentErrors) {
    for (const char* name : {"sources_resolve", "subtitles_resolve", "playback_last_link_get", "playback_last_link_put"}) {
        const dispatch::Command* c = dispatch::find_command(name);
        // ASSERT and not EXPECT, because the next line dereferences the pointer.
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->mode, dispatch::Mode::Task) << name;
    }
    struct Case {
        const char* name;
        json args;
        const char* error;
    };
    // Nobody is signed in here, so these errors must come from reading the arguments: a put that
    // got further would answer "Select a profile". A season of null is refused, although leaving
    // it out is fine.
    std::vector<Case> cases = {
        {"sources_resolve", json::object(),
         "invalid args `request` for command `sources_resolve`: command sources_resolve missing required key request"},
        {"sources_resolve", {{"request", {{"type", "movie"}, {"season", nullptr}}}},
         "invalid args `request` for command `sources_resolve`: invalid type: null, expected i32"},
        {"playback_last_link_get", {{"query", {{"tmdb", "1"}}}},
         "invalid args `query` for command `playback_last_link_get`: missing field `type`"},
        {"playback_last_link_put", {{"request", {{"type", "movie"}}}},
         "invalid args `request` for command `playback_last_link_put`: missing field `url`"},
    };
    for (const auto& c : cases) {
        auto r = call(c.name, c.args);
        ASSERT_TRUE(r->error) << c.name;
        EXPECT_EQ(*r->error, c.error);
    }
}

TEST_F(Commands, ALookupThroughTheDispatcherSendsItsEvents) {
    sign_in();
    FakeAddonServer hub;
    hub.set("/stream/movie/tt1.json", FakeAddonServer::streams(1, "h"));
    // This edits the account that sign_in creates in the fake cloud, so it cannot come before it.
    set_packages({package_row(hub, "Hub")});
    // The recorder has to be there before the call, as the events are sent while the lookup runs.
    testing::RecordedEvents page;
    auto r = call("sources_resolve", {{"request", {{"type", "movie"}, {"imdb", "tt1"}, {"requestId", "q"}}}});
    ASSERT_TRUE(r->value) << *r->error;
    EXPECT_EQ((*r->value)["groups"][0]["label"], "Hub");
    EXPECT_TRUE((*r->value)["message"].is_null());
    auto sent = page.events();
    // One add-on gives one event with its group, and a last event marks the end.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].name, "sources-resolve-progress");
    EXPECT_EQ(sent[0].payload["requestId"], "q");
    EXPECT_EQ(sent[0].payload["group"], json((*r->value)["groups"][0]));
    EXPECT_TRUE(sent[1].payload["done"].get<bool>());
}

TEST_F(Commands, LastLinkRoundTrip) {
    sign_in();
    // The same fields identify the title in both commands. The put below copies them and adds only
    // the link and the lane, so the later get finds that entry.
    json title = {{"type", "tv"}, {"tmdb", "5"}, {"season", 1}, {"episode", 2}, {"fingerprint", "f"}};
    // No stored link is a null value and not an error.
    EXPECT_TRUE(call("playback_last_link_get", {{"query", title}})->value->is_null());
    json put = title;
    put["url"] = "https://cdn/e.mkv";
    put["lane"] = "playlist";
    auto stored = call("playback_last_link_put", {{"request", put}});
    ASSERT_TRUE(stored->value) << *stored->error;
    EXPECT_TRUE(stored->value->is_null());
    auto got = call("playback_last_link_get", {{"query", title}});
    ASSERT_TRUE(got->value);
    EXPECT_EQ((*got->value)["url"], "https://cdn/e.mkv");
    EXPECT_EQ((*got->value)["lane"], "playlist");

    // Signing in again without a profile replaces the stored session. Reading then finds nothing
    // and answers null, while storing is refused with an error.
    sign_in(std::nullopt);
    EXPECT_TRUE(call("playback_last_link_get", {{"query", title}})->value->is_null());
    EXPECT_EQ(*call("playback_last_link_put", {{"request", put}})->error, "Select a profile");
}

}  // namespace
}  // namespace brivanta::streams
