/*
 * Switches the monitor under the video surface to a refresh rate that suits the frame rate, and
 * undoes it later. sync_display copies what it needs from the engine under its lock, releases it,
 * then filters the modes, decides whether a switch is wanted, picks one, and tests and applies it.
 * The replaced mode goes into one process-wide slot with its own mutex, which
 * restore_saved_display_mode empties.
 */
#include "player/display_sync.h"

#include <cmath>
#include <mutex>

#include "player/mpv/ipc.h"

namespace brivanta::player {

namespace {

struct SavedSlot {
    std::mutex mutex;
    std::optional<SavedDisplayMode> value;
};
// Allocated once and never freed, so the slot is still usable while static objects are destroyed
// at exit.
SavedSlot& saved_slot() {
    static SavedSlot* s = new SavedSlot;
    return *s;
}

// A multiple m (1..5) of the frame rate within 0.5 Hz of `frequency`, or none.
std::optional<int> multiple_of(double frequency, double fps) {
    // For 23.976 fps, 48 Hz rounds to m = 2 and is 0.05 Hz off, so it matches; 60 Hz rounds to 3,
    // and 71.93 is far outside the tolerance.
    double m = std::round(frequency / fps);
    if (m < 1 || m > 5) return std::nullopt;
    if (std::abs(frequency - m * fps) > 0.5) return std::nullopt;
    return static_cast<int>(m);
}

std::optional<double> frame_rate(const MpvPlayerEngine& e) {
    for (const char* name : {"container-fps", "estimated-vf-fps"}) {
        auto r = engine_command(e, json::array({"get_property", name}));
        if (!r) continue;
        json d = reply_data(*r);
        if (d.is_number() && std::isfinite(d.get<double>()) && d.get<double>() > 1) return d.get<double>();
    }
    return std::nullopt;
}

}  // namespace

std::vector<platform::DisplayMode> keep_candidate_modes(const platform::DisplayMode& current,
                                                        const std::vector<platform::DisplayMode>& modes) {
    std::vector<platform::DisplayMode> kept;
    for (const auto& m : modes)
        if (m.frequency != 0 && m.depth == current.depth && !m.interlaced) kept.push_back(m);
    return kept;
}

bool switch_wanted(int32_t current_frequency, double fps, size_t candidates) {
    if (current_frequency >= 100) return false;
    // Written as a negated range so that a NaN frame rate is refused as well.
    if (!(fps >= 10 && fps <= 120)) return false;
    if (multiple_of(current_frequency, fps)) return false;
    return candidates > 0;
}

std::optional<size_t> choose_display_mode(const platform::DisplayMode& current,
                                          const std::vector<platform::DisplayMode>& kept, double fps) {
    std::optional<size_t> best;
    double best_score = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        const auto& m = kept[i];
        if (m.width != current.width || m.height != current.height) continue;
        if (m.frequency < 1 || m.frequency > 99) continue;
        auto multiple = multiple_of(m.frequency, fps);
        if (!multiple) continue;
        // The penalty makes 1x a last resort. At 60 Hz with 24 fps, 48 and 72 Hz both score 12 and
        // 24 Hz scores 10036; on a tie the earlier mode stays.
        double score = std::abs(double(current.frequency) - double(m.frequency)) + (*multiple == 1 ? 10000 : 0);
        if (!best || score < best_score) {
            best = i;
            best_score = score;
        }
    }
    return best;
}

std::optional<SavedDisplayMode> saved_display_mode() {
    std::lock_guard<std::mutex> g(saved_slot().mutex);
    return saved_slot().value;
}

void restore_saved_display_mode() {
    std::optional<SavedDisplayMode> saved;
    {
        std::lock_guard<std::mutex> g(saved_slot().mutex);
        saved = std::move(saved_slot().value);
        // Moving from an optional leaves it engaged, so the reset is what empties the slot and
        // stops a second restore.
        saved_slot().value.reset();
    }
    if (saved) (void)platform::display_modes()->apply_mode(saved->device, saved->mode);
}

void sync_display(GuardedEngine& engine, bool active) {
    std::optional<WindowId> surface;
    bool match = false;
    std::optional<double> fps;
    {
        auto e = engine.lock();
        surface = e->surface_hwnd;
        match = e->match_frame_rate;
        if (active && match && e->ipc_path) fps = frame_rate(*e);
    }
    if (!active || !match) {
        restore_saved_display_mode();
        return;
    }
    if (!fps || !surface || *surface == 0) return;
    // A second switch would overwrite the saved mode with an already switched one, and the user's
    // own mode would be lost.
    if (saved_display_mode()) return;

    auto modes = platform::display_modes();
    auto device = modes->device_for_window(*surface);
    if (!device) return;
    auto kept = keep_candidate_modes(device->current, modes->modes(device->name, 400));
    if (!switch_wanted(device->current.frequency, *fps, kept.size())) return;
    auto winner = choose_display_mode(device->current, kept, *fps);
    if (!winner || kept[*winner].frequency == device->current.frequency) return;
    const platform::DisplayMode& target = kept[*winner];
    if (modes->test_mode(device->name, target) != 0) return;
    if (modes->apply_mode(device->name, target) != 0) return;
    // Saved only after the switch succeeded, so a failed attempt leaves nothing to restore.
    std::lock_guard<std::mutex> g(saved_slot().mutex);
    saved_slot().value = SavedDisplayMode{device->name, device->current};
}

}  // namespace brivanta::player
