// The Xtream Codes client: the panel's live categories and live streams as channel records,
// and its movie and series catalogues synchronised into the catalogue cache. The answers are
// read by xtream_answers, the addresses built by xtream_urls.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "iptv/cache.h"
#include "iptv/catalog.h"
#include "iptv/records.h"
#include "iptv/xtream_answers.h"
#include "iptv/xtream_urls.h"
#include "core/result.h"
#include "net/http_client.h"

namespace brivanta::iptv {

// The catalogue to save: movie entries with an extension get their first play URL, every
// entry is marked ready, fetched now.
CatalogFile finish_xtream_catalog(const PlaylistSource& source, std::string_view kind,
                                  std::vector<CatalogEntry> entries);

// The live categories and streams. A 2xx answer that is no JSON list fails with
// "{action}: the panel did not answer a list: {start of the body}", secret values masked and
// cut to 200 bytes, as the body of a status failure is.
Result<CategoryMap> fetch_live_categories(const net::HttpClient& http, const PlaylistSource& source);
Result<std::vector<LiveChannelDto>> fetch_live_streams(const net::HttpClient& http, const PlaylistSource& source,
                                                       const CategoryMap& categories);

// The catalogue of `kind` ("movie" or "series") now saved: a saved catalogue whose entries
// are all ready is answered unchanged unless `force`; one with entries not ready is completed
// without a request; otherwise it is fetched from the panel. `deadline` (when given) bounds
// both requests.
Result<CatalogFile> sync_xtream_catalog(const net::HttpClient& http, const PlaylistSource& source,
                                        std::string_view kind, bool force,
                                        std::optional<std::chrono::steady_clock::time_point> deadline = {});

// The number of entries of the saved catalogue of `kind`, 0 when none is saved.
size_t saved_catalog_entry_count(int64_t playlist_id, std::string_view kind);

}  // namespace brivanta::iptv
