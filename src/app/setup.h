// The setup hook: runs once on the event-loop thread when the main window exists. In order:
// writes the "brivanta" URL-scheme desktop entry, looks for "brivanta.local.toml", sets the
// window icon, opens the player-event channel (its forwarder thread failing to start ends
// the program with 101), starts the playlist refresh loop when one is registered, moves
// preference files of the older layout from the cache folder into the store, and emits
// "brivanta://ready" {"ok": true}. Every other step ignores its own failure.
// Also here: the two data folders and the mpv probe that other modules use.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace brivanta::app {

void run_setup_hook();

struct MpvProbe {
    bool found = false;
    std::string source = "missing";        // "bundled", "system" or "missing"
    std::optional<std::string> path_hint;  // the found file's name
};

// Looks for an mpv executable: first beside the program (bundled: "<dir>/mpv",
// "<dir>/mpv/mpv", "<dir>/bin/mpv/mpv", "<dir>/resources/mpv/mpv",
// "<dir>/resources/bin/mpv/mpv"), then in the folders of PATH (system; empty and relative
// entries are skipped). Only executable regular files count. Never fails.
MpvProbe probe_mpv();
MpvProbe probe_mpv_in(const std::filesystem::path& program_dir, std::string_view path_env);

// The running program's full path ("/proc/self/exe").
std::filesystem::path program_path();

// The desktop entry that registers the "brivanta" scheme for `program`; its Exec line
// quotes and escapes the path by the Desktop Entry rules.
std::string url_handler_desktop_entry(const std::filesystem::path& program);
// Writes "$XDG_DATA_HOME/applications/brivanta-url-handler.desktop" and asks xdg-mime (when
// installed) to make it the scheme's default handler.
Status register_url_scheme();

// Copies preference files of the older layout out of the cache folder (see prefs_read).
void migrate_legacy_prefs();

// Registration point for the background playlist refresh loop: the function is called once
// by the setup hook (it starts the loop as a detached task and returns).
void set_playlist_refresh_starter(void (*start)());

}  // namespace brivanta::app
