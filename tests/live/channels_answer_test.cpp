// The channel list answer written as text from the records against the answer built as an
// ordered JSON value and written by the JSON library: the same bytes for unicode, quotes,
// control characters, broken UTF-8, absent optional fields and extreme numbers.
#include <gtest/gtest.h>

#include <limits>

#include "core/json.h"
#include "live/channels_answer.h"
#include "live/commands.h"
#include "live/channels_value_text.h"

namespace brivanta::live {
namespace {

using iptv::LiveChannelDto;


LiveChannelDto bare(std::string id, std::string name, int64_t stream) {
    LiveChannelDto c;
    c.id = std::move(id);
    c.name = std::move(name);
    c.stream_id = stream;
    c.url = "http://s/" + c.id;
    return c;
}

LiveChannelDto full(std::string name, std::string group) {
    LiveChannelDto c = bare("live:7:1", std::move(name), 1);
    c.logo = "http://i/logo.png?a=1&b=\"2\"";
    c.candidates = {"http://s/1.ts", "http://s/1.m3u8", ""};
    c.epg_channel_id = "one.tv";
    c.group = std::move(group);
    c.category_id = "3";
    c.now_playing = "Now \\ then";
    c.next_playing = "Next\tup";
    return c;
}

TEST(LiveChannelsAnswerText, SameBytesAsTheValueWriter) {
    struct Case {
        const char* what;
        std::vector<LiveChannelDto> channels;
        std::string source;
        bool partial;
        std::optional<std::string> message;
    };
    std::string controls;
    for (int c = 1; c < 0x20; ++c) controls += static_cast<char>(c);
    controls += "\x7f";
    const Case cases[] = {
        {"no channels with a message", {}, "no-primary", true, "No Primary \"Live\" TV playlist.\n"},
        {"only required fields", {bare("live:m3u:0", "Plain", 0)}, "m3u", false, std::nullopt},
        {"every field", {full("Full", "News")}, "cache:Panel 7", false, std::nullopt},
        {"unicode", {full("Caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80 \xE2\x80\xA8 end", "\xCE\x95\xCE\xBB")},
         "cache:\xD0\x93\xD0\xBE\xD1\x80\xD0\xBE\xD0\xB4", false, std::nullopt},
        {"quotes and backslashes", {full("\"quoted\" \\ back / slash", "a\"b")}, "primary:\"x\"", false, "\\"},
        {"control characters", {full(controls, controls)}, controls, true, controls},
        {"broken UTF-8",
         {full("bad \xFF byte", "cut \xE6\x9D"), bare("live:m3u:\xC0\xAF", "over\xC0\xAFlong", 2), bare("live:m3u:3", "fine", 3)},
         "cache:\xED\xA0\x80 surrogate", false, "end \xF0\x9F"},
        {"numbers",
         {bare("live:1:min", "min", std::numeric_limits<int64_t>::min()), bare("live:1:max", "max", std::numeric_limits<int64_t>::max()),
          bare("live:1:neg", "neg", -1)},
         "primary:0", false, std::nullopt},
        {"empty texts and groups", {full("", ""), full("b", "Sport"), full("a", "News"), bare("", "", 0)}, "", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(live_channels_answer_text(c.channels, live_channel_groups(c.channels), c.source, c.partial, c.message),
                  testing::channels_value_text(c.channels, c.source, c.partial, c.message))
            << c.what;
    }
}

}  // namespace
}  // namespace brivanta::live
