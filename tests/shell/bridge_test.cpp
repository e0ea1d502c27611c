/*
 * Drives the bridge the way a page would: each request goes through route_bridge_call with a
 * window label, a page address, a command and its arguments, and the captured reply is inspected.
 * Listeners and the current deep link live outside the tests, so tests that touch them clear them
 * to stay independent of run order. Navigation, the opener and command-line deep links are checked
 * next to it by calling their functions directly.
 */
#include "shell/bridge.h"

#include <gtest/gtest.h>

#include "dispatch/events.h"
#include "fakes/captured_reply.h"
#include "import/import_progress.h"
#include "fakes/recorded_sink.h"
#include "shell/deep_link.h"
#include "shell/opener.h"

namespace brivanta::shell {
namespace {

using testing::CapturedReply;

// Keeps the fullscreen flag in memory, so a test can set it through one call and read it back
// through another or straight from the field.
class FakeWindow final : public WindowOps {
public:
    bool is_fullscreen() override { return fullscreen; }
    void set_fullscreen(bool on) override { fullscreen = on; }
    bool fullscreen = false;
};

// Runs one call to its end: wait() blocks until the reply is settled, so callers can read value or
// error at once. The permission table is built on the first call and shared by later ones.
std::shared_ptr<CapturedReply> call(std::string_view label, std::string_view uri, std::string cmd,
                                    json args, FakeWindow& window) {
    static const shell::PermissionTable permissions = shell::default_permissions();
    auto reply = std::make_shared<CapturedReply>();
    route_bridge_call(permissions, label, uri, std::move(cmd), std::move(args), reply, window);
    reply->wait();
    return reply;
}

// Carries a path and a fragment, so calls made with it also show that neither takes part in the
// origin check.
constexpr const char* kApp = "brivanta://app/index.html#/home";

TEST(Bridge, OnlyTheAppOriginIsAnswered) {
    FakeWindow w;
    struct Case {
        const char* uri;
        bool answered;
    } cases[] = {
        {kApp, true},
        {"brivanta://app", true},
        {"brivanta://app/", true},
        {"brivanta://apps/index.html", false},
        {"brivanta://app.evil/index.html", false},
        {"brivanta://title/movie/42", false},
        {"https://example.com/", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& c : cases) {
        auto r = call("main", c.uri, "ping", json::object(), w);
        EXPECT_EQ(r->value.has_value(), c.answered) << c.uri;
        if (!c.answered) {
            EXPECT_EQ(r->error.value_or(""), "Origin not allowed") << c.uri;
        }
    }
}

TEST(Bridge, ShellOperationsNeedAGrantedWindowButCommandsDoNot) {
    FakeWindow w;
    auto refused = call("settings", kApp, "plugin:event|listen",
                        json{{"event", "x"}, {"target", {{"kind", "Any"}}}, {"handler", 1}}, w);
    EXPECT_TRUE(refused->error.has_value());
    // The same window that was just refused the listen operation gets its answer here, so the
    // refusal comes from the operation and not from the window as a whole.
    EXPECT_TRUE(call("settings", kApp, "ping", json::object(), w)->value.has_value());
    // Tests that a value arrived, not what it is: the fake window is not fullscreen, so the answer
    // is false and the check still passes.
    EXPECT_TRUE(call("player", kApp, "plugin:window|is_fullscreen", json{{"label", "main"}}, w)->value);
    auto unknown_op = call("main", kApp, "plugin:fs|read_file", json{{"path", "/etc/passwd"}}, w);
    EXPECT_TRUE(unknown_op->error.has_value());
    auto unknown = call("main", kApp, "nope_x", json::object(), w);
    EXPECT_EQ(unknown->error.value_or(""), "Command nope_x not found");
}

TEST(Bridge, ListenersReceiveEventsUntilUnlistened) {
    // A listener left over from another test would make the first check below find a script where
    // none is expected.
    clear_event_listeners();
    FakeWindow w;
    EXPECT_FALSE(event_delivery_script("brivanta://ready", json{{"ok", true}}));
    auto id = call("main", kApp, "plugin:event|listen",
                   json{{"event", "brivanta://ready"}, {"target", {{"kind", "Any"}}}, {"handler", 7}}, w);
    ASSERT_TRUE(id->value && id->value->is_number_integer());
    auto script = event_delivery_script("brivanta://ready", json{{"ok", true}});
    ASSERT_TRUE(script);
    // The script lists pairs of listener id and page handler: with id 5 it would contain [[5,7]].
    // The double brackets on both sides also show that this is the sole listener.
    EXPECT_NE(script->find("[[" + id->value->dump() + ",7]]"), std::string::npos) << *script;
    EXPECT_FALSE(event_delivery_script("other", json(nullptr)));
    // Text that would end a script literal stays inside the JSON string.
    auto tricky = event_delivery_script("brivanta://ready", json("\u2028</script>\")"));
    ASSERT_TRUE(tricky);
    // U+2028 is the bytes E2 80 A8 in UTF-8, so the absence of E2 shows it was written as an
    // escape instead of raw.
    EXPECT_EQ(tricky->find('\xE2'), std::string::npos);
    // Removal goes by the id that listen returned, not by the handler number 7 the page chose.
    call("main", kApp, "plugin:event|unlisten", json{{"event", "brivanta://ready"}, {"eventId", *id->value}}, w);
    EXPECT_FALSE(event_delivery_script("brivanta://ready", json{{"ok", true}}));
}

// An event reaches the page's script with its keys in the order the record was built, not
// sorted: the import progress record as the shell would evaluate it.
TEST(Bridge, EventPayloadsKeepTheirBuiltOrder) {
    clear_event_listeners();
    FakeWindow w;
    call("main", kApp, "plugin:event|listen",
         json{{"event", "playlist-import-progress"}, {"target", {{"kind", "Any"}}}, {"handler", 3}}, w);
    std::string delivered;
    // The lambda writes to a local by reference, so the earlier sink has to be put back before
    // this test returns.
    auto previous = dispatch::set_event_sink([&](const std::string& event, const ordered_json& payload) {
        if (auto script = event_delivery_script(event, payload)) delivered = *script;
    });
    import::emit_import_progress({"job-1", 42, "Main", "light", "EPG", "Reading", 50, false, true, std::nullopt, false});
    dispatch::set_event_sink(std::move(previous));
    clear_event_listeners();
    // Cuts the script at the brace that opens the payload, which leaves the call's closing
    // parenthesis at the end of the expected text. If nothing was delivered, npos + 1 wraps to 0
    // and the comparison fails on an empty string.
    const std::string payload = delivered.substr(delivered.find(",{") + 1);
    EXPECT_EQ(payload,
              R"({"jobId":"job-1","playlistId":42,"name":"Main","mode":"light","stage":"EPG","detail":"Reading",)"
              R"("percent":50,"done":false,"ok":true,"error":null,"epgFailed":false}))");
}

TEST(Bridge, WindowAndDeepLinkOperations) {
    FakeWindow w;
    call("main", kApp, "plugin:window|set_fullscreen", json{{"label", "main"}, {"value", true}}, w);
    EXPECT_TRUE(w.fullscreen);
    // This call names no label and still reads the window that the previous call changed.
    EXPECT_EQ(*call("main", kApp, "plugin:window|is_fullscreen", json::object(), w)->value, true);
    // The link outlives a single call, so it is cleared before the null check and again at the
    // end.
    set_current_deep_link(std::nullopt);
    EXPECT_TRUE(call("main", kApp, "plugin:deep-link|get_current", json::object(), w)->value->is_null());
    set_current_deep_link("brivanta://search?q=x");
    EXPECT_EQ(*call("main", kApp, "plugin:deep-link|get_current", json::object(), w)->value,
              ordered_json::array({"brivanta://search?q=x"}));
    set_current_deep_link(std::nullopt);
}

TEST(Navigation, StaysOnTheAppOrigin) {
    EXPECT_TRUE(navigation_allowed("brivanta://app/index.html"));
    // The blank page may be navigated to even though the bridge refuses calls from it.
    EXPECT_TRUE(navigation_allowed("about:blank"));
    EXPECT_FALSE(navigation_allowed("https://example.com/"));
    EXPECT_FALSE(navigation_allowed("file:///etc/passwd"));
    EXPECT_FALSE(navigation_allowed("brivanta://title/1"));
}

TEST(Opener, RefusesEverySchemeButWebMailAndPhone) {
    // "http:relative" has a permitted scheme but no "//" and host after it, so the scheme alone
    // does not decide.
    for (const char* url : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "smb://host/share",
                            "http:relative", "brivanta://app/"})
        EXPECT_FALSE(open_url(url).ok()) << url;
    const shell::PermissionTable p = shell::default_permissions();
    // These go to the permission table and not to open_url, so the test does not ask the system to
    // open them. "HTTP" in capitals shows that the scheme's case does not matter.
    for (const char* url : {"https://example.com/a", "HTTP://example.com", "mailto:a@b.c", "tel:+4912345"})
        EXPECT_TRUE(p.opener_allows(url)) << url;
}

TEST(DeepLink, OnlyOneLinkOfTheSchemeAsTheOnlyArgument) {
    struct Case {
        std::vector<std::string> args;
        bool link;
    } cases[] = {
        {{"/usr/bin/brivanta", "brivanta://title/movie/42"}, true},
        {{"/usr/bin/brivanta", "BRIVANTA://search?q=x"}, true},
        {{"/usr/bin/brivanta"}, false},
        {{"/usr/bin/brivanta", "brivanta://a", "brivanta://b"}, false},
        {{"/usr/bin/brivanta", "https://example.com"}, false},
        {{"/usr/bin/brivanta", "not a url"}, false},
        // The scheme, a colon, then anything: no "//" needed, raw spaces allowed.
        {{"/usr/bin/brivanta", "brivanta:detail/tmdb:movie:603"}, true},
        {{"/usr/bin/brivanta", "brivanta://search?q=blade runner"}, true},
        {{"/usr/bin/brivanta", "brivanta:"}, true},
        {{"/usr/bin/brivanta", "brivanta"}, false},
        {{"/usr/bin/brivanta", "brivantax:detail/1"}, false},
        {{"/usr/bin/brivanta", "x brivanta:detail/1"}, false},
        {{"/usr/bin/brivanta", ":brivanta"}, false},
    };
    for (const auto& c : cases) {
        // Created anew for each row, so the count of one below belongs to that row alone.
        testing::RecordedEvents events;
        EXPECT_EQ(handle_deep_link_args(c.args), c.link);
        auto got = events.events();
        if (c.link) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].name, "deep-link://new-url");
            EXPECT_EQ(got[0].payload, json::array({c.args[1]}));
        } else {
            EXPECT_TRUE(got.empty());
        }
    }
    set_current_deep_link(std::nullopt);
}

}  // namespace
}  // namespace brivanta::shell
