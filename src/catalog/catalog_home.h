// Full catalogue pages and the add-on catalogues: `catalog_browse` answers one page of a
// built-in TMDB rail ("provider:…", with the kids variant over four discover pages) or of an
// installed add-on's catalogue ("addon:…"); the home feed's add-on rows (up to four rows of
// 20 cards per add-on, all add-ons at once) share the add-on loading and reading here.
#pragma once

#include <cstdint>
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

struct CatalogPage {
    std::string id;
    std::string title;
    std::string media_type;  // "movie" or "series"
    std::string order_label;
    uint32_t page = 1;
    bool has_more = false;
    std::optional<uint32_t> total_results;  // TMDB rails only
    std::vector<CatalogItem> items;
};
ordered_json to_json(const CatalogPage& page);

// The command: a "provider:" rail, an "addon:" catalogue, else "This catalog has no full list".
Result<CatalogPage> catalog_browse(const cloud::CloudClient& cloud, const std::string& catalog_id,
                                   std::optional<uint32_t> page);

// "discover/{}?api_key={}&language={}&page={}&sort_by={}{extra}" with the kids filter and the
// blocked genres of the media type.
std::string kids_discover_path(std::string_view media_type, std::string_view key, std::string_view language,
                               uint32_t page, std::string_view sort, std::string_view extra,
                               const ContentFilter& filter);

// --- add-ons ------------------------------------------------------------------------------

// ASCII letters lower-cased, digits kept, every other character (each non-ASCII character as
// one) turned into "-"; nothing merged or trimmed.
std::string catalog_key_slug(std::string_view text);
// The text before the last "/" (the whole text when it has none).
std::string manifest_base_url(std::string_view manifest_url);

// One GET with "Accept: application/json" limited to 8 seconds and 2 MiB: the parsed reply,
// or "timeout", "HTTP {}", "too large", the transport text or the JSON reader's text.
Result<json> fetch_addon_json(const cloud::CloudClient& cloud, const std::string& url);
// The same for many addresses at once, in order.
std::vector<Result<json>> fetch_addon_json_all(const cloud::CloudClient& cloud, const std::vector<std::string>& urls);

// One catalogue meta as a card of a "movie" or "series" catalogue, or none.
std::optional<TitleCard> addon_meta_to_card(const json& meta, std::string_view media_type);
// The genre names of a meta ("genres", else "genre"): trimmed texts or objects' "name" texts.
std::vector<std::string> addon_meta_genres(const json& meta);

// The manifest addresses of the account's active catalogue add-ons (account rows, then
// synchronised packages), at most 6, validated, each once; never an error.
std::vector<std::string> load_catalog_addons(const cloud::CloudClient& cloud);

// One page (100 items) of the add-on catalogue whose key is `key`.
Result<CatalogPage> browse_addon_catalog(const cloud::CloudClient& cloud, const std::string& key, uint32_t page);

// The add-on rows of the home feed for these manifest addresses, in address order.
std::vector<CatalogRow> addon_rows_for(const cloud::CloudClient& cloud, const std::vector<std::string>& manifests);
// The home feed's add-on rows: none unless signed in with a profile.
std::vector<CatalogRow> home_addon_rows(const cloud::CloudClient& cloud, bool signed_in_with_profile);

}  // namespace brivanta::catalog
