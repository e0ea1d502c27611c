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
