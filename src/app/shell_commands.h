// The shell's own commands: `ping`, `get_app_info`, `get_cache_dir`, `cache_write`,
// `cache_read`, `cache_clear` (scopes "all"/"offline" keep the guest library files;
// "profile"), `prefs_get`, `prefs_set`. All synchronous. Cache files are named by the key
// made safe as a file name plus ".json", so no key reaches outside the cache folder.
#pragma once

#include <filesystem>
#include <functional>

#include "app/commands.h"

namespace brivanta::app {

void add_shell_commands(CommandTable& table);

// The ping answer {ok, serverTsMs, echo} for a clock reading in Unix milliseconds.
ordered_json ping_answer(int64_t unix_ms, const std::optional<std::string>& echo);

// Empties `dir` and leaves it in place; answers the number of files (and links) removed,
// sub-folders emptied and removed but not counted. Links are removed themselves, never
// their targets. Entries of `dir` itself for which `keep` answers true stay. A failure ends
// the walk with its text; what was removed stays removed.
Result<uint32_t> remove_dir_all_counted(
    const std::filesystem::path& dir,
    const std::function<bool(const std::filesystem::directory_entry&)>& keep = {});

}  // namespace brivanta::app
