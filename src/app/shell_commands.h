// The shell's own commands: `ping`, `get_app_info` and `get_cache_dir`, all synchronous.
#pragma once

#include <optional>
#include <string>

#include "dispatch/commands.h"

namespace brivanta::app {

void add_shell_commands(dispatch::CommandTable& table);

// The ping answer {ok, serverTsMs, echo} for a clock reading in Unix milliseconds.
ordered_json ping_answer(int64_t unix_ms, const std::optional<std::string>& echo);

}  // namespace brivanta::app
