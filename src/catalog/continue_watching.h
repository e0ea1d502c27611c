// The home feed's "Continue Watching" row: one candidate per usable playback-history entry,
// one card per film or series that is in progress (films 2–90 %, series by their latest
// unfinished episode with the list of all unfinished ones), newest first; series cards take
// the show's name from TMDB in the profile language.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "cloud/client.h"
#include "catalog/title_card.h"
#include "core/json.h"

namespace brivanta::catalog {

struct ContinueWatchingCandidate {
    std::optional<int64_t> timestamp;  // Unix milliseconds
    TitleCard card;
    size_t position = 0;  // index in the history list, counting entries that gave nothing
    // False for an entry without a title object or poster (a "clear" post lists as bare ids):
    // it still counts when deciding which entry of its film or episode is the latest, and the
    // card then takes its picture and texts from the latest entry of the title that has them.
    bool shown = true;
};

// True when `a` sorts before `b`: dated before undated, newer before older, undated by
// position. Equal ranks are left to a stable sort.
bool continue_watching_order(const ContinueWatchingCandidate& a, const ContinueWatchingCandidate& b);

// One history entry as a candidate, or none (no TMDB id); an entry without an object "item"
// or a poster is a candidate that is not `shown`.
// Progress, season and episode outside the 32-bit range count as absent.
std::optional<ContinueWatchingCandidate> history_entry_to_candidate(const json& entry, size_t position);

// Steps without requests: candidates, one per title (films by their latest entry, series by
// their latest unfinished episode), ordered newest first.
std::vector<TitleCard> continue_watching_cards(const json& history);

// The row {"system:continue_watching", "Continue Watching"}, or none when no card remains.
// Series names are looked up on TMDB concurrently when a key is configured.
std::optional<CatalogRow> continue_watching_row(const json& history, const cloud::CloudClient& cloud);

}  // namespace brivanta::catalog
