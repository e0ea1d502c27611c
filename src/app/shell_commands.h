// The shell's own commands (health check, application facts, cache and preference access).
#pragma once

#include "app/commands.h"

namespace brivanta::app {

void add_shell_commands(CommandTable& table);

// The ping answer {ok, serverTsMs, echo} for a clock reading in Unix milliseconds.
ordered_json ping_answer(int64_t unix_ms, const std::optional<std::string>& echo);

}  // namespace brivanta::app
