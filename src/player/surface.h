// The video surface: a plain X11 child window inside the main window that mpv draws into
// with --wid. The page reports its video rectangle in page pixels; this module turns it into
// device pixels, creates the window on first use, moves, shows, hides, raises and destroys it,
// and keeps it hidden on request even against later attempts to show it. X11 work goes
// through one connection of our own, so it may run on any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "dispatch/state.h"
#include "core/json.h"
#include "core/result.h"
#include "player/engine.h"
#include "player/state.h"

namespace brivanta::player {

using GuardedSurface = dispatch::Guarded<VideoSurface>;

// The main window as the surface needs it.
struct HostWindow {
    WindowId xid = 0;
    double scale = 1.0;        // device pixels per page pixel
    std::string display_name;  // the X display the window lives on
};

// How the surface reaches the main window: `find` may be called from any thread (the command
// lane calls it) and answers "main window not found" when there is none; `redraw` asks for a
// repaint from any thread.
struct SurfaceHost {
    std::function<Result<HostWindow>()> find;
    std::function<void()> redraw;
};
// Replaces the host (tests use a window of their own); returns the previous one.
SurfaceHost set_surface_host(SurfaceHost host);
Result<HostWindow> find_host_window();

// A page length in device pixels: scaled, rounded half away from zero, saturated (NaN: 0).
int32_t to_device_pixels(double value, double scale);

struct SurfaceRect {
    int32_t left = 0, top = 0;
    int32_t width = 0, height = 0;                   // window size (at least 2)
    int64_t visible_width = 0, visible_height = 0;   // part inside the client area
    bool large_enough() const { return visible_width >= 48 && visible_height >= 48; }
};
// Clips the requested rectangle (device pixels) to the main window's client area.
SurfaceRect clip_surface_rect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t client_width,
                              int32_t client_height);

// player_surface_set_bounds after the main window was found; x..height in page pixels.
Status ensure_video_surface(const HostWindow& host, GuardedEngine& engine, GuardedSurface& surface, double x,
                            double y, double width, double height, std::optional<bool> visible);
// player_surface_hide, player_surface_raise, player_surface_detach, player_surface_status.
void hide_video_surface(GuardedSurface& surface);
void raise_video_surface(GuardedSurface& surface);
void detach_video_surface(GuardedEngine& engine, GuardedSurface& surface);
ordered_json surface_status(GuardedEngine& engine, GuardedSurface& surface);

// The media load's show: shows an existing window (unless kept hidden) and answers its id.
std::optional<WindowId> show_surface_for_load(GuardedSurface& surface);
// The exit clean-up: destroys the window, if any, and marks the surface not visible.
void destroy_surface_for_exit(GuardedSurface& surface);

// Raised by player_surface_hide and by bounds that ask for a hidden or too small window.
bool surface_keep_hidden();

}  // namespace brivanta::player
