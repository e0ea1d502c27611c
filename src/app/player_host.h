// The video surface's host: the shell's GTK main window, found on the event-loop thread and
// redrawn through it. Start-up hands it to the player.
#pragma once

#include "player/surface.h"

namespace brivanta::app {

player::SurfaceHost gtk_surface_host();

}  // namespace brivanta::app
