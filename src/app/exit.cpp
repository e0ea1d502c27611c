#include "app/exit.h"

#include <atomic>
#include <filesystem>

#include "dispatch/state.h"
#include "import/refresh_scheduler.h"
#include "player/display_sync.h"
#include "player/engine.h"
#include "player/events_channel.h"
#include "player/lane.h"
#include "player/subtitles.h"
#include "player/surface.h"

namespace brivanta::app {

void run_exit_cleanup() {
    dispatch::State& state = dispatch::shared_state();
    import::stop_playlist_refresh();
    player::restore_saved_display_mode();
    if (auto surface = state.get<player::GuardedSurface>()) player::destroy_surface_for_exit(*surface);
    // The player's command lane first runs what was called and ends (joined), so no queued
    // command can start mpv again after the quit below.
    player::command_lane().stop();
    if (auto engine = state.get<player::GuardedEngine>()) {
        auto e = engine->lock();
        player::quit_mpv_for_exit(*e);
    }
    // The event forwarder delivers what it holds and ends (joined).
    player::close_player_event_channel();
    std::error_code ec;
    auto subs = player::external_subs_dir();
    if (std::filesystem::is_directory(subs, ec)) std::filesystem::remove_all(subs, ec);
}

void on_exit_requested() {
    static std::atomic<bool> done{false};
    if (done.exchange(true)) return;
    run_exit_cleanup();
}

}  // namespace brivanta::app
