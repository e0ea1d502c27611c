/*
 * Talks to a panel over HTTP in two ways: live categories and live streams are fetched and
 * returned as records, while a movie or series catalogue is fetched, completed and written to the
 * cache. A caller fetches the categories first, because the resulting map is an input to the live
 * streams call. The catalogue sync takes one of three paths (saved and ready, saved but
 * unfinished, fetched), and the last two meet in the same finishing and writing step. Nothing is
 * kept between calls except the cache file.
 */
#include "iptv/xtream.h"

#include <algorithm>

#include "cloud/request.h"
#include "core/text.h"
#include "net/http_status.h"

namespace brivanta::iptv {

using Clock = std::chrono::steady_clock;

namespace {

// Body limits, with room over the largest panels seen: category lists are small, a live list
// of 50,000 channels takes about 20 MB, and a catalogue of 150,000 titles about 80 MB.
constexpr size_t kCategoryListLimit = size_t{8} << 20;

// The time left to a deadline, or none without one.
std::optional<std::chrono::milliseconds> time_left(std::optional<Clock::time_point> deadline) {
    // None and zero mean different things to the caller: none is "no limit", zero is "already
    // spent".
    if (!deadline) return std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
    // A deadline in the past gives 0 rather than a negative time, so callers need only compare
    // with 0. The cast drops fractions, so 0.9 ms left also counts as spent.
    return std::max(left, std::chrono::milliseconds(0));
}

// The start of a panel's answer for an error text: secret values masked, cut to 200 bytes.
std::string body_excerpt(std::string_view body) {
    // Masking comes before the cut: a secret that straddles byte 200 would otherwise reach the
    // masking step only in part.
    return cut_text(cloud::mask_secret_values(utf8_lossy(body)), 200);
}

// A 2xx answer that is no list: the text keeps the start of the body, so a refused login
// ({"user_info":{"auth":0}}) can be told apart from a panel that is down.
Error not_a_list(std::string_view action, std::string_view body) {
    std::string text = std::string(action) + ": the panel did not answer a list";
    // A body of nothing but white space adds no excerpt, so the text does not end in a bare colon.
    if (!trim_space(utf8_lossy(body)).empty()) text += ": " + body_excerpt(body);
    return fail(text);
}

}  // namespace

CatalogFile finish_xtream_catalog(const PlaylistSource& source, std::string_view kind,
                                  std::vector<CatalogEntry> entries) {
    CatalogFile file;
    // Any kind other than "series" is handled as movies.
    bool series = kind == "series";
    std::string movie_prefix = xtream_movie_prefix(source);
    for (CatalogEntry& e : entries) {
        // An entry that already has a URL keeps it, so finishing a saved catalogue again does not
        // overwrite links. Series, and movies without an extension, pass through without a URL.
        if (!series && (!e.url || e.url->empty()) && e.ext && !e.ext->empty()) {
            std::string ext = xtream_movie_extension(e);
            std::string url;
            // 21 is the longest signed 64-bit decimal, 20 characters with its minus sign, plus the
            // dot.
            url.reserve(movie_prefix.size() + 21 + ext.size());
            url.append(movie_prefix).append(std::to_string(e.id)).append(".").append(ext);
            e.url = std::move(url);
        }
        e.links_ready = true;
    }
    file.fetched_at = unix_now_seconds();
    file.kind = std::string(kind);
    // Must run before the move below, which takes the entries away. An empty catalogue counts as
    // complete.
    file.complete = std::all_of(entries.begin(), entries.end(), [](const CatalogEntry& e) { return e.links_ready; });
    file.entries = std::move(entries);
    return file;
}

Result<CategoryMap> fetch_live_categories(const net::HttpClient& http, const PlaylistSource& source) {
    net::HttpRequest request;
    request.url = xtream_api_url(source, "get_live_categories");
    request.timeout = std::chrono::seconds(30);
    request.max_body_bytes = kCategoryListLimit;
    request.body_name = "Category list";
    auto response = http.send(request);
    if (!response) return response.failure();
    if (response->status < 200 || response->status > 299)
        return fail("get_live_categories HTTP " + net::http_status_text(response->status));
    auto list = PanelList::read(response->body);
    if (!list) return not_a_list("get_live_categories", response->body);
    return category_map(*list);
}

Result<std::vector<LiveChannelDto>> fetch_live_streams(const net::HttpClient& http, const PlaylistSource& source,
                                                       const CategoryMap& categories) {
    net::HttpRequest request;
    request.url = xtream_api_url(source, "get_live_streams");
    request.timeout = std::chrono::seconds(120);
    // 64 MiB, about three times the 20 MB of a 50,000 channel list.
    request.max_body_bytes = size_t{64} << 20;
    request.body_name = "Channel list";
    auto response = http.send(request);
    if (!response) return response.failure();
    if (response->status < 200 || response->status > 299)
        return fail("get_live_streams HTTP " + net::http_status_text(response->status) + ": " +
                    body_excerpt(response->body));
    // An error object (a refused login, say) must not pass for an empty channel list.
    auto list = PanelList::read(response->body);
    if (!list) return not_a_list("get_live_streams", response->body);
    return live_channels_from_list(*list, source, categories);
}

Result<CatalogFile> sync_xtream_catalog(const net::HttpClient& http, const PlaylistSource& source,
                                        std::string_view kind, bool force,
                                        std::optional<Clock::time_point> deadline) {
    // Resolved first, so that a catalogue with no usable cache path fails before any request is
    // sent.
    auto path = catalog_cache_path(source.id, kind);
    if (!path) return path.failure();
    bool series = kind == "series";

    std::vector<CatalogEntry> entries;
    std::optional<CatalogFile> saved;
    if (!force) saved = load_catalog(source.id, kind);
    if (saved) {
        if (std::all_of(saved->entries.begin(), saved->entries.end(), catalog_entry_ready)) return *saved;
        // These entries skip the category naming below, and must: it looks categories up by id, so
        // one already replaced by its name would normally not be found and would be dropped.
        entries = std::move(saved->entries);
    } else {
        std::string timeout_text = "Catalog fetch timeout (" + source.name + ")";
        auto left = time_left(deadline);
        if (left && left->count() == 0) return fail(timeout_text);
        net::HttpRequest main;
        main.url = xtream_api_url(source, series ? "get_series" : "get_vod_streams");
        main.first_byte_timeout = std::chrono::seconds(90);
        main.max_body_bytes = size_t{128} << 20;
        main.body_name = "Catalogue";
        // The first-byte wait is the smaller of 90 seconds and the time left: with 20 seconds left
        // both limits are 20 seconds, with 600 left they are 600 in total and 90 for the first
        // byte.
        if (left) {
            main.timeout = *left;
            main.first_byte_timeout = std::min<std::chrono::milliseconds>(*main.first_byte_timeout, *left);
        }
        auto response = http.send(main);
        if (!response) {
            // The error kind is kept, so callers can still tell a silent panel from other
            // failures; only the text changes, to name the playlist.
            if (response.error_kind() == ErrorKind::FirstByteTimeout) return fail(ErrorKind::FirstByteTimeout, timeout_text);
            return response.failure();
        }
        if (response->status < 200 || response->status > 299)
            return fail(ErrorKind::HttpStatus,
                        "Catalog HTTP " + net::http_status_text(response->status) + " (" + source.name + ")",
                        response->status);
        // Enough of the body to quote its first 80 bytes, since the reader takes it over.
        std::string head = response->body.substr(0, 88);
        auto read = read_catalog_answer(std::move(response->body));
        if (!read) return fail("Catalog JSON error (" + cut_text(utf8_lossy(head), 80) + "): " + read.error());
        entries = std::move(*read);

        // Category names are a nicety: any failure leaves them out.
        CategoryMap categories;
        net::HttpRequest names;
        names.url = xtream_api_url(source, series ? "get_series_categories" : "get_vod_categories");
        names.first_byte_timeout = std::chrono::seconds(30);
        names.max_body_bytes = kCategoryListLimit;
        names.body_name = "Category list";
        // Measured again, since the catalogue request has used up part of the time.
        left = time_left(deadline);
        if (left) {
            names.timeout = std::min(*left, http.options().timeout);
            names.first_byte_timeout = std::min<std::chrono::milliseconds>(*names.first_byte_timeout, *left);
        }
        // With the deadline spent the names are skipped, but the catalogue already fetched is
        // still saved.
        if (!left || left->count() > 0) {
            auto answer = http.send(names);
            if (answer && answer->status >= 200 && answer->status <= 299)
                if (auto name_list = PanelList::read(answer->body)) categories = category_map(*name_list);
        }
        // Runs even when the map stayed empty, so that no raw id is saved as a category. With 12
        // mapped to "Drama", category "12" becomes "Drama"; without that mapping it is removed.
        name_catalog_categories(entries, categories);
    }

    CatalogFile file = finish_xtream_catalog(source, kind, std::move(entries));
    // A failed write fails the whole sync, even though the entries are in memory, so success means
    // the cache holds what is returned.
    if (auto written = write_catalog_file(*path, file); !written) return written.failure();
    return file;
}

size_t saved_catalog_entry_count(int64_t playlist_id, std::string_view kind) {
    // Loads the whole catalogue to count it, so the cost grows with its size. A result of 0 can
    // also mean a saved catalogue without entries.
    auto file = load_catalog(playlist_id, kind);
    return file ? file->entries.size() : 0;
}

}  // namespace brivanta::iptv
