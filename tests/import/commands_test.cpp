// The IPTV commands through the dispatcher: argument keys as the page sends them, answers
// and the texts of malformed calls.
#include <gtest/gtest.h>

#include "dispatch/dispatcher.h"
#include "fakes/captured_reply.h"
#include "iptv_world.h"

namespace brivanta::import {
namespace {

// Calls commands by name through the dispatcher, with the client in its shared state, so argument
// parsing and error texts are tested along with the work itself.
class IptvCommands : public testing::IptvWorld {
protected:
    IptvCommands() { dispatch::shared_state().put(std::const_pointer_cast<cloud::CloudClient>(client)); }
    // Waits up to 30 seconds for the answer. The checks do not abort, so the caller still gets the
    // reply after a failure and its own expectations run too.
    std::shared_ptr<testing::CapturedReply> call(const std::string& name, json args) {
        auto reply = std::make_shared<testing::CapturedReply>();
        EXPECT_TRUE(dispatch::invoke_handler({name, std::move(args), "main", reply}));
        EXPECT_TRUE(reply->wait_for(std::chrono::seconds(30)));
        return reply;
    }
};

TEST_F(IptvCommands, IntervalsInfoAndImportByTheirKeys) {
    auto set = call("playlists_set_interval", {{"id", 4}, {"intervalHours", 6}});
    // Success without a result is an explicit JSON null, which differs from a reply that holds no
    // value.
    EXPECT_EQ(set->value, ordered_json(nullptr)) << set->error.value_or("");
    EXPECT_EQ(call("playlists_get_interval", {{"id", 4}})->value, ordered_json(6));
    EXPECT_EQ(call("playlists_set_interval", {{"id", 0}, {"intervalHours", 6}})->error, "Invalid playlist id");
    EXPECT_EQ(call("playlists_set_interval", {{"id", 4}})->error,
              "invalid args `intervalHours` for command `playlists_set_interval`: command playlists_set_interval "
              "missing required key intervalHours");

    set_playlists(json::array({xtream_row(7, true, false)}));
    set_panel("", R"({"user_info":{"status":"Active"}})");
    auto info = call("playlists_info", {{"id", 7}});
    ASSERT_TRUE(info->value) << info->error.value_or("");
    EXPECT_EQ((*info->value)["status"], "Active");

    // The arguments sit one level down, under `request`. Playlist 99 is not in the list set above,
    // so the refusal comes back as the command's error.
    auto refused = call("playlists_run_import", {{"request", {{"id", 99}}}});
    EXPECT_EQ(refused->error, "Playlist id=99 not found");
    EXPECT_TRUE(call("playlists_run_import", {{"request", {{"mode", "auto"}}}})->error);
}

}  // namespace
}  // namespace brivanta::import
