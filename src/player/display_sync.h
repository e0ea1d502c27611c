// Refresh-rate matching: with the device setting matchFrameRate on, player_sync_display
// switches the monitor that shows the video to a whole multiple of the video's frame rate
// (same resolution and depth, 2-5x preferred over 1x, close to the current rate, never above
// 100 Hz), remembers the earlier mode once, and puts it back on request and at exit.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/display_modes.h"
#include "player/engine.h"

namespace brivanta::player {

struct SavedDisplayMode {
    std::string device;
    platform::DisplayMode mode;
};

// The modes worth considering: known frequency, the current depth, not interlaced.
std::vector<platform::DisplayMode> keep_candidate_modes(const platform::DisplayMode& current,
                                                        const std::vector<platform::DisplayMode>& modes);
// Whether a switch is wanted at all: current rate below 100 Hz, frame rate 10..120, the current
// rate not already a 1-5x multiple, and at least one candidate.
bool switch_wanted(int32_t current_frequency, double fps, size_t candidates);
// The index (into `kept`) of the best mode at the current resolution, or none.
std::optional<size_t> choose_display_mode(const platform::DisplayMode& current,
                                          const std::vector<platform::DisplayMode>& kept, double fps);

// player_sync_display.
void sync_display(GuardedEngine& engine, bool active);
// Takes the saved mode out (leaving none) and, when there was one, applies it again.
void restore_saved_display_mode();
// The saved mode, for inspection.
std::optional<SavedDisplayMode> saved_display_mode();

}  // namespace brivanta::player
