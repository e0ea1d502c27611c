// The provider dispatch: the canonical provider id of a resolver row's name, and the run of
// one provider's flow with the magnet URI built for it. TorBox builds its own magnet and is
// run by the resolve step directly.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "debrid/toolkit.h"

namespace brivanta::debrid {

inline constexpr std::string_view kNoActiveResolver = "No active Debrid resolver";

// Trimmed, ASCII lower-cased, without blanks, "-" and "_", aliases renamed (rd, ad, pm,
// debridlinkcom); empty when the id is none of the nine services.
std::string canonical_provider_id(std::string_view name);

// Builds the magnet URI from the job's hash, title and trackers and runs the flow of
// `job.provider`; an id without a flow (torbox included) fails with "No active Debrid
// resolver" and sends nothing.
Result<DebridResolveResult> resolve_with_provider(ProviderJob job);

}  // namespace brivanta::debrid
