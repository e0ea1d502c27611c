// The native work of one `live_channels` call on a saved list of 50,000 channels, beside 500:
// reading the saved list and writing the answer's text. The answer written straight from the
// records (the list kept while its file is the newest) against its peer, the answer built as
// a JSON value from a fresh read of the file and written by the JSON library; the first call
// after a save and the calls after it, the answer's size, and whether both texts are the same.
//   live_channels_bench [--small]  →  one line per size
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.h"
#include "iptv/cache.h"
#include "live/channels_answer.h"
#include "live/commands.h"

using namespace brivanta;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> xs) {
    std::sort(xs.begin(), xs.end());
    return xs[xs.size() / 2];
}

// Channels of the shape the live screen benchmark imports: 20 groups, one of 40 %, a guide id
// on the first 4 %.
std::vector<iptv::LiveChannelDto> channels_of(size_t count) {
    static const char* words[] = {"Alpha", "Bravo", "Nova", "Prime", "Metro", "Vista", "Echo", "Delta", "Orbit", "Zenith"};
    std::vector<iptv::LiveChannelDto> out(count);
    const size_t big = count * 2 / 5;
    for (size_t i = 0; i < count; ++i) {
        auto& c = out[i];
        c.id = "live:m3u:" + std::to_string(i);
        c.name = std::string(words[(i * 7) % 10]) + " " + words[(i * 3 + 1) % 10] + " " + std::to_string(i);
        c.stream_id = static_cast<int64_t>(i);
        c.logo = "http://127.0.0.1:40000/logo/" + std::to_string(i) + ".png";
        c.url = "http://127.0.0.1:40000/live/bench/" + std::to_string(i) + ".ts";
        c.candidates = {c.url};
        if (i < count / 25) c.epg_channel_id = "ch" + std::to_string(i) + ".bench";
        c.group = "Group " + std::to_string(i < big ? 1 : 2 + (i - big) % 19);
    }
    return out;
}

// The peer: the answer built as a JSON value from a fresh read, written as the bridge writes values.
std::string value_answer(int64_t id) {
    auto channels = iptv::load_live_channels(id);
    ordered_json list = ordered_json::array();
    for (const auto& c : *channels) list.push_back(iptv::live_channel_json(c));
    ordered_json out;
    out["channels"] = std::move(list);
    out["groups"] = live::live_channel_groups(*channels);
    out["source"] = "cache:Bench List";
    out["partial"] = false;
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string text_answer(int64_t id) {
    auto channels = iptv::newest_live_channels(id);
    return live::live_channels_answer_text(*channels, live::live_channel_groups(*channels), "cache:Bench List", false,
                                           std::nullopt);
}

struct Figures {
    double first_ms = 0, again_ms = 0;
    size_t bytes = 0;
    std::string text;
};

template <typename Answer>
Figures run(int64_t id, const std::vector<iptv::LiveChannelDto>& channels, int calls, Answer answer) {
    Figures f;
    (void)iptv::save_live_channels(id, channels);
    auto t0 = Clock::now();
    f.text = answer(id);
    f.first_ms = ms_since(t0);
    std::vector<double> again;
    for (int i = 0; i < calls; ++i) {
        t0 = Clock::now();
        std::string text = answer(id);
        again.push_back(ms_since(t0));
    }
    f.again_ms = median(again);
    f.bytes = f.text.size();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = argc > 1 && std::strcmp(argv[1], "--small") == 0;
    const size_t big = small ? 5000 : 50000, peer = small ? 500 : 500;
    const int calls = small ? 3 : 5;
    char folder[] = "/tmp/brivanta-live-channels-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    ::setenv("XDG_DATA_HOME", folder, 1);
    std::printf("live_channels native work (read the saved list, write the answer), median of %d calls after the first\n", calls);
    Figures at_peer;
    for (size_t count : {peer, big}) {
        auto channels = channels_of(count);
        Figures value = run(1, channels, calls, value_answer);
        Figures text = run(1, channels, calls, text_answer);
        std::printf(
            "  %6zu channels: answer %8.1f kB | from the records: first %7.1f ms, again %7.1f ms | as a JSON value (peer): "
            "%7.1f ms, again %7.1f ms | ratio %.2f | same text: %s\n",
            count, double(text.bytes) / 1024, text.first_ms, text.again_ms, value.first_ms, value.again_ms,
            text.again_ms / value.again_ms, text.text == value.text ? "yes" : "NO");
        if (count == peer) at_peer = text;
        else
            std::printf("  %zu channels against %zu: %.1f× the time (again) for %.1f× the answer (goal: a fraction of a second)\n",
                        big, peer, text.again_ms / at_peer.again_ms, double(text.bytes) / double(at_peer.bytes));
    }
    std::filesystem::remove_all(folder);
    return 0;
}
