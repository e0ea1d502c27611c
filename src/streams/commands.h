// The page commands of stream and subtitle resolution: sources_resolve, subtitles_resolve,
// playback_last_link_get and playback_last_link_put, all run as tasks.
#pragma once

#include "dispatch/commands.h"

namespace brivanta::streams {

void add_streams_commands(dispatch::CommandTable& table);

}  // namespace brivanta::streams
