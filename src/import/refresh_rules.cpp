#include "import/refresh_rules.h"

#include <limits>

#include "iptv/cache.h"
#include "iptv/catalog.h"
#include "core/text.h"

namespace brivanta::import {

namespace {

bool cooling_down(const RefreshSettings& s, int64_t now) { return s.cooldown_until && now < *s.cooldown_until; }

// now - then, held at the signed 64-bit limits.
int64_t saturating_difference(int64_t now, int64_t then) {
    int64_t out = 0;
    if (__builtin_sub_overflow(now, then, &out))
        return then < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return out;
}

RefreshAction guide_refresh(const RefreshFacts& f) {
    const RefreshSettings& s = f.settings;
    if (s.interval_hours == 0) return RefreshAction::nothing;
    int64_t ahead = f.now > std::numeric_limits<int64_t>::max() - kGuideAheadSeconds ? std::numeric_limits<int64_t>::max()
                                                                                       : f.now + kGuideAheadSeconds;
    if (f.guide_end && *f.guide_end >= ahead) return RefreshAction::nothing;
    if (s.last_epg_at && saturating_difference(f.now, *s.last_epg_at) < static_cast<int64_t>(s.interval_hours) * 3600)
        return RefreshAction::nothing;
    return RefreshAction::light;
}

}  // namespace

std::string_view refresh_action_mode(RefreshAction action) {
    switch (action) {
    case RefreshAction::initial: return "initial";
    case RefreshAction::manual_media: return "manual_media";
    case RefreshAction::light: return "light";
    case RefreshAction::channels_only: return "channels_only";
    default: return "";
    }
}

RefreshAction decide_refresh(const RefreshFacts& f) {
    const RefreshSettings& s = f.settings;
    if (s.last_success_at) {
        if (cooling_down(s, f.now)) return RefreshAction::nothing;
        if (!f.catalogs_ready) return RefreshAction::manual_media;
        if (f.primary && f.saved_channels > 0) return guide_refresh(f);
        if (f.primary) return RefreshAction::channels_only;
        return RefreshAction::nothing;
    }
    bool primary_without_channels = f.primary && f.saved_channels == 0;
    if (!primary_without_channels && f.catalogs_ready) return RefreshAction::first_success_mark;
    if (cooling_down(s, f.now)) return RefreshAction::nothing;
    return f.primary ? RefreshAction::initial : RefreshAction::manual_media;
}

std::optional<int64_t> saved_guide_end(int64_t playlist_id) {
    auto guide = iptv::load_epg_cache(playlist_id);
    if (!guide) return std::nullopt;
    std::optional<int64_t> latest;
    for (const auto& [id, programs] : guide->channels)
        for (const auto& p : programs) {
            if (!p.end) continue;
            auto end = parse_decimal_i64(*p.end);
            if (end && (!latest || *end > *latest)) latest = end;
        }
    return latest;
}

RefreshFacts refresh_facts(int64_t playlist_id, bool primary, bool media_source, int64_t now) {
    RefreshFacts f;
    f.primary = primary;
    f.media_source = media_source;
    f.settings = read_refresh_settings_locked(playlist_id);
    if (auto channels = iptv::load_live_channels(playlist_id)) f.saved_channels = channels->size();
    f.catalogs_ready = iptv::catalog_links_ready(playlist_id);
    f.guide_end = saved_guide_end(playlist_id);
    f.now = now;
    return f;
}

}  // namespace brivanta::import
