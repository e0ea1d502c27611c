// The TorBox flow: add the magnet (cached content only first, then for download), wait until
// TorBox lists the torrent with its files, choose one, ask for its download link, and remove
// the torrent again unless the account keeps what it adds. It reads TorBox's replies and
// chooses the file by its own rules.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "core/result.h"
#include "debrid/toolkit.h"

namespace brivanta::debrid {

// `job` carries the HTTP client, the resolver, the request, the canonical hash and the pacer;
// its magnet is built here.
Result<DebridResolveResult> torbox_resolve(const ProviderJob& job);

// The chosen file's id and name.
Result<std::pair<int64_t, std::string>> torbox_pick_file(const json& files, const DebridResolveRequest& request);

}  // namespace brivanta::debrid
