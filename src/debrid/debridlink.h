// The Debrid-Link flow: add the magnet to the seedbox, poll the seedbox list until the
// torrent's files carry download links, pick one, and remove the torrent again unless the
// account keeps what it adds. The download links are used as they come.
#pragma once

#include "core/result.h"
#include "debrid/toolkit.h"

namespace brivanta::debrid {

Result<DebridResolveResult> debridlink_resolve(const ProviderJob& job);

}  // namespace brivanta::debrid
