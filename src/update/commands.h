// The two self-update commands, both task commands: update_check (no arguments; always
// answers an UpdateCheckResult) and update_install (argument `manifest`, an UpdatePackage;
// rejects with a text, or starts the installer and ends the program). Both use the build
// setting BRIVANTA_UPDATER_PUBKEY as the updater key and the update origin of the endpoints.
#pragma once

#include "dispatch/args.h"
#include "dispatch/commands.h"
#include "update/manifest.h"

namespace brivanta::update {

// Reads the `manifest` argument of update_install: version, build, severity, url, signature
// and target required, minBuild and notes optional.
Result<UpdatePackage> read_update_package(const dispatch::Args& args, std::string_view key);

void add_update_commands(dispatch::CommandTable& table);

}  // namespace brivanta::update
