// The AllDebrid flow: upload the magnet, poll its status until it is ready with files, unlock
// the chosen file's link, and delete the magnet again unless the account keeps what it adds.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "debrid/toolkit.h"

namespace brivanta::debrid {

Result<DebridResolveResult> alldebrid_resolve(const ProviderJob& job);

// Appends every file of an AllDebrid files tree, depth first, each node before its children.
void collect_alldebrid_files(const json& tree, std::vector<ProviderFile>& out);

}  // namespace brivanta::debrid
