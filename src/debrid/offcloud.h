// The Offcloud flow: an instant link when Offcloud can serve the magnet at once; otherwise a
// cloud download, polled until downloaded, then removed unless the account keeps what it adds.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "debrid/toolkit.h"

namespace brivanta::debrid {

Result<DebridResolveResult> offcloud_resolve(const ProviderJob& job);

// The usable link of a reply's "url".
std::optional<std::string> offcloud_download_url(const json& reply);

}  // namespace brivanta::debrid
