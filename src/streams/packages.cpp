/*
 * Turns the raw package rows of the account into ready requests for one title. Rows are fetched
 * and filtered by type, a caller sorts them with `package_recency_less`, and each row's templates
 * are then filled into one address, which becomes a request with its own size limit and a share in
 * a common one. Labels serve both for display and, through `package_id_keys`, as distinct prefixes
 * for item ids. Rows stay plain JSON throughout, so each function checks the shape of the fields
 * it reads.
 */
#include "streams/packages.h"

#include <set>

#include "addons/addons.h"
#include "cloud/session.h"
#include "core/text.h"
#include "streams/cache_paths.h"

namespace brivanta::streams {

namespace {

// The first key present decides: a "last_updated" that is not a text gives an empty stamp even
// when "lastUpdated" holds a good one.
std::string recency_text(const json& row) {
    if (!row.is_object()) return {};
    for (const char* key : {"last_updated", "lastUpdated"}) {
        auto it = row.find(key);
        if (it != row.end()) return it->is_string() ? it->get<std::string>() : std::string();
    }
    return {};
}

// Works in one pass into a new string, so inserted text is not searched again and a `to` that
// contains `from` cannot loop. An empty `from` would match without moving `pos`, hence the early
// return.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t hit = text.find(from, pos);
        if (hit == std::string::npos) break;
        out.append(text, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text, pos, std::string::npos);
    text = std::move(out);
}

// Only the keyword is lowered, so `word` must already be lower case. Entries that are not texts
// are skipped.
bool keywords_hold(const json& keywords, std::string_view word) {
    for (const auto& k : keywords)
        if (k.is_string() && ascii_lower(k.get<std::string>()) == word) return true;
    return false;
}

}  // namespace

Result<std::vector<json>> list_resource_packages(const cloud::CloudClient& cloud, const std::string& token,
                                                 std::string_view resource) {
    BRV_TRY(std::vector<json> rows, addons::list_sync_thirdparties(cloud, token));
    std::string want = ascii_lower(resource);
    std::vector<json> kept;
    for (auto& row : rows) {
        if (!row.is_object()) continue;
        auto type = row.find("type");
        if (type == row.end() || !type->is_string() || ascii_lower(type->get<std::string>()) != want) continue;
        kept.push_back(std::move(row));
    }
    return kept;
}

Result<std::vector<json>> list_packages_with_retry(const cloud::CloudClient& cloud, std::string_view resource) {
    auto rows = cloud::with_session_retry(
        cloud, [&](const std::string& token) { return list_resource_packages(cloud, token, resource); });
    // Worded only after the retry helper has returned, so the helper itself still works with the
    // original error text.
    if (!rows) return fail(map_session_expired_error(rows.error()));
    return std::move(*rows);
}

bool package_recency_less(const json& a, const json& b) {
    std::string ra = recency_text(a), rb = recency_text(b);
    // Stamps compare as plain text: "2024-05-02" comes before "2024-05-01", and a row without a
    // stamp comes after every row that has one. Two rows equal in stamp and label give false both
    // ways, as a stable sort requires.
    if (ra != rb) return ra > rb;
    return addon_package_label(a) < addon_package_label(b);
}

std::string addon_package_label(const json& row) {
    if (!row.is_object()) return "Addon";
    for (const char* key : {"master_name", "name"}) {
        auto it = row.find(key);
        // A key that is present ends the search, so a null "master_name" gives "Addon" without a
        // look at "name". An empty text is returned as it is.
        if (it != row.end()) return it->is_string() ? it->get<std::string>() : std::string("Addon");
    }
    return "Addon";
}

Result<std::string> build_addon_resource_url(const json& row, const SourcesResolveRequest& request,
                                             std::string_view media_word, std::string_view resource) {
    if (row.is_object()) {
        auto type = row.find("type");
        if (type != row.end() && type->is_string() && type->get<std::string>() != resource)
            return fail("Skip package type=" + type->get<std::string>() + " (want " + std::string(resource) + ")");
    }
    // `contains` must come before `row["url"]`: on a const JSON object, `[]` requires the key to
    // exist.
    if (!row.is_object() || !row.contains("url") || !row["url"].is_string()) return fail("Package missing url");
    std::string kind = "imdb";
    if (auto k = row.find("keywords"); k != row.end() && k->is_array()) {
        // The order of this list sets the preference, not the order in the row: keywords ["trakt",
        // "tmdb"] choose tmdb. With none of the three words, imdb stays.
        for (const char* word : {"imdb", "tmdb", "trakt"})
            if (keywords_hold(*k, word)) {
                kind = word;
                break;
            }
    }
    const std::optional<std::string>& id =
        kind == "imdb" ? request.imdb : (kind == "tmdb" ? request.tmdb : request.trakt);
    // The chosen kind is final: a row that prefers tmdb fails here when the request has no tmdb
    // id, even if it has an imdb id.
    if (!id || id->empty()) return fail("Missing preferred id (imdb/tmdb) for package keywords");
    std::string query_word = "movie";
    auto query = row.find("query");
    // The presence of "series" decides, not its value. A "series" that is not a text therefore
    // fails below as "Package missing query.series", with no fallback to "tv".
    if (media_word == "tv")
        query_word = (query != row.end() && query->is_object() && query->contains("series")) ? "series" : "tv";
    if (query == row.end() || !query->is_object() || !query->contains(query_word) ||
        !(*query)[query_word].is_string())
        return fail("Package missing query." + query_word);
    std::string filled = (*query)[query_word].get<std::string>();
    // A template "%keywords:%season:%episode" with id tt1, season 1 and episode 2 becomes
    // "tt1:1:2".
    replace_all(filled, "%keywords", *id);
    replace_all(filled, "%season", std::to_string(request.season));
    replace_all(filled, "%episode", std::to_string(request.episode));
    std::string url = row["url"].get<std::string>();
    replace_all(url, "%type", resource);
    // Filled in last, so a "%type" inside the query text is left as it stands.
    replace_all(url, "%query", filled);
    return url;
}

net::HttpRequest addon_resource_request(std::string url, std::chrono::milliseconds timeout) {
    net::HttpRequest r;
    r.url = std::move(url);
    r.timeout = timeout;
    r.max_body_bytes = size_t{8} << 20;
    r.body_name = "Add-on answer";
    return r;
}

void share_addon_answer_limit(std::vector<net::HttpRequest>& requests) {
    // One budget object is held by every request through a shared pointer. Call this once the list
    // is complete, since a request added later would have no share in it. 32 MB is room for four
    // answers at the full 8 MB.
    auto budget = std::make_shared<net::BodyBudget>(size_t{32} << 20, "The set of add-on answers");
    for (auto& r : requests) r.shared_budget = budget;
}

std::string map_session_expired_error(const std::string& text) {
    std::string lower = ascii_lower(text);
    if (lower.find("401") != std::string::npos || lower.find("invalid access token") != std::string::npos)
        return std::string(kSessionRevoked);
    return text;
}

std::string clip_sources_text(std::string_view text, size_t limit) { return cut_text(text, limit); }

std::string safe_label(std::string_view label) { return ascii_name(label, "", std::string::npos); }

std::vector<std::string> package_id_keys(const std::vector<std::string>& labels) {
    std::vector<std::string> safe;
    for (const auto& l : labels) safe.push_back(safe_label(l));
    // Starts with every package's safe label, later ones included, so a numbered key cannot take a
    // name that a later package holds by itself. Labels "A b", "A_b", "A_b_2" give the keys "A_b",
    // "A_b_3", "A_b_2".
    std::set<std::string> taken(safe.begin(), safe.end());
    std::set<std::string> given;
    std::vector<std::string> keys;
    for (const auto& s : safe) {
        std::string key = s;
        if (given.count(key)) {
            for (size_t n = 2;; ++n) {
                key = s + "_" + std::to_string(n);
                if (!taken.count(key)) break;
            }
            taken.insert(key);
        }
        given.insert(key);
        keys.push_back(std::move(key));
    }
    return keys;
}

}  // namespace brivanta::streams
