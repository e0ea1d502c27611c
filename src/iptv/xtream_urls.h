// The addresses of an Xtream Codes panel: its API actions, live and movie play addresses with
// their fallbacks, the guide URL, and the percent encoding of URL components. Credentials in
// a query are always encoded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "iptv/catalog.h"
#include "iptv/records.h"

namespace brivanta::iptv {

// A-Z, a-z, 0-9, "-", ".", "_", "~" kept; every other byte as "%XX" (upper-case hex).
std::string percent_encode(std::string_view text);

// "{base}/player_api.php?username=…&password=…&action={action}" with encoded credentials.
std::string xtream_api_url(const PlaylistSource& source, std::string_view action);

// "{stream base}/live/{user}/{password}/": a channel's address is this and its stream id.
std::string xtream_live_prefix(const PlaylistSource& source);
// A channel's addresses to try: the bare address, then with the answer's extension, ".m3u8"
// and ".ts", each once (letter case ignored).
std::vector<std::string> xtream_live_candidates(const std::string& url, std::string_view extension);

// "{stream base}/movie/{user}/{password}/": a movie's address is this and its id.
std::string xtream_movie_prefix(const PlaylistSource& source);
// The extension of a movie's first play URL: its own, else "mp4".
std::string xtream_movie_extension(const CatalogEntry& entry);

// The movie's play URLs, best first, the bare address last.
std::vector<std::string> xtream_movie_urls(const PlaylistSource& source, const CatalogEntry& entry);

// "{base}/xmltv.php?username=…&password=…" with encoded credentials.
std::string xtream_xmltv_url(const PlaylistSource& source);

}  // namespace brivanta::iptv
