// What the background refresh asks for one playlist, decided afresh from values: its roles,
// its refresh settings, its saved caches and the time. `decide_refresh` is the whole rule
// set; `refresh_facts` gathers the values from the settings file and the cache files.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "import/refresh_settings.h"

namespace brivanta::import {

enum class RefreshAction { nothing, first_success_mark, initial, manual_media, light, channels_only };

// The mode word of an action that starts an import ("initial", …); empty for the others.
std::string_view refresh_action_mode(RefreshAction action);

struct RefreshFacts {
    bool primary = false;
    bool media_source = false;
    RefreshSettings settings;
    size_t saved_channels = 0;
    bool catalogs_ready = false;
    std::optional<int64_t> guide_end;  // the latest programme end of the saved guide
    int64_t now = 0;
};

// The guide refreshes when it reaches less than 12 hours ahead and is older than the timer.
inline constexpr int64_t kGuideAheadSeconds = 43200;

RefreshAction decide_refresh(const RefreshFacts& facts);

// The latest readable "end" among all programmes of the saved guide, or none.
std::optional<int64_t> saved_guide_end(int64_t playlist_id);

// The facts of one playlist from the settings (read under the lock) and its cache files.
RefreshFacts refresh_facts(int64_t playlist_id, bool primary, bool media_source, int64_t now);

}  // namespace brivanta::import
