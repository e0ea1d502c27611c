#include "import/guide_stage.h"

#include <limits>

#include "iptv/xtream.h"
#include "core/files.h"
#include "dispatch/events.h"
#include "import/refresh_settings.h"

namespace brivanta::import {

namespace {

constexpr const char* kNotUpdated = "Programme guide was not updated. Live channels still play.";

iptv::LiveEpgProgramDto program_dto(const iptv::XmltvProgramme& p) {
    iptv::LiveEpgProgramDto dto;
    dto.title = p.title;
    if (p.start) dto.start = std::to_string(*p.start);
    if (p.stop) dto.end = std::to_string(*p.stop);
    dto.description = p.description;
    return dto;
}

size_t channels_with_programmes(const iptv::EpgCacheFile& file) {
    size_t n = 0;
    for (const auto& [id, programs] : file.channels) n += programs.empty() ? 0 : 1;
    return n;
}

}  // namespace

GuideChannels match_guide_programmes(const std::vector<iptv::LiveChannelDto>& channels,
                                     const iptv::XmltvProgrammes& programmes, int64_t fetched_at,
                                     iptv::GuideKeys keys) {
    GuideChannels out;
    if (programmes.empty()) return out;
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    int64_t earliest = fetched_at < kMin + iptv::kXmltvKeepBefore ? kMin : fetched_at - iptv::kXmltvKeepBefore;
    int64_t latest = fetched_at > kMax - iptv::kXmltvKeepAfter ? kMax : fetched_at + iptv::kXmltvKeepAfter;
    for (const iptv::LiveChannelDto& c : channels) {
        const std::vector<iptv::XmltvProgramme>* list = nullptr;
        if (c.epg_channel_id && !c.epg_channel_id->empty())
            if (auto it = programmes.find(*c.epg_channel_id); it != programmes.end()) list = &it->second;
        if (!list && keys == iptv::GuideKeys::epg_id_or_stream_id && c.stream_id >= 1)
            if (auto it = programmes.find(std::to_string(c.stream_id)); it != programmes.end()) list = &it->second;
        if (!list) continue;
        std::vector<iptv::LiveEpgProgramDto> kept;
        for (const iptv::XmltvProgramme& p : *list)
            if ((!p.stop || *p.stop >= earliest) && (!p.start || *p.start <= latest)) kept.push_back(program_dto(p));
        if (!kept.empty()) out[c.id] = std::move(kept);
    }
    return out;
}

Result<bool> run_guide_stage(const GuideStageInput& in) {
    const ImportReporter& report = in.reporter;
    if (remaining_import_budget(in.start, in.channels_ready, in.now()).count() == 0) {
        report.report("EPG", "Stopped after 15 minutes. Live still works.", 92, false, true);
        return true;
    }
    report.report("EPG", "Fetching programme guide…", 85);
    int64_t id = in.source.id;
    if (in.guide_cached) {
        size_t covered = 0;
        if (auto saved = iptv::load_epg_cache(id)) covered = channels_with_programmes(*saved);
        report.report("EPG", "EPG cache already covers " + std::to_string(covered) + " channels", 92);
        return false;
    }
    std::vector<iptv::LiveChannelDto> channels;
    if (auto saved = iptv::load_live_channels(id)) channels = std::move(*saved);

    bool m3u = iptv::is_generic_m3u(in.source.playlist_type);
    std::string address;
    if (m3u) {
        auto path = iptv::epg_url_path(id);
        if (!path) return path.failure();
        if (auto text = read_file(*path)) address = std::move(*text);
    } else {
        address = iptv::xtream_xmltv_url(in.source);
    }
    if (address.empty()) {
        report.report("EPG", "This M3U has no url-tvg header. Playback still uses channel URLs.", 92);
        return false;
    }

    auto not_updated = [&] {
        report.report("EPG", kNotUpdated, 92, false, true);
        return true;
    };
    auto budget = remaining_import_budget(in.start, in.channels_ready, in.now());
    if (budget.count() == 0) return not_updated();
    // An M3U entry's stream id is its position in the list, never a guide id.
    iptv::GuideKeys keys = m3u ? iptv::GuideKeys::epg_id_only : iptv::GuideKeys::epg_id_or_stream_id;
    auto guide = iptv::fetch_xmltv_guide(in.http, address, budget, channels, in.limits, keys);
    if (!guide) return not_updated();
    GuideChannels matched = match_guide_programmes(channels, guide->programmes, guide->fetched_at, keys);
    if (matched.empty()) return not_updated();
    if (!iptv::save_epg_cache(id, matched)) return not_updated();

    (void)update_refresh_entry(id, [](json& entry) {
        default_interval(entry);
        entry["lastEpgAt"] = unix_now();
    });
    dispatch::emit_event("live-epg-ready", ordered_json{{"playlistId", id}});
    report.report("EPG", "EPG cached · " + std::to_string(matched.size()) + " channels", 92);
    return false;
}

}  // namespace brivanta::import
