// The video surface's host: the shell's GTK main window, looked up on the event-loop thread
// (a call from another thread waits for the loop, at most 2 s) and redrawn through it.
// Start-up hands it to the player.
#pragma once

#include "player/surface.h"

namespace brivanta::app {

player::SurfaceHost gtk_surface_host();

}  // namespace brivanta::app
