// The EasyDebrid flow: one request hands over the magnet and lists the cached files with
// their direct links; one is chosen. Nothing is added to the account.
#pragma once

#include <vector>

#include "core/result.h"
#include "debrid/toolkit.h"

namespace brivanta::debrid {

Result<DebridResolveResult> easydebrid_resolve(const ProviderJob& job);

// The usable entries of a reply's "files": objects whose trimmed "url" begins "http".
std::vector<ProviderFile> easydebrid_file_entries(const json& files);

}  // namespace brivanta::debrid
