/*
 * Fetches a playlist's programme guide, matches it to the saved channels and keeps the saved guide
 * in step when the channel list changes. `run_guide_stage` loads the channels from disk, so the
 * live stage has to save them first, then finds the address, downloads, matches, saves and
 * announces the result. The refit functions work without the network: they compare the old and new
 * channel keys and move or drop saved programme lists. The two paths share the guide file on disk.
 */
#include "import/guide_stage.h"

#include <filesystem>
#include <limits>

#include "iptv/xtream.h"
#include "core/files.h"
#include "dispatch/events.h"
#include "import/refresh_settings.h"

namespace brivanta::import {

namespace {

constexpr const char* kNotUpdated = "Programme guide was not updated. Live channels still play.";

// Start and stop become decimal strings; a time the guide did not give stays unset instead of
// turning into zero.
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

// Looks up one programme list per channel, then filters it by time. By the window given in the
// header, a guide fetched at 20:00 keeps a programme that ended at 18:00 and drops one that ended
// at 17:59. A programme without a start or stop passes the test for that side.
GuideChannels match_guide_programmes(const std::vector<iptv::LiveChannelDto>& channels,
                                     const iptv::XmltvProgrammes& programmes, int64_t fetched_at,
                                     iptv::GuideKeys keys) {
    GuideChannels out;
    if (programmes.empty()) return out;
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    // Both bounds stop at the limits of int64_t, because an extreme `fetched_at` would otherwise
    // overflow in the subtraction or addition.
    int64_t earliest = fetched_at < kMin + iptv::kXmltvKeepBefore ? kMin : fetched_at - iptv::kXmltvKeepBefore;
    int64_t latest = fetched_at > kMax - iptv::kXmltvKeepAfter ? kMax : fetched_at + iptv::kXmltvKeepAfter;
    for (const iptv::LiveChannelDto& c : channels) {
        const std::vector<iptv::XmltvProgramme>* list = nullptr;
        if (c.epg_channel_id && !c.epg_channel_id->empty())
            if (auto it = programmes.find(*c.epg_channel_id); it != programmes.end()) list = &it->second;
        // The stream id is tried when the guide id found no entry. An entry whose programmes all
        // fall outside the window does not lead here.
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

std::vector<GuideChannelKey> guide_channel_keys(const std::vector<iptv::LiveChannelDto>& channels) {
    std::vector<GuideChannelKey> keys;
    keys.reserve(channels.size());
    // An absent guide id and an empty one give the same key, so a change between the two does not
    // count as a change of channel.
    for (const auto& c : channels)
        keys.push_back({c.id, c.epg_channel_id ? std::string_view(*c.epg_channel_id) : std::string_view(), c.stream_id});
    return keys;
}

GuideChannels refit_saved_guide(const GuideChannels& saved, const std::vector<GuideChannelKey>& old_channels,
                                const std::vector<GuideChannelKey>& new_channels) {
    GuideChannels out;
    if (saved.empty()) return out;
    std::unordered_map<std::string_view, const GuideChannelKey*> old_by_id;
    // The map's values point into `saved` and its keys view text owned by the old channels, so
    // both must stay unchanged until the loop below ends. `emplace` keeps the first old channel
    // when several share a guide id.
    std::unordered_map<std::string_view, const std::vector<iptv::LiveEpgProgramDto>*> by_guide_id;
    for (const GuideChannelKey& o : old_channels) {
        old_by_id.emplace(o.id, &o);
        if (o.epg_channel_id.empty()) continue;
        if (auto it = saved.find(o.id); it != saved.end()) by_guide_id.emplace(o.epg_channel_id, &it->second);
    }
    // Example: old channel "5" had guide id "a" and a saved list. If the new list has "5" with
    // guide id "b" and "6" with "a", then "6" takes the list and "5" gets one only if an old
    // channel with "b" had one.
    for (const GuideChannelKey& n : new_channels) {
        auto old = old_by_id.find(n.id);
        if (old != old_by_id.end() && old->second->epg_channel_id == n.epg_channel_id &&
            old->second->stream_id == n.stream_id) {
            if (auto it = saved.find(n.id); it != saved.end()) out[n.id] = it->second;
            // An unchanged channel that had no saved list stays without one and does not borrow
            // from another channel with the same guide id.
            continue;
        }
        if (n.epg_channel_id.empty()) continue;
        if (auto it = by_guide_id.find(n.epg_channel_id); it != by_guide_id.end()) out[n.id] = *it->second;
    }
    return out;
}

void refit_guide_file(int64_t playlist_id, const std::vector<GuideChannelKey>& old_channels,
                      const std::function<std::vector<GuideChannelKey>()>& new_channels) {
    auto saved = iptv::load_epg_cache(playlist_id);
    if (!saved) return;
    GuideChannels refit = refit_saved_guide(saved->channels, old_channels, new_channels());
    if (refit == saved->channels) return;
    if (!refit.empty()) {
        (void)iptv::save_epg_cache(playlist_id, refit);
        return;
    }
    // An empty refit means the saved programmes belong to no channel of the new list, so the file
    // goes. The error code overload keeps a failed removal from throwing.
    if (auto path = iptv::epg_cache_path(playlist_id)) {
        std::error_code ec;
        std::filesystem::remove(*path, ec);
    }
}

Result<bool> run_guide_stage(const GuideStageInput& in) {
    const ImportReporter& report = in.reporter;
    if (remaining_import_budget(in.start, in.channels_ready, in.now()).count() == 0) {
        report.report("EPG", "Stopped after 15 minutes. Live still works.", 92, false, true);
        return true;
    }
    report.report("EPG", "Fetching programme guide…", 85);
    int64_t id = in.source.id;
    // This shortcut reports the existing coverage and leaves "lastEpgAt" as it was, since nothing
    // was downloaded.
    if (in.guide_cached) {
        size_t covered = 0;
        if (auto saved = iptv::load_epg_cache(id)) covered = channels_with_programmes(*saved);
        report.report("EPG", "EPG cache already covers " + std::to_string(covered) + " channels", 92);
        return false;
    }
    std::vector<iptv::LiveChannelDto> channels;
    // If the list cannot be loaded, `channels` stays empty, nothing can match, and the stage ends
    // as not updated.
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
    // Having no address counts as a finished stage, not a partial one. An address file that cannot
    // be read ends here too.
    if (address.empty()) {
        report.report("EPG", "This M3U has no url-tvg header. Playback still uses channel URLs.", 92);
        return false;
    }

    auto not_updated = [&] {
        report.report("EPG", kNotUpdated, 92, false, true);
        return true;
    };
    // The budget is taken again because the file reads above used some of it; what remains becomes
    // the download's limit.
    auto budget = remaining_import_budget(in.start, in.channels_ready, in.now());
    if (budget.count() == 0) return not_updated();
    // An M3U entry's stream id is its position in the list, never a guide id.
    iptv::GuideKeys keys = m3u ? iptv::GuideKeys::epg_id_only : iptv::GuideKeys::epg_id_or_stream_id;
    auto guide = iptv::fetch_xmltv_guide(in.http, address, budget, channels, in.limits, keys);
    if (!guide) return not_updated();
    GuideChannels matched = match_guide_programmes(channels, guide->programmes, guide->fetched_at, keys);
    // Both checks come before the refresh entry and the event, so "lastEpgAt" moves and listeners
    // are told only after a non-empty guide is on disk.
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
