/*
 * Installs account rows and a watchlist on the given cloud fake, and runs Trakt and Simkl on a
 * second fake, `peer`, under separate path prefixes. Cloud routes check the cloud's bearer token,
 * Trakt routes check a token set kept here, and Simkl routes check none. Rows, lists, tokens and
 * preset answers share one non-recursive mutex, so handlers that hold it must not call methods
 * that lock it again.
 */
#include "fakes/fake_trakt_simkl.h"

namespace brivanta::testing {

namespace {

FakeReply created() { return FakeReply::raw(201, "{}"); }

// Gives the text after "Bearer ", or an empty string when the header is absent or uses another
// scheme.
std::string bearer(const CloudRequest& r) {
    std::string h = r.header("Authorization");
    return h.rfind("Bearer ", 0) == 0 ? h.substr(7) : std::string();
}

// Folds the spellings into the two words the status query is compared with: "series" and "show"
// become "tv", and a missing or other type counts as "movie".
std::string type_word(const json& element) {
    std::string t = element.value("type", "movie");
    return (t == "tv" || t == "series" || t == "show") ? "tv" : "movie";
}

// The id may sit under "ids" or on the element itself. Number 550 and string "550" both come out
// as 550 without quotes, so either can be compared with the query text.
std::string tmdb_of(const json& element) {
    const json& ids = element.contains("ids") ? element["ids"] : element;
    if (!ids.is_object() || !ids.contains("tmdb")) return "";
    return ids["tmdb"].is_string() ? ids["tmdb"].get<std::string>() : ids["tmdb"].dump();
}

}  // namespace

// The cloud is held by reference and must outlive this object.
FakeTraktSimkl::FakeTraktSimkl(FakeCloud& cloud) : cloud_(cloud) {
    // Starting from the record in force keeps the cloud fake's origins and changes only the two
    // tracker bases, so the cloud must have been pointed at before this runs.
    cloud::Endpoints e = cloud::endpoints();
    e.trakt_api_base = peer.origin() + "/trakt/";
    e.simkl_api_base = peer.origin() + "/simkl/";
    previous_ = cloud::set_endpoints_override(e);

    // `authorised` needs the cloud's state lock, which `edit` takes; that mutex is recursive, so
    // this also works where the lock is already held. Only a bool leaves the lock, not the account
    // pointer.
    auto signed_in = [this](const CloudRequest& r) {
        return cloud_.edit([&](FakeCloudState&) { return cloud_.authorised(r) != nullptr; });
    };
    cloud_.on("GET", "/api/account/metadatas", [this, signed_in](const CloudRequest& r) {
        if (!signed_in(r)) return FakeReply::refused(401, "Invalid access token");
        // `rows()` locks `mutex_` itself, so this handler does not.
        return FakeReply::ok(rows());
    });
    cloud_.on("POST", "/api/account/metadatas", [this, signed_in](const CloudRequest& r) {
        if (!signed_in(r)) return FakeReply::refused(401, "Invalid access token");
        json row = r.json_body();
        std::lock_guard<std::mutex> lock(mutex_);
        // A row with a known id is replaced whole. Otherwise it is appended under the next number,
        // even if it came with an id: with `next_row_` at 3, an unmatched id 99 is stored as 3.
        // Tokens in a posted row do not become valid at the fake Trakt; `add_connection` does
        // that.
        for (auto& existing : rows_)
            if (existing["id"] == row["id"]) {
                existing = row;
                return FakeReply::ok(row);
            }
        row["id"] = next_row_++;
        rows_.push_back(row);
        return FakeReply::ok(row);
    });
    cloud_.on("DELETE", "/api/account/metadatas/{}", [this, signed_in](const CloudRequest& r) {
        if (!signed_in(r)) return FakeReply::refused(401, "Invalid access token");
        std::lock_guard<std::mutex> lock(mutex_);
        json kept = json::array();
        // Ids are compared as text, number 7 against path segment "7". The answer is 204 even when
        // no row matched.
        for (const auto& row : rows_)
            if (row["id"].dump() != r.segments.back()) kept.push_back(row);
        rows_ = kept;
        return FakeReply::raw(204, "");
    });
    cloud_.on("POST", "/api/v2/sync/watchlist", [this, signed_in](const CloudRequest& r) {
        if (!signed_in(r)) return FakeReply::refused(401, "Invalid access token");
        json element = r.json_body();
        std::lock_guard<std::mutex> lock(mutex_);
        // An id in the body is overwritten, and duplicates are not looked for: posting one title
        // twice makes "wl-1" and "wl-2".
        element["id"] = "wl-" + std::to_string(next_entry_++);
        watchlist_.push_back(element);
        return FakeReply::ok({{"status", true}, {"id", element["id"]}});
    });
    cloud_.on("GET", "/api/v2/sync/watchlist", [this, signed_in](const CloudRequest& r) {
        if (!signed_in(r)) return FakeReply::refused(401, "Invalid access token");
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& e : watchlist_) {
            auto tmdb = r.query.find("tmdb");
            auto type = r.query.find("type");
            // Both parameters must be present and match, and the first such entry answers. The
            // query's type is compared as it stands, so "series" finds nothing where "tv" would.
            if (tmdb != r.query.end() && type != r.query.end() && tmdb_of(e) == tmdb->second &&
                type_word(e) == type->second)
                return FakeReply::ok({{"status", true}, {"id", e.value("id", json())}});
        }
        return FakeReply::ok({{"status", false}});
    });
    cloud_.on("DELETE", "/api/v2/sync/watchlist/{}", [this, signed_in](const CloudRequest& r) {
        if (!signed_in(r)) return FakeReply::refused(401, "Invalid access token");
        std::lock_guard<std::mutex> lock(mutex_);
        json kept = json::array();
        bool found = false;
        for (const auto& e : watchlist_) {
            // Ids may be strings or numbers here, since `add_watchlist_entry` stores elements as
            // given. An entry without an id is always kept.
            bool same = e.contains("id") && (e["id"].is_string() ? e["id"].get<std::string>() : e["id"].dump()) ==
                                                r.segments.back();
            found = found || same;
            if (!same) kept.push_back(e);
        }
        watchlist_ = kept;
        // Unlike the metadatas delete, removing nothing answers 404.
        return found ? FakeReply::ok_without_data() : FakeReply::refused(404, "Not found");
    });
    cloud_.on("GET", "/api/v2/sync/watchlists", [this, signed_in](const CloudRequest& r) {
        if (!signed_in(r)) return FakeReply::refused(401, "Invalid access token");
        std::lock_guard<std::mutex> lock(mutex_);
        // `total_pages` has to stand beside "data", whereas `ok` would put it inside, so the
        // envelope is built by hand. The whole list is always page one of one.
        return FakeReply::raw(200, json{{"success", true}, {"data", watchlist_}, {"total_pages", 1}}.dump());
    });

    // Trakt paths are routed with two or three segments after the prefix, such as "sync/history"
    // and "sync/playback/movies".
    for (const char* method : {"GET", "POST", "DELETE"})
        for (const char* pattern : {"/trakt/{}/{}", "/trakt/{}/{}/{}"})
            peer.on(method, pattern, [this](const CloudRequest& r) { return trakt_route(r); });
    for (const char* pattern : {"/simkl/{}/{}", "/simkl/{}/{}/{}"})
        peer.on("POST", pattern, [](const CloudRequest&) { return created(); });
    // Reads go one segment deeper than posts, for paths such as "sync/all-items/shows/completed".
    for (const char* pattern : {"/simkl/{}/{}", "/simkl/{}/{}/{}", "/simkl/{}/{}/{}/{}"})
        peer.on("GET", pattern, [this](const CloudRequest& r) {
            std::lock_guard<std::mutex> lock(mutex_);
            std::string path = r.path.substr(std::string("/simkl/").size());
            // A preset answer wins over the defaults, even for "sync/activities". The key is the
            // path without prefix or query, so requests differing only in their query get the same
            // answer.
            if (auto it = simkl_gets_.find(path); it != simkl_gets_.end()) return FakeReply::raw(200, it->second.dump());
            return FakeReply::raw(200, path == "sync/activities" ? R"({"all":"0"})" : "[]");
        });
}

// Puts back the record that was in force at construction. Fakes that override it must therefore be
// destroyed in reverse order of creation.
FakeTraktSimkl::~FakeTraktSimkl() { cloud::set_endpoints_override(previous_); }

FakeReply FakeTraktSimkl::trakt_route(const CloudRequest& r) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Renewal comes before the access check, because a client renews when its access token is no
    // longer accepted.
    if (r.method == "POST" && r.path == "/trakt/oauth/token") {
        json body = r.json_body();
        std::string presented = body.value("refresh_token", "");
        // Erasing is both the check and the single use: presenting the same refresh token again
        // finds nothing and gets 401. Access tokens issued earlier remain valid.
        if (!trakt_refresh_.erase(presented)) return FakeReply::raw(401, R"({"error":"invalid_grant"})");
        int n = next_token_++;
        std::string access = "trakt-at-" + std::to_string(n), refresh = "trakt-rt-" + std::to_string(n);
        trakt_access_.insert(access);
        trakt_refresh_.insert(refresh);
        return FakeReply::raw(200, json{{"access_token", access}, {"refresh_token", refresh}}.dump());
    }
    if (!trakt_access_.count(bearer(r))) return FakeReply::raw(401, "{}");
    // The playback lists are answered before the preset lookup, so `set_trakt_get` has no effect
    // on these two paths; use `set_trakt_playback`.
    if (r.method == "GET" && r.path == "/trakt/sync/playback/movies") return FakeReply::raw(200, playback_movies_.dump());
    if (r.method == "GET" && r.path == "/trakt/sync/playback/episodes")
        return FakeReply::raw(200, playback_episodes_.dump());
    if (r.method == "GET") {
        std::string path = r.path.substr(std::string("/trakt/").size());
        if (auto it = trakt_gets_.find(path); it != trakt_gets_.end()) return FakeReply::raw(200, it->second.dump());
        if (path == "sync/last_activities") return FakeReply::raw(200, R"({"all":"0"})");
        // Unset paths under "sync/" read as empty lists; any other unset GET falls through to 404.
        if (path.rfind("sync/", 0) == 0) return FakeReply::raw(200, "[]");
    }
    if (r.method == "DELETE") return FakeReply::raw(204, "");
    if (r.method == "POST") return created();
    return FakeReply::raw(404, "{}");
}

int64_t FakeTraktSimkl::add_connection(const std::string& name, const std::string& access_token,
                                       const std::string& refresh_token, bool active) {
    std::lock_guard<std::mutex> lock(mutex_);
    int64_t id = next_row_++;
    rows_.push_back({{"id", id}, {"name", name}, {"api_key", access_token}, {"refresh_token", refresh_token},
                     {"is_active", active}});
    // Only a row named exactly "trakt" registers its tokens, and it does so even when the row is
    // inactive.
    if (name == "trakt") {
        trakt_access_.insert(access_token);
        trakt_refresh_.insert(refresh_token);
    }
    return id;
}

void FakeTraktSimkl::approve_device_login(const std::string& user_code) {
    // The last handler added wins, so these two routes take over from the general Trakt ones and
    // need no access token. The user code is captured by value because the handler outlives this
    // call.
    peer.on("POST", "/trakt/oauth/device/code", [this, user_code](const CloudRequest&) {
        json body = {{"device_code", "device-" + user_code}, {"user_code", user_code},
                     {"verification_url", peer.origin() + "/activate"}, {"expires_in", 600}, {"interval", 1}};
        return FakeReply::raw(200, body.dump());
    });
    peer.on("POST", "/trakt/oauth/device/token", [this](const CloudRequest&) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Each poll issues a new numbered pair from the counter that renewal also uses, so names
        // do not repeat: a first login gets "trakt-at-1" and the next renewal "trakt-at-2".
        int n = next_token_++;
        std::string access = "trakt-at-" + std::to_string(n), refresh = "trakt-rt-" + std::to_string(n);
        trakt_access_.insert(access);
        trakt_refresh_.insert(refresh);
        return FakeReply::raw(200, json{{"access_token", access}, {"refresh_token", refresh}, {"expires_in", 7776000}}.dump());
    });
}

json FakeTraktSimkl::rows() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rows_;
}

void FakeTraktSimkl::add_watchlist_entry(json element) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The element is stored unchanged; without an id, its status answer carries a null id and the
    // DELETE route cannot remove it.
    watchlist_.push_back(std::move(element));
}

json FakeTraktSimkl::watchlist() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return watchlist_;
}

void FakeTraktSimkl::set_trakt_playback(json movies, json episodes) {
    std::lock_guard<std::mutex> lock(mutex_);
    playback_movies_ = std::move(movies);
    playback_episodes_ = std::move(episodes);
}

void FakeTraktSimkl::set_trakt_get(const std::string& path, json answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The path has no leading slash, prefix or query, as in "sync/watchlist"; setting it again
    // replaces the answer.
    trakt_gets_[path] = std::move(answer);
}

void FakeTraktSimkl::set_simkl_get(const std::string& path, json answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    simkl_gets_[path] = std::move(answer);
}

bool FakeTraktSimkl::trakt_token_valid(const std::string& access_token) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Nothing removes access tokens, so one that was valid stays valid for this object's lifetime.
    return trakt_access_.count(access_token) > 0;
}

}  // namespace brivanta::testing
