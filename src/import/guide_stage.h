// The programme guide stage of an import run: finds the playlist's guide address (an M3U
// list's saved "url-tvg", a panel's "xmltv.php"), downloads the XMLTV guide while it arrives,
// matches it to the saved channel list, writes the playlist's guide file, marks "lastEpgAt"
// and sends "live-epg-ready". Any failure leaves the previous guide and marks the run's guide
// as partial; only an unresolvable cache folder for the M3U address file ends the run.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "iptv/cache.h"
#include "iptv/xmltv.h"
#include "iptv/records.h"
#include "core/result.h"
#include "import/import_progress.h"
#include "import/import_rules.h"
#include "net/http_client.h"

namespace brivanta::import {

using GuideChannels = std::unordered_map<std::string, std::vector<iptv::LiveEpgProgramDto>>;

// The programmes of each channel, under its "id": those filed under its "epgChannelId",
// else (a panel's channel only, see GuideKeys) under its stream id, kept within two hours
// before and twelve hours after `fetched_at`. Channels without programmes are left out.
GuideChannels match_guide_programmes(const std::vector<iptv::LiveChannelDto>& channels,
                                     const iptv::XmltvProgrammes& programmes, int64_t fetched_at,
                                     iptv::GuideKeys keys);

// What decides which guide programmes a channel gets: its "id", its guide id and its stream id.
// `epg_channel_id` points into the channel list (or parsed M3U entries) the key was made
// from, which the caller keeps while it uses the keys.
struct GuideChannelKey {
    std::string id;
    std::string_view epg_channel_id;  // empty when the channel has none
    int64_t stream_id = 0;
};
std::vector<GuideChannelKey> guide_channel_keys(const std::vector<iptv::LiveChannelDto>& channels);

// The saved guide fitted to a replaced channel list, so that no channel shows the
// programmes of the one that held its id before: a channel keeps the list saved under its id
// when the old list's channel of that id had the same guide id and stream id; otherwise it
// takes the list of an old channel with its own non-empty guide id; otherwise it has none.
// Ids the old list does not know keep nothing.
GuideChannels refit_saved_guide(const GuideChannels& saved, const std::vector<GuideChannelKey>& old_channels,
                                const std::vector<GuideChannelKey>& new_channels);

// After a run replaced the playlist's channel list: rewrites its saved guide refitted to the
// new list (removes the file when nothing is left); no saved guide, or nothing to change,
// writes nothing. The new list's keys are made only when a saved guide exists.
void refit_guide_file(int64_t playlist_id, const std::vector<GuideChannelKey>& old_channels,
                      const std::function<std::vector<GuideChannelKey>()>& new_channels);

struct GuideStageInput {
    const net::HttpClient& http;
    const iptv::PlaylistSource& source;
    const ImportReporter& reporter;
    ImportClock::time_point start;
    bool channels_ready = false;
    bool guide_cached = false;  // "initial" found a saved guide
    std::function<ImportClock::time_point()> now = ImportClock::now;
    iptv::XmltvGuideLimits limits = {};
};

// Answers whether the run's guide is partial (no new guide), or the run-ending error.
Result<bool> run_guide_stage(const GuideStageInput& input);

}  // namespace brivanta::import
