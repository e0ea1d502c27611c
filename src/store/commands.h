// The local stores' commands, all synchronous: `cache_write`, `cache_read`, `cache_clear`
// (scopes "all"/"offline" keep the guest library files; "profile"), `prefs_get` and
// `prefs_set`. Cache files are named by the key made safe as a file name plus ".json", so no
// key reaches outside the cache folder.
#pragma once

#include "dispatch/commands.h"

namespace brivanta::store {

void add_store_commands(dispatch::CommandTable& table);

}  // namespace brivanta::store
