// The two self-update commands, both task commands: update_check (no arguments; always
// answers an UpdateCheckResult) and update_install (argument `manifest`, an UpdatePackage;
// rejects with a text, or starts the installer and ends the program). Both use the update
// origin of the endpoints and, as the updater key, the endpoints' "updaterKey" when the
// override file sets one, else the build setting BRIVANTA_UPDATER_PUBKEY.
#pragma once

#include "core/json.h"
#include "core/result.h"
#include "dispatch/commands.h"
#include "update/manifest.h"

namespace brivanta::update {

// Reads the `manifest` argument of update_install: version, build, severity, url, signature
// and target required, minBuild and notes optional; fails with the reader's reason.
Result<UpdatePackage> read_update_package(const json& object);

void add_update_commands(dispatch::CommandTable& table);

}  // namespace brivanta::update
