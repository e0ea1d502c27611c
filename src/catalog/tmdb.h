// TMDB access: every TMDB request goes through `tmdb_get_json` (the API base first, the
// alternate base when that attempt fails; error texts with the key masked as "•••"), or
// through `tmdb_get_json_all`, which runs many such calls at once on the calling thread.
// Also the profile language, the two readers of one result page (ready-made lists and the
// discover queries that replace them for kids profiles), the six built-in rails and the home
// feed's TMDB rails builder.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/client.h"
#include "catalog/content_filter.h"
#include "catalog/title_card.h"
#include "core/json.h"
#include "core/result.h"

namespace brivanta::catalog {

// One GET of "{base}/{path}" (the path holds its query, no leading "/"); the parsed reply,
// or "TMDB connect ({}): {}", "TMDB HTTP {} ({}): {}" (body cut to 200 bytes) of the last base
// tried, or the JSON reader's text for a 2xx body that is not JSON (the next base is then not
// tried). Replies are read with the nesting limit of remote documents.
Result<json> tmdb_get_json(const cloud::CloudClient& cloud, std::string_view path);
// The same for every path at once; answers in path order.
std::vector<Result<json>> tmdb_get_json_all(const cloud::CloudClient& cloud, const std::vector<std::string>& paths);

// `text` with every occurrence of the client's TMDB key (as is, or percent-encoded as it is
// sent) replaced by "•••".
std::string mask_tmdb_key(const cloud::CloudClient& cloud, std::string text);

// A TMDB path with its query from `pattern` (such as "tv/{}?api_key={}&language={}"), every
// value percent-encoded by the URL builder; an empty, "." or ".." value in the path part fails
// ("Missing id", "Invalid id"), so outside ids stay inside their own path segment.
Result<std::string> tmdb_path(std::string_view pattern, std::initializer_list<std::string_view> values);

// The language of the signed-in profile, trimmed; "en-US" when there is none.
std::string profile_language();

// "{list}?api_key={}&language={}&page=1" (`list_path` is one of the rails' own paths).
std::string tmdb_list_page_path(std::string_view list_path, std::string_view key, std::string_view language);
// "discover/{}?api_key={}&language={}&page=1&sort_by={}{extra}", the kids filter of the media
// type and the filter's blocked genres of that type.
std::string tmdb_discover_page_path(std::string_view media_type, std::string_view key, std::string_view language,
                                    std::string_view sort, std::string_view extra, const ContentFilter& filter);
// The elements of a page's "results" array (an empty array for any other reply).
json page_results(const json& reply);

Result<json> tmdb_list_page(const cloud::CloudClient& cloud, std::string_view list_path, std::string_view key,
                            std::string_view language);
Result<json> tmdb_discover_page(const cloud::CloudClient& cloud, std::string_view media_type, std::string_view key,
                                std::string_view language, std::string_view sort, std::string_view extra,
                                const ContentFilter& filter);

// One built-in TMDB rail: its row/catalogue id, heading, ready-made list, media type, order
// label, and the discover sort and extra query a kids profile gets instead. The texts are
// literals of the table `provider_rails` answers.
struct ProviderRail {
    std::string_view id;
    std::string_view title;
    std::string_view list_path;
    std::string_view media_type;
    std::string_view order_label;
    std::string_view kids_sort;
    std::string_view kids_extra;
};
const std::array<ProviderRail, 6>& provider_rails();
// The rail of a catalogue id (exact comparison), or nullptr.
const ProviderRail* provider_rail(std::string_view id);

struct HomeRails {
    std::vector<CatalogRow> rows;
    bool tmdb_missing = true;
    bool has_tmdb = false;
};
// The home feed's TMDB rails: six pages at once, filtered and cut to 20 cards; failed and
// empty rails are left out.
HomeRails tmdb_home_rails(const cloud::CloudClient& cloud);

}  // namespace brivanta::catalog
