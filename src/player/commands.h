// The player and surface commands of the dispatcher table. The synchronous ones are rows of
// the player's command lane (one at a time, in call order, answered from the lane, so the
// window never waits); player_load, player_add_external_subtitle and player_window_open are
// tasks.
#pragma once

#include "dispatch/commands.h"
#include "core/json.h"
#include "core/result.h"
#include "player/state.h"

namespace brivanta::player {

void add_player_commands(dispatch::CommandTable& table);

// Reads the page's subtitle style: an object of optional keys, or an array of exactly seven
// values; fails with the reader's reason.
Result<SubtitleStyleArgs> read_subtitle_style(const json& value);

// The audio-delay step sent to mpv: rounded to a tenth (halves away from zero), -5..5.
double audio_delay_value(double seconds);

// The audio output name: trimmed, at most 80 characters; "" for a blank text.
std::string audio_route_text(const std::string& text);

}  // namespace brivanta::player
