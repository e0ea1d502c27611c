// Clean-up on the first exit request: asks every job and task of the runtime to stop and ends
// the playlist refresh loop (joined), puts the display mode back, destroys the video surface,
// ends mpv (quit, a short wait, then termination), stops the player's command lane and event
// channel (their threads joined) and deletes the downloaded subtitles. Nothing is saved.
#pragma once

namespace brivanta::app {

// The exit callback: runs the clean-up once per process, on the first call.
void on_exit_requested();

// The clean-up itself, on the registered shared state.
void run_exit_cleanup();

}  // namespace brivanta::app
