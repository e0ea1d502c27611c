// The Real-Debrid flow: add the magnet, poll the torrent (choosing its file once when
// Real-Debrid waits for that), unrestrict the chosen file's link, and remove the torrent
// again unless the account keeps what it adds.
#pragma once

#include "core/result.h"
#include "debrid/toolkit.h"

namespace brivanta::debrid {

Result<DebridResolveResult> realdebrid_resolve(const ProviderJob& job);

}  // namespace brivanta::debrid
