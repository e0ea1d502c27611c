// The debrid command: `debrid_resolve` (a task command with the shared `CloudClient`), taking
// one argument `request` {infoHash, fileIdx, fileName, title, trackers} (or the same values as
// a list of one to five in that order) and answering {playUrl, resolver, fileName, torrentId,
// fileId, cached}. Adding the rows also hands the PikPak sign-in and token memory to the
// resolver screens of the add-on subsystem.
#pragma once

#include "dispatch/commands.h"
#include "core/json.h"
#include "core/result.h"
#include "debrid/toolkit.h"

namespace brivanta::debrid {

void add_debrid_commands(dispatch::CommandTable& table);

// Reads the request; the error is the reader's reason. A negative fileIdx counts as absent;
// a fractional one, or a value of another kind, is refused.
Result<DebridResolveRequest> read_debrid_resolve_request(const json& value);

}  // namespace brivanta::debrid
