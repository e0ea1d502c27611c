/*
 * Turns the text of a search into at most one TMDB request and the reply into at most 20 cards. An
 * empty query reads the trending list, a single character gets an empty answer without a request,
 * and longer text goes to a search endpoint. Both replies then take the same path: for "all",
 * results that aren't films or series are dropped, then the content filter runs, then the rest
 * become cards. A missing TMDB key ends the call before any of this.
 */
#include "catalog/search.h"

#include "core/result.h"
#include "catalog/tmdb.h"
#include "core/remote_json.h"
#include "core/text.h"

namespace brivanta::catalog {

namespace {

const char* kKeyMissing = "TMDB key missing — set secrets/tmdb.key or BRIVANTA_TMDB_API_KEY";

// Without a hint, the conversion to cards goes by each result's own "media_type"; with one, the
// hint decides.
std::optional<std::string> hint_for(const std::string& media_filter) {
    if (media_filter == "all") return std::nullopt;
    return media_filter;
}

bool is_text(const json& result, const char* key, std::string_view want) {
    const std::string* s = as_string(member(result, key));
    return s && *s == want;
}

}  // namespace

ordered_json to_json(const SearchResultDto& r) {
    ordered_json o;
    o["query"] = r.query;
    o["mediaFilter"] = r.media_filter;
    o["page"] = r.page;
    o["totalPages"] = r.total_pages;
    o["totalResults"] = r.total_results;
    o["suggestions"] = r.suggestions;
    o["items"] = to_json(r.items);
    return o;
}

// An unknown word is no error: it widens the search to "all".
std::string search_media_filter(const std::optional<std::string>& argument) {
    if (!argument) return "all";
    std::string word = ascii_lower(trim_space(*argument));
    if (word == "tv" || word == "show" || word == "shows" || word == "series") return "tv";
    if (word == "movie" || word == "movies") return "movie";
    return "all";
}

json retain_passing_results(const json& results, std::string_view media_filter, const ContentFilter& filter) {
    json kept = json::array();
    if (!results.is_array()) return kept;
    for (const auto& r : results) {
        std::string media;
        if (media_filter == "tv" || media_filter == "movie") media = media_filter;
        else if (const std::string* m = as_string(member(r, "media_type"))) media = *m;
        else media = "movie";
        if (passes_content_filter(r, media, filter)) kept.push_back(r);
    }
    return kept;
}

// 5,000,000,000 fits int64 and is capped to 4,294,967,295; 18,446,744,073,709,551,615 doesn't fit
// but is unsigned, so it gets the same cap; -1 gives none.
std::optional<uint32_t> capped_count(const json* value) {
    auto n = as_int64(value);
    if (!n && value && value->is_number_unsigned()) return UINT32_MAX;  // beyond int64: still a count
    if (!n || *n < 0) return std::nullopt;
    return *n > static_cast<int64_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(*n);
}

Result<SearchResultDto> search_query(const cloud::CloudClient& cloud, const std::string& raw_query,
                                     std::optional<uint32_t> page_arg, const std::optional<std::string>& filter_arg) {
    if (!cloud.tmdb_key) return fail(kKeyMissing);
    const std::string& key = *cloud.tmdb_key;
    std::string language = profile_language();
    ContentFilter filter = load_content_filter();
    // Sent only with a search; the trending request has no such parameter and relies on the
    // content filter alone.
    std::string include_adult = filter.hide_adult ? "false" : "true";
    std::string media = search_media_filter(filter_arg);
    // A missing page and page 0 both become 1.
    uint32_t page = page_arg && *page_arg >= 1 ? *page_arg : 1;
    // The text is made valid UTF-8 before it is trimmed, measured and put into the path. A query
    // of blanks ends up empty and so shows the trending titles.
    std::string query(trim_space(to_valid_utf8(raw_query)));

    SearchResultDto out;
    out.media_filter = media;
    std::string common = tmdb_path("?api_key={}&language={}", {key, language}).value();

    if (query.empty()) {
        BRV_TRY(json reply, tmdb_get_json(cloud, "trending/" + media + "/day" + common + "&page=1"));
        json results = page_results(reply);
        if (media == "all") {
            json picked = json::array();
            for (const auto& r : results) {
                if (!r.is_object()) continue;
                bool usable = is_text(r, "media_type", "movie") || is_text(r, "media_type", "tv") ||
                              r.contains("title") || r.contains("name");
                // A person also has a "name" and would pass the test above, so people are excluded
                // by their media type.
                if (usable && !is_text(r, "media_type", "person")) picked.push_back(r);
            }
            results = std::move(picked);
        }
        out.items = tmdb_results_to_items(retain_passing_results(results, media, filter), hint_for(media), 20);
        // Counts the cards kept here, not TMDB's own total, and the page numbers stay at their
        // default of 1.
        out.total_results = static_cast<uint32_t>(out.items.size());
        out.suggestions = true;
        return out;
    }

    out.query = query;
    // Measured in characters, not bytes. The answer carries the query with no items, and
    // suggestions stays false.
    if (utf8_length(query) == 1) return out;

    std::string endpoint = media == "all" ? "search/multi" : "search/" + media;
    BRV_TRY(std::string path, tmdb_path(endpoint + "?api_key={}&language={}&include_adult={}&page={}&query={}",
                                        {key, language, include_adult, std::to_string(page), query}));
    BRV_TRY(json reply, tmdb_get_json(cloud, path));
    out.page = page;
    if (reply.is_object()) {
        // A reply with 0 pages, as for a search without hits, is still reported as 1 page.
        out.total_pages = std::max<uint32_t>(capped_count(member(reply, "total_pages")).value_or(1), 1);
        out.total_results = capped_count(member(reply, "total_results")).value_or(0);
    }
    json results = page_results(reply);
    // The multi search also returns people. Dropping them can leave fewer cards than TMDB's page
    // held, while the totals above remain TMDB's.
    if (media == "all") {
        json picked = json::array();
        for (const auto& r : results)
            if (is_text(r, "media_type", "movie") || is_text(r, "media_type", "tv")) picked.push_back(r);
        results = std::move(picked);
    }
    out.items = tmdb_results_to_items(retain_passing_results(results, media, filter), hint_for(media), 20);
    return out;
}

}  // namespace brivanta::catalog
