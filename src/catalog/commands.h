// The ten commands of the catalogue and title metadata, all task commands with the shared
// `CloudClient`: home_fetch, home_fetch_hero, catalog_browse, discover_fetch,
// discover_genres, discover_cloud_rails, search_query, detail_fetch, detail_season_fetch,
// detail_recommendations_fetch.
#pragma once

#include "dispatch/commands.h"

namespace brivanta::catalog {

void add_catalog_commands(dispatch::CommandTable& table);

}  // namespace brivanta::catalog
