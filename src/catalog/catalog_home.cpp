/*
 * Turns TMDB lists and add-on catalogues into the pages of the catalogue browser and the add-on
 * rows of the home screen. catalog_browse sends an id either to a TMDB rail or, after "addon:", to
 * the add-on that owns the catalogue. A home row carries the same kind of id, built by
 * read_catalog, so it can be handed back to catalog_browse to open the full list. Browsing then
 * loads the add-on list and manifests again, because nothing is kept between calls. Both add-on
 * paths build their cards with addon_meta_to_card.
 */
#include "catalog/catalog_home.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <set>

#include "core/result.h"
#include "addons/addons.h"
#include "iptv/records.h"
#include "cloud/session.h"
#include "catalog/tmdb.h"
#include "core/remote_json.h"
#include "core/text.h"
#include "net/url.h"

namespace brivanta::catalog {

namespace {

constexpr auto kAddonTimeout = std::chrono::seconds(8);
// 2 MiB for one reply, manifest or catalogue; a larger one is reported as "too large".
constexpr size_t kAddonBodyLimit = 2097152;
constexpr size_t kHomeCatalogs = 4;
constexpr size_t kHomeRowCards = 20;
// Serves as the add-on paging step, the cap on cards and the test for a further page, so the three
// change together. Page 3 asks for skip 200.
constexpr size_t kBrowsePageItems = 100;
// Counts accepted addresses, after inactive, unsuitable and repeated rows have been dropped.
constexpr size_t kMaxCatalogAddons = 6;

// Add-on addresses pass the same check as playlist URLs: trimmed, http or https, with a host.
Result<std::string> check_web_url(std::string_view url) { return iptv::validate_playlist_url(to_valid_utf8(url)); }

std::string trimmed(std::string_view s) { return std::string(trim_space(s)); }


// Tests the lower-case prefix and nothing more; it is used for image addresses, while addresses to
// be fetched go through check_web_url.
bool is_web(std::string_view s) { return s.starts_with("http://") || s.starts_with("https://"); }

// One catalogue of a manifest, as both the browser and the home rows read it.
struct AddonCatalog {
    std::string id;
    std::string media_type;    // "movie" or "series"; a "tv" catalogue holds series
    std::string address_type;  // the type the manifest declares, which its address is served under
    // The add-on's own name stands in when the manifest gives the catalogue none.
    std::string name;
    std::string key;  // catalog_key_slug of "{addon}-{name}-{media type}-{id}"
};

// The name becomes part of every catalogue key, so an add-on that changes its name also changes
// the ids of its rows.
std::string addon_name(const json& manifest) {
    const std::string* name = as_string(member(manifest, "name"));
    return name ? trimmed(*name) : "Catalog";
}

// The match is exact and in lower case; a catalogue of another type gives nothing and is left out
// by read_catalog.
std::optional<std::string> catalog_media(const json& entry) {
    const std::string* type = as_string(member(entry, "type"));
    if (!type) return std::nullopt;
    if (*type == "movie") return std::string("movie");
    if (*type == "series" || *type == "tv") return std::string("series");
    return std::nullopt;
}

std::optional<AddonCatalog> read_catalog(const json& entry, const std::string& addon) {
    auto media = catalog_media(entry);
    if (!media) return std::nullopt;
    auto id = non_empty_string(member(entry, "id"));
    if (!id) return std::nullopt;
    // The type is read again without a null check because catalog_media gives a value only when it
    // is a string.
    AddonCatalog c{*id, *media, *as_string(member(entry, "type")), non_empty_string(member(entry, "name")).value_or(addon), ""};
    // Add-on "Cinema" with a movie catalogue "Top Films" and id "top" gives
    // "cinema-top-films-movie-top". The browser finds a catalogue by comparing this text, so both
    // paths must build it here.
    c.key = catalog_key_slug(addon + "-" + c.name + "-" + c.media_type + "-" + c.id);
    return c;
}

// "{base}/catalog/{declared type}/{id}{suffix}" through the URL builder, so the add-on's own
// catalogue id stays one path segment; an id of "." or ".." is refused. A "tv" catalogue is
// served under "tv": the add-on answers only the type it declared.
Result<std::string> catalog_url(const std::string& base, const AddonCatalog& c, const std::string& suffix) {
    // The suffix is joined to the template rather than filled in, so its "/" or "?" keeps its
    // meaning in the address. Callers make it from fixed text and digits; braces in it would be
    // read as template marks.
    return net::fill_url("{}/catalog/{}/{}" + suffix, base, {c.address_type, c.id});
}

net::HttpRequest addon_request(const std::string& url) {
    net::HttpRequest r;
    r.url = url;
    r.headers = {{"Accept", "application/json"}};
    r.timeout = kAddonTimeout;
    r.max_body_bytes = kAddonBodyLimit;
    return r;
}

// Transport errors come first, then the status, and the body is parsed last, so an error page sent
// with status 404 is reported as "HTTP 404" and not as bad JSON.
Result<json> read_addon_reply(const Result<net::HttpResponse>& response) {
    if (!response) {
        if (response.error_kind() == ErrorKind::Timeout) return fail("timeout");
        // The client refuses a declared length or a body past the limit before reading it all.
        if (response.error_kind() == ErrorKind::TooLarge) return fail("too large");
        return fail(response.error());
    }
    if (response->status < 200 || response->status > 299) return fail("HTTP " + std::to_string(response->status));
    return parse_remote_json(response->body);
}

// The first four characters of a year text as a number from 1900 to 2099.
std::optional<int32_t> addon_year(const json& meta) {
    std::string text;
    // A text is preferred; a numeric year is turned into text so that both forms pass the same
    // checks below.
    if (auto t = non_empty_string(first_member(meta, {"releaseInfo", "year"}))) text = *t;
    else if (auto y = as_int64(member(meta, "year"))) text = std::to_string(*y);
    else return std::nullopt;
    // A span such as "2019-2022" is cut to "2019", the year it began.
    std::string_view head = utf8_prefix(text, 4);
    if (head.empty()) return std::nullopt;
    size_t i = (head[0] == '+' || head[0] == '-') ? 1 : 0;
    if (i == head.size()) return std::nullopt;
    // At most four digits arrive here, so the sum cannot overflow.
    int32_t value = 0;
    for (size_t k = i; k < head.size(); ++k) {
        if (head[k] < '0' || head[k] > '9') return std::nullopt;
        value = value * 10 + (head[k] - '0');
    }
    if (head[0] == '-') value = -value;
    if (value < 1900 || value > 2099) return std::nullopt;
    return value;
}

// The TMDB number of a meta: an integer, or a text that is wholly a signed decimal number.
std::optional<int64_t> meta_tmdb_number(const json& meta) {
    const json* v = first_member(meta, {"moviedb_id", "tmdb_id"});
    if (auto n = as_int64(v)) return n;
    const std::string* s = as_string(v);
    if (!s || s->empty()) return std::nullopt;
    size_t i = ((*s)[0] == '+' || (*s)[0] == '-') ? 1 : 0;
    // stoll alone would skip leading spaces and stop quietly at a letter; this test refuses " 603"
    // and "603abc" before it is called.
    if (i == s->size() || s->find_first_not_of("0123456789", i) != std::string::npos) return std::nullopt;
    // A text of digits can still be too long for 64 bits. stoll then throws, and the meta counts
    // as having no TMDB number instead of ending the whole page.
    try {
        size_t used = 0;
        long long n = std::stoll(*s, &used);
        return used == s->size() ? std::optional<int64_t>(n) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

// "tmdb:{type}:{digits}" or "tmdb:{digits}" as (kind word, number text).
std::optional<std::pair<std::string, std::string>> tmdb_id_form(const std::string& id, std::string_view media) {
    if (!id.starts_with("tmdb:")) return std::nullopt;
    std::string rest = id.substr(5);
    // The catalogue's media type decides only when the id names no type: "tmdb:1399" in a series
    // catalogue gives ("tv", "1399").
    std::string kind = media == "series" ? "tv" : "movie";
    if (auto colon = rest.find(':'); colon != std::string::npos) {
        std::string type = rest.substr(0, colon);
        // A type inside the id overrides the catalogue's, and any word other than "tv" or "series"
        // is taken as a movie.
        kind = (type == "tv" || type == "series") ? "tv" : "movie";
        rest = rest.substr(colon + 1);
    }
    // Only the first colon was split off, so "tmdb:tv:1399:1" leaves "1399:1" and is refused here.
    // The number stays text, so its length does not matter.
    if (rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::make_pair(kind, rest);
}

// Fills the parts that come from the rail itself; tmdb_rail_page adds the page number, the totals
// and the items.
CatalogPage tmdb_page_frame(const ProviderRail& rail, const std::string& id) {
    CatalogPage p;
    p.id = id;
    p.title = std::string(rail.title);
    p.media_type = type_word(rail.media_type);
    p.order_label = std::string(rail.order_label);
    return p;
}

// A missing or non-positive count becomes 1, so that the first page is never past the end in the
// kids loop. A huge count is clamped, since the cast would otherwise wrap it to a small one.
uint32_t total_pages_of(const json& reply) {
    auto n = as_int64(member(reply, "total_pages"));
    if (!n || *n <= 0) return 1;
    return *n > static_cast<int64_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(*n);
}

uint32_t total_results_of(const json& reply) {
    auto n = as_int64(member(reply, "total_results"));
    if (!n || *n < 0) return 0;
    return *n > static_cast<int64_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(*n);
}

// The content filter sees the raw result before it is converted. With a `seen` set, a card id that
// is already in it is skipped; with null, repeats are kept.
void add_items(const json& reply, const ProviderRail& rail, const ContentFilter& filter,
               std::vector<CatalogItem>& items, std::set<std::string>* seen) {
    std::string media(rail.media_type);
    for (const auto& r : page_results(reply)) {
        if (!passes_content_filter(r, media, filter)) continue;
        auto item = tmdb_result_to_catalog_item(r, media);
        if (!item) continue;
        if (seen && !seen->insert(item->card.id).second) continue;
        items.push_back(std::move(*item));
    }
}

// Without the kids filter one call reads one TMDB page. With it, one call reads up to four, since
// strict filtering can leave few cards on each; the page returned is then the last one used, and a
// caller continues from the one after it.
Result<CatalogPage> tmdb_rail_page(const cloud::CloudClient& cloud, const ProviderRail& rail, const std::string& id,
                                   uint32_t page) {
    if (!cloud.tmdb_key) return fail("TMDB key missing — set secrets/tmdb.key or BRIVANTA_TMDB_API_KEY");
    const std::string& key = *cloud.tmdb_key;
    std::string language = profile_language();
    ContentFilter filter = load_content_filter();
    CatalogPage out = tmdb_page_frame(rail, id);

    if (!filter.kids) {
        BRV_TRY(json reply, tmdb_get_json(cloud, std::string(rail.list_path) +
                                                     tmdb_path("?api_key={}&language={}", {key, language}).value() +
                                                     "&page=" + std::to_string(page)));
        // A reply that is valid JSON but not an object gives an empty page with no further one,
        // not an error.
        uint32_t total = reply.is_object() ? total_pages_of(reply) : 1;
        out.total_results = reply.is_object() ? total_results_of(reply) : 0;
        if (reply.is_object()) add_items(reply, rail, filter, out.items, nullptr);
        out.page = page;
        out.has_more = page < total;
        return out;
    }

    // Kids: four discover pages at once, taken in page order.
    uint32_t last = page > UINT32_MAX - 3 ? UINT32_MAX : page + 3;
    std::vector<std::string> paths;
    // The counter is 64 bits wide because `last` can be UINT32_MAX; a 32-bit counter would wrap to
    // 0 there and the loop would not end.
    for (uint64_t p = page; p <= last; ++p)
        paths.push_back(kids_discover_path(rail.media_type, key, language, static_cast<uint32_t>(p), rail.kids_sort,
                                           rail.kids_extra, filter));
    auto replies = tmdb_get_json_all(cloud, paths);
    std::optional<std::string> first_error;
    std::optional<uint32_t> taken;
    uint32_t total = 1;
    uint32_t results = 0;
    std::set<std::string> seen;
    // Stops at the first gap. If pages 5 to 8 were asked for and 6 failed, only 5 is used even
    // when 7 arrived, so the next call starts at 6 and nothing is skipped. An error is kept only
    // from the first page, as later ones still leave something to show.
    for (size_t i = 0; i < replies.size(); ++i) {
        uint32_t number = page + static_cast<uint32_t>(i);
        if (!replies[i]) {
            if (i == 0) first_error = replies[i].error();
            break;
        }
        const json& reply = *replies[i];
        // The totals of the first reply hold for the whole group, so the end of the list does not
        // move while it is read.
        if (i == 0) {
            total = total_pages_of(reply);
            results = total_results_of(reply);
        }
        // With two pages in all and a start at 1, pages 1 and 2 are added and 3 stops the loop;
        // the result says page 2 with nothing more.
        if (number > total) break;
        add_items(reply, rail, filter, out.items, &seen);
        taken = number;
    }
    // Nothing taken means that the first request failed, which passes on its error, or that the
    // start page lies past the end, which gives the fixed text.
    if (!taken) return fail(first_error.value_or("TMDB catalog empty"));
    out.page = *taken;
    out.has_more = *taken < total;
    // This is TMDB's count, taken before the local filter and the removal of repeats, so it can
    // exceed the number of cards shown.
    out.total_results = results;
    return out;
}

}  // namespace

ordered_json to_json(const CatalogPage& p) {
    ordered_json o;
    o["id"] = p.id;
    o["title"] = p.title;
    o["mediaType"] = p.media_type;
    o["orderLabel"] = p.order_label;
    o["page"] = p.page;
    o["hasMore"] = p.has_more;
    // The field is left out when the total is unknown, as it is for add-on pages, so a reader can
    // tell that from a total of 0.
    if (p.total_results) o["totalResults"] = *p.total_results;
    ordered_json items = ordered_json::array();
    for (const auto& i : p.items) items.push_back(to_json(i));
    o["items"] = std::move(items);
    return o;
}

// Key and language are filled in through tmdb_path, but `sort` and `extra` are appended as they
// stand. They must already be fit for a query, and `extra` has to bring its own leading "&".
std::string kids_discover_path(std::string_view media_type, std::string_view key, std::string_view language,
                               uint32_t page, std::string_view sort, std::string_view extra,
                               const ContentFilter& filter) {
    std::string path = "discover/" + std::string(media_type) +
                       tmdb_path("?api_key={}&language={}", {key, language}).value() + "&page=" + std::to_string(page) +
                       "&sort_by=" + std::string(sort) + std::string(extra);
    append_kids_filter(path, media_type);
    path += without_genres_param(blocked_genres_for(filter, media_type));
    return path;
}

Result<CatalogPage> catalog_browse(const cloud::CloudClient& cloud, const std::string& catalog_id,
                                   std::optional<uint32_t> page_arg) {
    // A missing page and page 0 both mean the first; browse_addon_catalog subtracts one and relies
    // on this.
    uint32_t page = page_arg && *page_arg > 0 ? *page_arg : 1;
    if (const ProviderRail* rail = provider_rail(catalog_id)) return tmdb_rail_page(cloud, *rail, catalog_id, page);
    // The prefix is six characters long, so a bare "addon:" with no key falls through to the
    // error.
    if (catalog_id.starts_with("addon:") && catalog_id.size() > 6)
        return browse_addon_catalog(cloud, catalog_id.substr(6), page);
    return fail("This catalog has no full list");
}

// Each character other than an ASCII letter or digit becomes one "-", and runs are not merged:
// "Sci-Fi & Fun" gives "sci-fi---fun". The original text cannot be recovered from a slug, so it
// serves for comparing only.
std::string catalog_key_slug(std::string_view text) {
    std::string out;
    // The length read from a lead byte below holds only for valid UTF-8, so the text is repaired
    // first. A two-byte letter then gives one dash, not two.
    std::string valid = to_valid_utf8(text);
    for (size_t i = 0; i < valid.size();) {
        unsigned char c = static_cast<unsigned char>(valid[i]);
        size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += static_cast<char>(c);
        else out += '-';
        i += len;
    }
    return out;
}

std::string manifest_base_url(std::string_view manifest_url) { return addons::addon_base_url(manifest_url); }

Result<json> fetch_addon_json(const cloud::CloudClient& cloud, const std::string& url) {
    return read_addon_reply(cloud.http->send(addon_request(url)));
}

// Result k must belong to urls[k]: addon_rows_for finds the owner of a reply by its position. A
// failed request therefore keeps its place as an error. Each call makes a new budget, so one round
// does not use up the next one's share.
std::vector<Result<json>> fetch_addon_json_all(const cloud::CloudClient& cloud, const std::vector<std::string>& urls) {
    // The catalogues read together share one limit besides each one's own.
    auto budget = std::make_shared<net::BodyBudget>(size_t{32} << 20, "The set of add-on catalogues");
    std::vector<net::HttpRequest> requests;
    for (const auto& u : urls) {
        requests.push_back(addon_request(u));
        requests.back().shared_budget = budget;
    }
    auto responses = cloud.http->send_all(requests);
    std::vector<Result<json>> out;
    for (const auto& r : responses) out.push_back(read_addon_reply(r));
    return out;
}

// Accepts a list of texts, a list of objects with a "name", or a single text. Order and repeats
// are kept, blank entries are dropped, and a single text is not split at commas.
std::vector<std::string> addon_meta_genres(const json& meta) {
    std::vector<std::string> out;
    const json* v = first_member(meta, {"genres", "genre"});
    if (!v) return out;
    auto take = [&](const std::string& s) {
        std::string t = trimmed(s);
        if (!t.empty()) out.push_back(std::move(t));
    };
    if (v->is_array()) {
        for (const auto& e : *v) {
            if (const std::string* s = as_string(&e)) take(*s);
            else if (const std::string* n = as_string(member(e, "name"))) take(*n);
        }
    } else if (const std::string* s = as_string(v)) {
        take(*s);
    }
    return out;
}

// A meta needs a title, a web poster and a usable id; lacking one of them, it gives no card and
// the caller moves on. Other fields are optional and are left unset when unfit.
std::optional<TitleCard> addon_meta_to_card(const json& meta, std::string_view media_type) {
    if (!meta.is_object()) return std::nullopt;
    const std::string* title = as_string(first_member(meta, {"name", "title"}));
    if (!title || trimmed(*title).empty()) return std::nullopt;
    const std::string* poster = as_string(member(meta, "poster"));
    if (!poster || !is_web(trimmed(*poster))) return std::nullopt;

    const std::string* id_value = as_string(member(meta, "id"));
    std::string raw_id = id_value ? trimmed(*id_value) : "";
    // A separate IMDb field is preferred over the meta's own id, and either counts only when it
    // begins with "tt".
    std::optional<std::string> imdb;
    if (const std::string* i = as_string(first_member(meta, {"imdb_id", "imdbId"})); i && trimmed(*i).starts_with("tt"))
        imdb = trimmed(*i);
    else if (raw_id.starts_with("tt"))
        imdb = raw_id;

    TitleCard card;
    std::string kind = media_type == "series" ? "tv" : "movie";
    // The id is chosen in the order TMDB number, IMDb id, "tmdb:" id. A movie with id "tt0133093"
    // and moviedb_id 603 becomes "tmdb:movie:603" and still keeps its IMDb id in `imdb`.
    if (auto n = meta_tmdb_number(meta)) {
        card.id = "tmdb:" + kind + ":" + std::to_string(*n);
        card.tmdb = std::to_string(*n);
    } else if (imdb) {
        card.id = "imdb:" + *imdb;
    } else if (auto form = tmdb_id_form(raw_id, media_type)) {
        card.id = "tmdb:" + form->first + ":" + form->second;
        card.tmdb = form->second;
    } else {
        return std::nullopt;
    }
    card.imdb = imdb;
    card.title = trimmed(*title);
    card.poster = trimmed(*poster);
    if (const std::string* b = as_string(first_member(meta, {"background", "backdrop"})); b && is_web(trimmed(*b)))
        card.backdrop = trimmed(*b);
    if (const std::string* o = as_string(first_member(meta, {"description", "overview"})))
        card.overview = std::string(utf8_prefix(*o, 280));
    card.year = addon_year(meta);
    card.type = std::string(media_type);
    return card;
}

// Joins the account's add-ons with the synchronised ones. A list that cannot be read is passed
// over, so two failures give an empty result rather than an error. Account rows come first and so
// have first claim on the limited places.
std::vector<std::string> load_catalog_addons(const cloud::CloudClient& cloud) {
    std::vector<json> rows;
    auto account = cloud::with_session_retry(cloud, [&](const std::string& t) { return addons::list_account_thirdparties(cloud, t); });
    if (account) rows = std::move(*account);
    auto synced = cloud::with_session_retry(cloud, [&](const std::string& t) { return addons::list_sync_thirdparties(cloud, t); });
    if (synced) rows.insert(rows.end(), synced->begin(), synced->end());

    std::vector<std::string> out;
    for (const auto& row : rows) {
        if (out.size() >= kMaxCatalogAddons) break;
        const json* active = first_member(row, {"isActive", "is_active", "active"});
        // Only an explicit false drops a row; a missing flag or one of another type counts as
        // active.
        if (active && active->is_boolean() && !active->get<bool>()) continue;
        const std::string* name = as_string(first_member(row, {"name", "third_party_name", "master_name"}));
        const std::string* address = as_string(first_member(row, {"manifest", "url"}));
        const std::string* type = as_string(member(row, "type"));
        std::string lower_name = name ? ascii_lower(*name) : "";
        std::string lower_address = address ? ascii_lower(*address) : "";
        if (lower_name.find("orion") != std::string::npos || lower_address.find("orion") != std::string::npos) continue;
        std::string lower_type = type ? ascii_lower(*type) : "";
        if (lower_type == "subtitle" || lower_type == "subtitles") continue;
        std::string url = address ? trimmed(to_valid_utf8(*address)) : "";
        if (url.empty()) continue;
        if (url.find("%type") != std::string::npos) {
            // Turns an address template into the manifest's address: "{base}/%type/%id.json"
            // becomes "{base}/manifest.json".
            url = url.substr(0, url.find("/%type/"));
            while (!url.empty() && url.back() == '/') url.pop_back();
            url += "/manifest.json";
        } else if (url.size() < 5 || url.compare(url.size() - 5, 5, ".json") != 0) {
            continue;
        }
        auto valid = check_web_url(url);
        if (!valid) continue;
        // Repeats are looked for after the check has trimmed the address, so an add-on in both
        // lists appears once, at its earlier place.
        if (std::find(out.begin(), out.end(), *valid) == out.end()) out.push_back(std::move(*valid));
    }
    return out;
}

// A key cannot be turned back into an address, so the manifests are fetched one after another
// until one holds a catalogue with that key. An add-on that does not answer is passed over. `page`
// must be at least 1.
Result<CatalogPage> browse_addon_catalog(const cloud::CloudClient& cloud, const std::string& key, uint32_t page) {
    // Widened to 64 bits before the multiplication, because a large page number times 100 does not
    // fit in 32.
    uint64_t skip = (static_cast<uint64_t>(page) - 1) * kBrowsePageItems;
    std::optional<AddonCatalog> found;
    std::string base;
    for (const auto& url : load_catalog_addons(cloud)) {
        auto manifest = fetch_addon_json(cloud, url);
        if (!manifest) continue;
        std::string name = addon_name(*manifest);
        const json* catalogs = member(*manifest, "catalogs");
        if (!catalogs || !catalogs->is_array()) continue;
        for (const auto& entry : *catalogs) {
            auto c = read_catalog(entry, name);
            if (c && c->key == key) {
                found = std::move(c);
                break;
            }
        }
        if (found) {
            base = manifest_base_url(url);
            break;
        }
    }
    if (!found) return fail("Catalog is not available");

    // The first page carries no skip part; page 3 asks for ".../{id}/skip=200.json".
    auto address = catalog_url(base, *found, skip == 0 ? ".json" : "/skip=" + std::to_string(skip) + ".json");
    if (!address || !check_web_url(*address)) return fail("Catalog address was rejected");
    auto reply = fetch_addon_json(cloud, *address);
    if (!reply) {
        if (skip == 0) return fail(reply.error());
        // Some add-ons may take the offset as a query instead, so a failed later page is tried
        // once more as "{id}.json?skip=200". The first page has no offset and therefore no second
        // form.
        auto second = catalog_url(base, *found, ".json?skip=" + std::to_string(skip));
        if (!second || !check_web_url(*second)) return fail(reply.error());
        reply = fetch_addon_json(cloud, *second);
        if (!reply) return fail(reply.error());
    }

    CatalogPage out;
    out.id = "addon:" + key;
    out.title = found->name;
    out.media_type = found->media_type;
    out.order_label = "Catalog order";
    out.page = page;
    const json* metas = member(*reply, "metas");
    if (metas && metas->is_array()) {
        // Add-ons give no total here, so a full page is taken to mean that more follows. The raw
        // metas are counted, not the cards: 100 metas of which 30 have no poster still lead to a
        // next page. A list that ends on exactly 100 leads to one more request.
        out.has_more = metas->size() >= kBrowsePageItems;
        for (const auto& meta : *metas) {
            if (out.items.size() >= kBrowsePageItems) break;
            if (auto card = addon_meta_to_card(meta, found->media_type))
                out.items.push_back({std::move(*card), {}, addon_meta_genres(meta)});
        }
    }
    return out;
}

std::vector<CatalogRow> addon_rows_for(const cloud::CloudClient& cloud, const std::vector<std::string>& manifests) {
    // Each add-on walks its first four catalogues one request at a time; the add-ons move on
    // together, so every round sends one request per add-on that still has one to make.
    struct Addon {
        std::string base;
        std::string name;
        // At most the first four catalogues of the manifest, copied because the manifest replies
        // are not kept in this record.
        std::vector<json> entries;
        size_t next = 0;
        // The catalogue asked for in the current round; its reply carries no key or name, so they
        // are taken from here.
        std::optional<AddonCatalog> asking;
        std::vector<CatalogRow> rows;
    };
    // One record per manifest, in the same order. A refused address or failed manifest leaves its
    // record without entries, so it sends no catalogue requests and gives no rows.
    std::vector<Addon> addons(manifests.size());
    std::vector<std::string> urls;
    // Runs parallel to `urls`: owners[k] is the index of the add-on that urls[k] was asked for.
    // The two are cleared and filled together.
    std::vector<size_t> owners;
    for (size_t i = 0; i < manifests.size(); ++i) {
        auto valid = check_web_url(manifests[i]);
        if (!valid) continue;
        addons[i].base = manifest_base_url(*valid);
        urls.push_back(*valid);
        owners.push_back(i);
    }
    auto replies = fetch_addon_json_all(cloud, urls);
    for (size_t k = 0; k < replies.size(); ++k) {
        if (!replies[k]) continue;
        Addon& a = addons[owners[k]];
        a.name = addon_name(*replies[k]);
        const json* catalogs = member(*replies[k], "catalogs");
        if (!catalogs || !catalogs->is_array()) continue;
        // Counted before unsuitable entries are dropped: if two of the first four are of another
        // type, the add-on gets at most two rows and its fifth catalogue is not tried.
        for (size_t e = 0; e < catalogs->size() && e < kHomeCatalogs; ++e) a.entries.push_back((*catalogs)[e]);
    }

    for (;;) {
        urls.clear();
        owners.clear();
        for (size_t i = 0; i < addons.size(); ++i) {
            Addon& a = addons[i];
            a.asking.reset();
            // Passes over entries that cannot be asked for until one can. `next` moves on either
            // way, so with four entries at most the outer loop ends after no more than four rounds
            // of requests.
            while (a.next < a.entries.size() && !a.asking) {
                const json& entry = a.entries[a.next++];
                if (!non_empty_string(member(entry, "id"))) continue;
                auto c = read_catalog(entry, a.name);
                if (!c) continue;
                auto url = catalog_url(a.base, *c, ".json");
                if (!url || !check_web_url(*url)) continue;
                // Moved only now, since the address above is built from it.
                a.asking = std::move(c);
                urls.push_back(*url);
                owners.push_back(i);
            }
        }
        if (urls.empty()) break;
        auto pages = fetch_addon_json_all(cloud, urls);
        for (size_t k = 0; k < pages.size(); ++k) {
            Addon& a = addons[owners[k]];
            // A failed or malformed catalogue costs just its own row; the add-on goes on with its
            // next entry in the following round.
            const json* metas = pages[k] ? member(*pages[k], "metas") : nullptr;
            if (!metas || !metas->is_array()) continue;
            CatalogRow row{"addon:" + a.asking->key, a.asking->name, {}};
            for (const auto& meta : *metas) {
                if (row.items.size() >= kHomeRowCards) break;
                if (auto card = addon_meta_to_card(meta, a.asking->media_type)) row.items.push_back(std::move(*card));
            }
            // A row whose metas gave no card is left out, so no empty heading is returned.
            if (!row.items.empty()) a.rows.push_back(std::move(row));
        }
    }
    // Rows are put together by add-on, in the order of `manifests`, and not by the round in which
    // they were read.
    std::vector<CatalogRow> rows;
    for (auto& a : addons)
        for (auto& r : a.rows) rows.push_back(std::move(r));
    return rows;
}

std::vector<CatalogRow> home_addon_rows(const cloud::CloudClient& cloud, bool signed_in_with_profile) {
    // Returns before any request is sent; the add-on lists are read with a session, which needs a
    // signed-in account.
    if (!signed_in_with_profile) return {};
    return addon_rows_for(cloud, load_catalog_addons(cloud));
}

}  // namespace brivanta::catalog
